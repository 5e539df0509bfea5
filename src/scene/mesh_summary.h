// The settings summary's line for each mesh file a scene loaded.
#pragma once

#include <iosfwd>

class RayFile;

// "                mesh: <path>: <n> triangles, from (x, y, z) to (x, y, z)"
// for every OBJ file the scene and its included files read, in the order
// they were first read: its triangle count and the box around them in the
// file's own coordinates; then an empty line, when there was any.
void printMeshSummary(const RayFile& scene, std::ostream& out);
