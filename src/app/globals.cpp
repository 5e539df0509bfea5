/*
 * Defines the process-wide scene and image pointers, both null at the start.
 */
#include "app/globals.h"

RayFile* currentScene = nullptr;
Image* currentImage = nullptr;
