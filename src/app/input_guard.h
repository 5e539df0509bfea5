// Keeps a batch run from writing its picture over a file the scene was read
// from or loaded.
#pragma once

class RayFile;

// Whether two paths name one existing file: the same device and inode when
// both can be looked up, otherwise the same real path.
bool sameFile(const char* a, const char* b);

// False, after one "ERROR: " line naming the file, when destination is the
// scene's own file, an included scene or a texture or bump map it loaded.
bool destinationSparesInputs(const RayFile& scene, const char* destination);
