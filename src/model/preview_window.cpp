/*
 * Keeps preview state in two file-local variables; the ambient getter returns a reference, so
 * later sets show through.
 */
#include "model/preview_window.h"

namespace {
bool windowExists = false;
Color3 sceneAmbient;
}  // namespace

bool previewWindowExists() { return windowExists; }
void setPreviewWindowExists(bool exists) { windowExists = exists; }

const Color3& previewSceneAmbient() { return sceneAmbient; }
void setPreviewSceneAmbient(const Color3& ambient) { sceneAmbient = ambient; }
