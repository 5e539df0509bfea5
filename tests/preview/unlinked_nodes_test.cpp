// A node whose names did not resolve is an empty node: the preview draws
// nothing for it, so drawing one makes no OpenGL call and this runs without
// a window.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "model/shape_group.h"
#include "preview/preview_drawer.h"
#include "preview/scene_preview.h"
#include "scene/macro_instance.h"
#include "scene/ray_file_instance.h"
#include "shapes/box.h"
#include "shapes/cone.h"
#include "shapes/cylinder.h"
#include "shapes/mesh.h"
#include "shapes/plane.h"
#include "shapes/sphere.h"
#include "shapes/torus.h"
#include "shapes/triangle.h"
#include "support/capture.h"

namespace {

struct UnlinkedCase {
    const char* kind;
    std::unique_ptr<ShapeGroup> (*make)();
    const char* text;  // what follows the directive's keyword
};

template <typename Node>
std::unique_ptr<ShapeGroup> make() {
    return std::make_unique<Node>();
}

TEST(UnlinkedNodes, DrawNothing) {
    const UnlinkedCase cases[] = {
        {"sphere", make<Sphere>, "-m red -t -- 0 0 0  1"},
        {"triangle", make<Triangle>, "-m red -- 0 0 0  1 0 0  0 1 0"},
        {"box", make<Box>, "-m red -t -- 0 0 0  1 1 1"},
        {"cylinder", make<Cylinder>, "-m red -t -c -- 0 0 0  1  2"},
        {"cone", make<Cone>, "-m red -t -c -- 0 0 0  1  2"},
        {"torus", make<Torus>, "-m red -t -- 0 0 0  2  0.5"},
        {"plane", make<Plane>, "-m red -- 0 0 0  0 0 1"},
        {"mesh", make<Mesh>, "-m red -f missing.obj --"},
        {"macro instance", make<MacroInstance>, "nothing"},
        {"ray-file instance", make<RayFileInstance>, "nothing"},
    };
    for (const UnlinkedCase& c : cases) {
        SCOPED_TRACE(c.kind);
        std::unique_ptr<ShapeGroup> node = c.make();
        std::istringstream in(c.text);
        {
            CaptureStderr quiet;  // a missing mesh file says so
            in >> *node;
        }
        ScenePreview preview;
        PreviewDrawer drawer(preview, Color3(0.5, 0.5, 0.5));
        node->accept(drawer);
    }
}

}  // namespace
