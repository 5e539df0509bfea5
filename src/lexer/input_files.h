// Opening the files a scene reads. Every reader of a scene's files (the
// included scenes, the texture and bump-map images, the meshes, and any
// kind added later) opens them here, so each file opened while a scene is
// read is listed among that scene's inputs (SourceFiles::inputs) under its
// role, and a batch run can refuse to write its picture over any of them.
#pragma once

#include <fstream>
#include <string>

// Opens path for binary reading into file; when that succeeds and a scene
// is being read, the file is listed as one of its inputs with role ("mesh",
// "texture", ...; a string that lives as long as the program). Whether it
// opened, as std::ifstream::is_open.
bool openInputFile(std::ifstream& file, const std::string& path, const char* role);
