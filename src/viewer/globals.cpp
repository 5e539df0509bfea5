/*
 * Defines the viewer's two shared pointers, both null until start-up.
 */
#include "viewer/globals.h"

RayFile* currentScene = nullptr;
Image* currentImage = nullptr;
