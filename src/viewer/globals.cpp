#include "viewer/globals.h"

#include <GL/freeglut.h>

#include "model/preview_window.h"

RayFile* currentScene = nullptr;
Image* currentImage = nullptr;
bool showPreview = true;

void requestRedisplay() {
    if (previewWindowExists()) glutPostRedisplay();
}
