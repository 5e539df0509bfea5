// The non-interactive mode: load the source scene, ray trace it once, save
// the image and report the elapsed time.
#pragma once

// argv[0] is the mode flag; the options follow it. Returns the exit status:
// 0 on success, -1 when the scene cannot be opened, reading it wrote an
// "ERROR: " line (the image is still rendered and saved), the image cannot be
// created or the image cannot be saved.
int runBatch(int argc, char** argv);
