// The picture of a scene, and the hooks of its render loop.
#pragma once

class Image;
class RayFile;

// Ray traces the scene into the image with the current settings
// (model/settings.h's renderOptions, the defaults when none are set); the
// colour of a ray is render/integrator.h's. An invalid image is left alone.
void raytrace(const RayFile& scene, Image& image);

// The routine the render loop calls after every row when progressive display
// is on, so the rows done so far appear in the window. The viewer installs
// its display routine; with none installed nothing is called.
using DisplayRoutine = void (*)();
void setDisplayRoutine(DisplayRoutine routine);
