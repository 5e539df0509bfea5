// The state of the OpenGL preview that drawing code below the application
// needs: whether the window, and with it an OpenGL context, exists (batch
// mode has none, and code that would call OpenGL asks here first), and the
// ambient colour of the scene being drawn, which unlit previews add to each
// material.
#pragma once

#include "math/tuple.h"

bool previewWindowExists();
void setPreviewWindowExists(bool exists);

const Color3& previewSceneAmbient();
void setPreviewSceneAmbient(const Color3& ambient);
