#include "model/preview_window.h"

namespace {
bool windowExists = false;
}

bool previewWindowExists() { return windowExists; }
void setPreviewWindowExists(bool exists) { windowExists = exists; }
