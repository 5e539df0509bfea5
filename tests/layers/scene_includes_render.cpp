// Compiled as a file of the scene layer, this includes a header of its own
// layer, then one of the render layer above it, whose folder the scene
// layer's include root does not hold: the second include must fail to
// compile (the LayerOrder test in tests/CMakeLists.txt).
#include "scene/ray_file.h"
#include "render/renderer.h"
