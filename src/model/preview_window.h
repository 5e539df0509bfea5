// Whether the preview window, and with it an OpenGL context, exists. Batch
// mode has none, and code that would call OpenGL asks here first.
#pragma once

bool previewWindowExists();
void setPreviewWindowExists(bool exists);
