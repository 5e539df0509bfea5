/*
 * Creates the scene-tree node a keyword stands for, then lets that node read its own parameters
 * from the stream. A token without a match gives null before anything is counted or read. A match
 * is first counted against the scene's node budget, then given its place in the source, then read.
 */
#include "scene/shape_factory.h"

#include <cstring>
#include <istream>

#include "lexer/reading.h"
#include "scene/group.h"
#include "scene/macro_instance.h"
#include "scene/ray_file.h"
#include "scene/ray_file_instance.h"
#include "shapes/box.h"
#include "shapes/cone.h"
#include "shapes/cylinder.h"
#include "shapes/mesh.h"
#include "shapes/plane.h"
#include "shapes/sphere.h"
#include "shapes/torus.h"
#include "shapes/triangle.h"

namespace {

// Compares only as many characters as the prefix has, so "#sphere2" also begins with "#sphere".
bool beginsWith(const char* text, const char* prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// No keyword here begins with another, so the order of the tests does not matter; a longer one
// added later, say "#cone_cut", must be tested before "#cone".
std::unique_ptr<ShapeGroup> createNode(const char* token, RayFile& scene) {
    if (beginsWith(token, "#group_begin")) return std::make_unique<Group>(scene);
    if (beginsWith(token, "#sphere")) return std::make_unique<Sphere>();
    if (beginsWith(token, "#triangle")) return std::make_unique<Triangle>();
    if (beginsWith(token, "#cylinder")) return std::make_unique<Cylinder>();
    if (beginsWith(token, "#cone")) return std::make_unique<Cone>();
    if (beginsWith(token, "#box")) return std::make_unique<Box>();
    if (beginsWith(token, "#torus")) return std::make_unique<Torus>();
    if (beginsWith(token, "#plane")) return std::make_unique<Plane>();
    if (beginsWith(token, "#mesh")) return std::make_unique<Mesh>(scene.directory(), &scene.meshFiles(), &scene.images());
    if (beginsWith(token, "#macro_instance")) return std::make_unique<MacroInstance>();
    if (beginsWith(token, "#rayfile_instance")) return std::make_unique<RayFileInstance>();
    return nullptr;
}

}  // namespace

std::unique_ptr<ShapeGroup> makeShapeGroup(std::istream& in, const char* token, RayFile& scene) {
    std::unique_ptr<ShapeGroup> node = createNode(token, scene);
    if (!node) return node;
    // Past the budget of included nodes the node stays unread and the
    // stream fails, which ends the reading of the file.
    if (!scene.countNode()) {
        in.setstate(std::ios::failbit);
        return node;
    }
    // Set before the node reads on, as the current place may have moved past the keyword by then.
    node->setPlace(currentPlace());  // the keyword just read
    in >> *node;                     // returned whatever the stream's state afterwards
    return node;
}
