// What reading and releasing a scene tells the window's preview, which keeps
// the OpenGL state it makes for a scene on its own side
// (preview/scene_preview.h). The window installs its listener once it has an
// OpenGL context and removes it before the context goes; batch runs have
// none, and then nothing is told. Used on the window's thread only.
#pragma once

#include "math/tuple.h"

class CachedImage;
class ShapeGroup;

class PreviewListener {
public:
    virtual ~PreviewListener() = default;

    // "#background" and "#ambient" were read, in any scene file (included
    // ones too): the window's clear colour and the lit preview's ambient
    // light follow at once.
    virtual void backgroundRead(const Color3& colour) = 0;
    virtual void ambientRead(const Color3& colour) = 0;
    // A material took the image as its texture: its texture object is made
    // now, while the scene is read, not at the first drawing.
    virtual void textureLoaded(const CachedImage& image) = 0;
    // The image or the node is about to be destroyed: whatever the preview
    // made for it goes with it.
    virtual void imageReleased(const CachedImage& image) = 0;
    virtual void nodeReleased(const ShapeGroup& node) = 0;
};

// The installed listener; null without a window.
PreviewListener* previewListener();
void setPreviewListener(PreviewListener* listener);
