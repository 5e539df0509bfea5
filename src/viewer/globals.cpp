/*
 * Defines the state the window's parts share, starting with no window, scene or image and the
 * preview selected.
 */
#include "viewer/globals.h"

#include <GL/freeglut.h>

namespace {
bool windowExists = false;
}  // namespace

bool previewWindowExists() { return windowExists; }
void setPreviewWindowExists(bool exists) { windowExists = exists; }

RayFile* currentScene = nullptr;
Image* currentImage = nullptr;
ScenePreview* scenePreview = nullptr;
bool showPreview = true;

void requestRedisplay() {
    // A request made while no window exists is dropped, not kept for later.
    if (previewWindowExists()) glutPostRedisplay();
}
