// The settings summary's lines that come from the scene: its lens and each
// mesh file it loaded.
#pragma once

#include <iosfwd>

class RayFile;

// "                lens: aperture <a>, focal distance <f>" when the scene
// has a "#lens"; then "                mesh: <path>: <n> triangles, from
// (x, y, z) to (x, y, z)" for every OBJ file the scene and its included
// files read, in the order they were first read: its triangle count and the
// box around them in the file's own coordinates; then an empty line, when
// there was any line.
void printSceneSummary(const RayFile& scene, std::ostream& out);
