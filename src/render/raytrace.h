// Hooks of the render loop (RayFile::raytrace).
#pragma once

// The routine the render loop calls after every row when progressive display
// is on, so the rows done so far appear in the window. The viewer installs
// its display routine; with none installed nothing is called.
using DisplayRoutine = void (*)();

// The deepest recursion the render loop asks of the shading; a larger
// recursive depth is traced as this one. Each generation of secondary rays
// is one more level of recursion, and between two mirrors nothing but the
// depth ends it, so a huge depth would overflow the stack; this far down
// the reflected share is far below what a pixel byte can show.
constexpr int kMaxRecursiveDepth = 1000;
void setDisplayRoutine(DisplayRoutine routine);
