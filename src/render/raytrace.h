// Hooks of the render loop (RayFile::raytrace).
#pragma once

// The routine the render loop calls after every row when progressive display
// is on, so the rows done so far appear in the window. The viewer installs
// its display routine; with none installed nothing is called.
using DisplayRoutine = void (*)();
void setDisplayRoutine(DisplayRoutine routine);
