// The bracket around the preview drawing of a round shape placed at a
// centre: the material's OpenGL state and a translation to the centre while
// the object lives, both undone (and texturing switched off) when it ends.
#pragma once

#include "math/tuple.h"

class Material;

class PlacedDrawing {
public:
    PlacedDrawing(const Material& material, const Point3& centre);
    ~PlacedDrawing();
    PlacedDrawing(const PlacedDrawing&) = delete;
    PlacedDrawing& operator=(const PlacedDrawing&) = delete;

private:
    const Material& material_;
};
