// The bracket around the preview drawing of a round shape placed at a
// centre: the material's OpenGL state and a translation to the centre while
// the object lives, both undone (and texturing switched off) when it ends.
#pragma once

#include "math/tuple.h"

class Material;
class PreviewDrawer;

class PlacedDrawing {
public:
    PlacedDrawing(PreviewDrawer& drawer, const Material& material, const Point3& centre);
    ~PlacedDrawing();
    PlacedDrawing(const PlacedDrawing&) = delete;
    PlacedDrawing& operator=(const PlacedDrawing&) = delete;

private:
    PreviewDrawer& drawer_;
    const Material& material_;
};
