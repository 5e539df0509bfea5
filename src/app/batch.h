// The non-interactive mode: load the source scene, ray trace it once, save
// the image and report the elapsed time.
#pragma once

// argv[0] is the mode flag; the options follow it. Returns the exit status:
// 0 on success, -1 on failure. Nothing is rendered or written when the scene
// cannot be opened, holds no recognised "#version" line, or is read from or
// loads the destination file, nor when the image cannot be created. A scene
// whose reading wrote an "ERROR: " line is still rendered and saved, and the
// run fails; so does one whose image cannot be saved.
int runBatch(int argc, char** argv);
