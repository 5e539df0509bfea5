// The material link shared by every shape, through a real scene: names
// resolve after the whole file is read, and a shape whose name does not
// resolve is an empty node that rays pass through.
#include "model/shape.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "model/intersection.h"
#include "scene/group.h"
#include "scene/ray_file.h"
#include "support/capture.h"

namespace {

constexpr const char* kVersion = "#version QRBKX417FALL2002\n";
constexpr const char* kMaterial = "#material -n red -- 0.2 0 0  0.8 0 0  0.5 0.5 0.5  0 0 0  0.5 0 1\n";

struct LoadedScene {
    RayFile scene;
    std::string messages;
    bool good = false;
};

void load(LoadedScene& loaded, const std::string& body) {
    std::istringstream in(std::string(kVersion) + body + "#rayfile_end\n");
    CaptureStderr capture;
    in >> loaded.scene;
    loaded.messages = capture.text();
    loaded.good = !in.fail();
}

const Shape* childShape(const RayFile& scene, std::size_t i) {
    const auto& children = scene.root().children();
    if (i >= children.size()) return nullptr;
    return dynamic_cast<const Shape*>(children[i].get());
}

double castDown(const RayFile& scene, const Point3& origin) {
    Intersection rec;
    rec.ray = Ray(origin, Vector3(0, 0, -1));
    return scene.root().intersect(rec);
}

TEST(ShapeLink, MaterialDefinedLaterInTheFileLinks) {
    const char* shapes[] = {
        "#sphere -m red -- 0 0 0 1\n",
        "#box -m red -- 0 0 0 1 1 1\n",
        "#triangle -m red -- -1 -1 0  1 -1 0  0 1 0\n",
    };
    for (const char* shape : shapes) {
        LoadedScene loaded;
        load(loaded, std::string(shape) + kMaterial);
        EXPECT_TRUE(loaded.good) << shape << loaded.messages;
        EXPECT_EQ(loaded.messages, "") << shape;
        const Shape* s = childShape(loaded.scene, 0);
        ASSERT_NE(s, nullptr) << shape;
        EXPECT_NE(s->material(), nullptr) << shape;
        EXPECT_EQ(s->material(), loaded.scene.findMaterial("red")) << shape;
        EXPECT_GT(castDown(loaded.scene, Point3(0, 0, 5)), 0) << shape;
    }
}

TEST(ShapeLink, MissingMaterialIsReportedAndTheShapeIsAnEmptyNode) {
    const char* shapes[] = {
        "#sphere -m nosuch -- 0 0 0 1\n",
        "#box -m nosuch -- 0 0 0 1 1 1\n",
        "#triangle -m nosuch -- -1 -1 0  1 -1 0  0 1 0\n",
    };
    for (const char* shape : shapes) {
        LoadedScene loaded;
        // A linked sphere further down the same line of sight (first: the link
        // step stops at the first shape that fails).
        load(loaded, std::string(kMaterial) + "#sphere -m red -- 0 0 -10 1\n" + shape);
        EXPECT_FALSE(loaded.good) << shape;
        EXPECT_NE(loaded.messages.find("ERROR: RayFile: couldn't find Material: nosuch\n"), std::string::npos)
            << loaded.messages;
        const Shape* s = childShape(loaded.scene, 1);
        ASSERT_NE(s, nullptr) << shape;
        EXPECT_EQ(s->material(), nullptr) << shape;

        // The ray passes through the unlinked shape and meets the sphere behind it.
        EXPECT_NEAR(castDown(loaded.scene, Point3(0, 0, 5)), 14, 1e-9) << shape;
        // A shadow-like ray starting inside or right on it finds nothing there either.
        Intersection rec;
        rec.ray = Ray(Point3(0, 0, 0.2), Vector3(0, 0, 1));
        EXPECT_LT(loaded.scene.root().intersect(rec), 0) << shape;
    }
}

}  // namespace
