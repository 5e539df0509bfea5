/*
 * Keeps one unlocked, unowned pointer: installing another listener deletes nothing.
 */
#include "model/preview_listener.h"

namespace {
PreviewListener* installed = nullptr;
}  // namespace

PreviewListener* previewListener() { return installed; }
void setPreviewListener(PreviewListener* listener) { installed = listener; }
