// Groups: transforms in both file versions, carrying rays in and hits out,
// the tie-break between children, linking, writing, a singular matrix and
// files nested too deeply to read.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "math/matrix.h"
#include "model/intersection.h"
#include "model/material.h"
#include "scene/group.h"
#include "scene/ray_file.h"
#include "support/capture.h"
#include "support/temp_dir.h"
#include "scene_reading.h"

namespace {

// Feeds small scene texts through readSceneText and checks the messages, the failure state and the
// group tree that come back. Tests that trace build a ray with cast, send it through the scene
// root and compare the record with values worked out by hand in the outermost frame. Others look
// straight at a group's matrices, its written form or the exact error text. Each scene is read
// inside a fresh temporary directory, and nothing is shared between tests except constant strings
// and helper functions.
const std::string kV2002 = "#version QRBKX417FALL2002\n";
// The header decides how a group's transform is read: this one takes any number of directives such
// as #translate, none included, while the one above takes sixteen numbers, row by row, with the
// translation in the fourth column.
const std::string kV2005 = "#version QRBKX417FALL2005\n";
// Refers to the material red, so a text that has to link must put redMaterial() in front of it.
const std::string kUnitSphere = "#sphere -m red -- 0 0 0 1\n";

struct Hit {
    // Starts at the value that intersect returns for a miss.
    double distance = -1;
    Intersection rec;
};

// The record works in both directions: intersect takes the ray from it and leaves the hit in it,
// so the ray must be set before the call.
Hit cast(const RayFile& scene, const Point3& origin, const Vector3& direction) {
    Hit hit;
    hit.rec.ray = Ray(origin, direction);
    hit.distance = scene.root().intersect(hit.rec);
    return hit;
}

// The tolerance is absolute, which suits the small coordinates used here. EXPECT lets all three
// elements be reported; which table row failed is told by the caller's SCOPED_TRACE.
void expectNear(const Point3& actual, const Point3& expected) {
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(actual[i], expected[i], 1e-9) << "element " << i;
}
void expectNear(const Vector3& actual, const Vector3& expected) {
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(actual[i], expected[i], 1e-9) << "element " << i;
}

// The group belongs to the scene, so the reference is good only while the scene lives. An empty
// root makes at(0) throw instead of reading past the end.
const Group& onlyGroup(const RayFile& scene) {
    const Group* group = dynamic_cast<const Group*>(scene.root().children().at(0).get());
    EXPECT_NE(group, nullptr);
    return *group;
}

// Ray and expected hit are both given in the outermost frame, never in the group's own. Each row
// keeps hitPoint = origin + distance * direction, with a direction of length 1.
struct TransformCase {
    const char* label;
    std::string text;  // the whole file
    Point3 origin;
    Vector3 direction;
    double distance;
    Point3 hitPoint;
    Vector3 normal;
};

// With #scale 1 1 3 the sphere's top lies at z = 3, so a ray from z = 10 travels 7. Carrying the
// normal (0, 0, 1) out by the inverse transpose gives (0, 0, 1/3), which has to be normalized
// again. In the nested case the radius 2 sphere is centred at z = -5, so its near side is at -3;
// applying the two groups the other way round would put the centre at -10.
TEST(GroupTest, HitsAreCarriedOutOfTheGroupFrame) {
    const std::vector<TransformCase> cases = {
        {"2005 translate", kV2005 + redMaterial() + "#group_begin -- #translate 0 0 -5\n" + kUnitSphere + "#group_end\n",
         Point3(0, 0, 0), Vector3(0, 0, -1), 4, Point3(0, 0, -4), Vector3(0, 0, 1)},
        {"2005 scale", kV2005 + redMaterial() + "#group_begin -- #scale 2 2 2\n" + kUnitSphere + "#group_end\n",
         Point3(0, 0, 10), Vector3(0, 0, -1), 8, Point3(0, 0, 2), Vector3(0, 0, 1)},
        {"2005 non-uniform scale keeps a unit normal",
         kV2005 + redMaterial() + "#group_begin -- #scale 1 1 3\n" + kUnitSphere + "#group_end\n", Point3(0, 0, 10),
         Vector3(0, 0, -1), 7, Point3(0, 0, 3), Vector3(0, 0, 1)},
        {"2002 translation matrix",
         kV2002 + redMaterial() + "#group_begin -- 1 0 0 3  0 1 0 0  0 0 1 0  0 0 0 1\n" + kUnitSphere + "#group_end\n",
         Point3(3, 0, 10), Vector3(0, 0, -1), 9, Point3(3, 0, 1), Vector3(0, 0, 1)},
        {"nested groups compose",
         kV2005 + redMaterial() + "#group_begin -- #translate 0 0 -5\n#group_begin -- #scale 2 2 2\n" + kUnitSphere +
             "#group_end\n#group_end\n",
         Point3(0, 0, 0), Vector3(0, 0, -1), 3, Point3(0, 0, -3), Vector3(0, 0, 1)},
    };
    for (const TransformCase& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        const SceneRead read = readSceneText(dir, c.text);
        // ASSERT leaves the whole test, so the rows after a scene that reads with messages are not
        // run.
        ASSERT_EQ(read.messages, "");
        const Hit hit = cast(*read.scene, c.origin, c.direction);
        EXPECT_NEAR(hit.distance, c.distance, 1e-9);
        expectNear(hit.rec.hitPoint, c.hitPoint);
        expectNear(hit.rec.normal, c.normal);
        EXPECT_NEAR(hit.rec.normal.length(), 1.0, 1e-12);
        // The caller's ray comes back as it was.
        EXPECT_EQ(hit.rec.ray.origin, c.origin);
        EXPECT_EQ(hit.rec.material, read.scene->findMaterial("red"));
    }
}

// The directive written last acts on the child first. For #translate 1 0 0 #rotate 90 0 0 1 the
// point (1, 0, 0) turns to (0, 1, 0) and then moves to (1, 1, 0); swapped, it moves to (2, 0, 0)
// and turns to (0, 2, 0).
TEST(GroupTest, TransformsComposeInTheOrderWritten) {
    struct Case {
        const char* transforms;
        Point3 image;  // where the point (1, 0, 0) of a child ends up
    };
    const Case cases[] = {
        {"", Point3(1, 0, 0)},
        {"#translate 1 0 0 #rotate 90 0 0 1", Point3(1, 1, 0)},  // rotated, then translated
        {"#rotate 90 0 0 1 #translate 1 0 0", Point3(0, 2, 0)},  // translated, then rotated
        {"#scale 2 1 1 #translate 1 0 0", Point3(4, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.transforms);
        TempDir dir;
        const SceneRead read =
            readSceneText(dir, kV2005 + "#group_begin -- " + c.transforms + "\n#group_end\n#rayfile_end\n");
        ASSERT_EQ(read.messages, "");
        const Group& group = onlyGroup(*read.scene);
        expectNear(group.transform().transformPoint(Point3(1, 0, 0)), c.image);
        // The inverse has to be composed in the opposite order to the transform; a mix-up there
        // shows here as a product that is not the identity.
        const Matrix product = group.inverseTransform() * group.transform();
        for (int r = 0; r < 4; ++r)
            for (int col = 0; col < 4; ++col) EXPECT_NEAR(product(r, col), r == col ? 1 : 0, 1e-12);
    }
}

TEST(GroupTest, IdentityGroupBehavesLikeItsChildrenInPlace) {
    TempDir dir;
    // The two scenes get different file names because they share one directory.
    const SceneRead grouped = readSceneText(
        dir, kV2002 + redMaterial() + "#group_begin -- 1 0 0 0  0 1 0 0  0 0 1 0  0 0 0 1\n#sphere -m red -- 0.5 0.25 0 1\n#group_end\n",
        "grouped.ray");
    const SceneRead plain = readSceneText(dir, kV2002 + redMaterial() + "#sphere -m red -- 0.5 0.25 0 1\n", "plain.ray");
    ASSERT_EQ(grouped.messages + plain.messages, "");
    const Point3 origins[] = {Point3(0, 0, 5), Point3(0.3, -0.2, 4), Point3(3, 3, 3)};
    for (const Point3& origin : origins) {
        // The point (0.1, 0.2, 0) lies well inside the sphere, so the line through it cannot
        // merely graze the surface. Both scenes get the same direction, so the distances must
        // agree whatever its length.
        const Vector3 direction(origin, Point3(0.1, 0.2, 0));
        const Hit a = cast(*grouped.scene, origin, direction);
        const Hit b = cast(*plain.scene, origin, direction);
        EXPECT_DOUBLE_EQ(a.distance, b.distance);
        expectNear(a.rec.hitPoint, b.rec.hitPoint);
        expectNear(a.rec.normal, b.rec.normal);
    }
}

// The spheres coincide, so their distances are exactly equal and only the material tells which one
// was kept. A later child may replace the best hit only when it is strictly nearer.
TEST(GroupTest, OfTwoChildrenHitAtTheSameDistanceTheFirstWins) {
    TempDir dir;
    const SceneRead read = readSceneText(
        dir, kV2005 + redMaterial("first") + redMaterial("second") +
                 "#group_begin --\n#sphere -m first -- 0 0 0 1\n#sphere -m second -- 0 0 0 1\n#group_end\n");
    ASSERT_EQ(read.messages, "");
    const Hit hit = cast(*read.scene, Point3(0, 0, 5), Vector3(0, 0, -1));
    EXPECT_NEAR(hit.distance, 4, 1e-9);
    EXPECT_EQ(hit.rec.material, read.scene->findMaterial("first"));
}

TEST(GroupTest, AMissLeavesTheRecordUntouched) {
    TempDir dir;
    const SceneRead read = readSceneText(dir, kV2005 + redMaterial() + "#group_begin -- #translate 0 0 -5\n" +
                                                  kUnitSphere + "#group_end\n");
    Intersection rec;
    rec.ray = Ray(Point3(5, 5, 5), Vector3(0, 1, 0));
    // A marker that is not on the ray, so a stray write to the record would show.
    rec.hitPoint = Point3(7, 8, 9);
    EXPECT_EQ(read.scene->root().intersect(rec), -1);
    EXPECT_EQ(rec.hitPoint, Point3(7, 8, 9));
    // Inside the group the origin is (5, 5, 10), since the inverse of the translation adds 5 to z.
    // Finding that here would mean the ray was not put back on the path that misses.
    EXPECT_EQ(rec.ray.origin, Point3(5, 5, 5));
}

// Both materials are missing, but only a may be named; a line about b would mean that linking went
// on after the first failure.
TEST(GroupTest, LinkingStopsAtTheFirstChildThatFails) {
    TempDir dir;
    const SceneRead read = readSceneText(
        dir, kV2005 + "#group_begin --\n#sphere -m a -- 0 0 0 1\n#sphere -m b -- 0 0 0 1\n#group_end\n#rayfile_end\n");
    EXPECT_EQ(read.messages, "ERROR: RayFile: couldn't find Material: a\nERROR: RayFile: couldn't make links\n");
    EXPECT_TRUE(read.failed);
}

TEST(GroupTest, FlagAndTransformErrors) {
    struct Case {
        const char* label;
        std::string text;
        std::string messages;
    };
    const Case cases[] = {
        {"name missing at the end of the input", kV2005 + "#group_begin -n\n",
         "ERROR: couldn't read next token\nERROR: Group: flag parsing failed!\n"},
        {"transform that is no directive", kV2005 + "#group_begin -- 0 0 1\n#group_end\n",
         "ERROR: Group: unrecognized transform: 0\nERROR: Group: missing #group_end\n"
         "ERROR: Group: unknown stream failure\nERROR: RayFile: unknown stream error\n"},
        {"child that is no directive", kV2002 + "#group_begin -- 1 0 0 0  0 1 0 0  0 0 1 0  0 0 0 1 sphere\n#group_end\n",
         "ERROR: Group: unrecognized symbol: sphere\nERROR: RayFile: unknown stream error\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        const SceneRead read = readSceneText(dir, c.text);
        // The whole text is compared, so the order and number of the follow-up lines from the
        // enclosing readers count as well as the first error.
        EXPECT_EQ(read.messages, c.messages);
        EXPECT_TRUE(read.failed);
        // The failed group is still kept, with identity matrices.
        ASSERT_EQ(read.scene->root().children().size(), 1u);
        const Group& group = onlyGroup(*read.scene);
        // The first two cases stop before a transform has been read; the third has already read an
        // identity matrix, so one check serves all three.
        expectNear(group.inverseTransform().transformPoint(Point3(1, 2, 3)), Point3(1, 2, 3));
    }
}

TEST(GroupTest, ASingularMatrixIsReportedAndTheGroupCarriesTheIdentity) {
    TempDir dir;
    const SceneRead read = readSceneText(dir, kV2002 + redMaterial() + "#group_begin -- 0 0 0 0  0 0 0 0  0 0 0 0  0 0 0 1\n" +
                                                  kUnitSphere + "#group_end\n#rayfile_end\n");
    // The matrix is diagonal and therefore its own transpose, which is why both reports print the
    // same rows.
    const std::string singular = "0 0 0 0 \n0 0 0 0 \n0 0 0 0 \n0 0 0 1 \nis not an invertible matrix.\n";
    // Once for the inverse, once for the inverse of the transpose.
    EXPECT_EQ(read.messages, singular + singular);
    // A singular matrix is reported but is no read error: the stream stays good and the rest of
    // the file is read.
    EXPECT_FALSE(read.failed);
    const Group& group = onlyGroup(*read.scene);
    expectNear(group.inverseTransform().transformPoint(Point3(1, 2, 3)), Point3(1, 2, 3));
    expectNear(group.normalTransform().transformVector(Vector3(1, 2, 3)), Vector3(1, 2, 3));
    // Tracing through it does not crash.
    CaptureStderr quiet;
    cast(*read.scene, Point3(0, 0, 5), Vector3(0, 0, -1));
}

TEST(GroupTest, WrittenHeaderAndMatrixReadBack) {
    TempDir dir;
    const SceneRead read = readSceneText(dir, kV2005 + redMaterial() +
                                                  "#group_begin -- #translate 1 2 3\n" + kUnitSphere + "#group_end\n" +
                                                  "#group_begin -n box1 -- #group_end\n");
    ASSERT_EQ(read.messages, "");
    const auto& children = read.scene->root().children();
    ASSERT_EQ(children.size(), 2u);
    std::ostringstream first, second;
    children[0]->write(first);
    children[1]->write(second);
    // The translation comes out as a full matrix although it was read as a directive, and a group
    // without a name leaves two spaces before the dashes.
    EXPECT_EQ(first.str(),
              "#group_begin  --\n1 0 0 1 \n0 1 0 2 \n0 0 1 3 \n0 0 0 1 \n\n"
              "#sphere -m red --\n  0 0 0\n  1\n\n#group_end\n");
    EXPECT_EQ(second.str(), "#group_begin -n box1 --\n1 0 0 0 \n0 1 0 0 \n0 0 1 0 \n0 0 0 1 \n\n#group_end\n");

    // The 2002 header is needed because the written transform is a matrix. The second group is
    // used since it has no children and so needs no material.
    const SceneRead back = readSceneText(dir, kV2002 + second.str(), "back.ray");
    ASSERT_EQ(back.messages, "");
    EXPECT_EQ(std::string(back.scene->root().children().at(0)->name()), "box1");
}

// Groups nested so deeply that reading them by recursion would exhaust the
// stack are refused with one clear line.
std::string nested(int depth, const std::string& inner) {
    std::string text;
    // All groups are opened before any is closed, so they lie inside one another and not side by
    // side. The depth counts only these groups, not the scene's root.
    for (int i = 0; i < depth; ++i) text += "#group_begin --\n";
    text += inner;
    for (int i = 0; i < depth; ++i) text += "#group_end\n";
    return text;
}

TEST(GroupTest, DeepNestingWithinTheLimitReads) {
    TempDir dir;
    const SceneRead read = readSceneText(dir, kV2005 + redMaterial() + nested(1000, kUnitSphere) + "#rayfile_end\n");
    EXPECT_EQ(read.messages, "");
    EXPECT_FALSE(read.failed);
    // All 1000 groups are identities, so the ray from z = 5 still meets the sphere at z = 1.
    EXPECT_NEAR(cast(*read.scene, Point3(0, 0, 5), Vector3(0, 0, -1)).distance, 4, 1e-9);
    std::ostringstream out;
    out << *read.scene;  // writing walks the same depth
    EXPECT_FALSE(out.fail());
}

// A depth of 1001 is the smallest that fails. The refusal is told once, however many open groups
// it has to pass on its way out; after it come only the lines of the enclosing macro, if there is
// one, and of the file.
TEST(GroupTest, NestingBeyondTheLimitIsAnErrorNotACrash) {
    struct Case {
        const char* label;
        std::string text;
        std::string messages;
    };
    const std::string tooDeep = "ERROR: Group: groups nested deeper than 1000 levels\n";
    const Case cases[] = {
        {"one level too many", kV2005 + redMaterial() + nested(1001, kUnitSphere) + "#rayfile_end\n",
         tooDeep + "ERROR: RayFile: unknown stream error\n"},
        {"far too many", kV2005 + nested(200000, "") + "#rayfile_end\n", tooDeep + "ERROR: RayFile: unknown stream error\n"},
        {"inside a macro body", kV2005 + "#macro_begin -n deep --\n" + nested(5000, "") + "#macro_end\n#rayfile_end\n",
         tooDeep + "ERROR: Macro: missing #macro_end\nERROR: Macro: unknown stream failure\n"
                   "ERROR: RayFile: unknown stream error\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        const SceneRead read = readSceneText(dir, c.text);
        EXPECT_EQ(read.messages, c.messages);
        EXPECT_TRUE(read.failed);
    }
    // The limit is per read: a good file read afterwards is not affected.
    TempDir dir;
    // If the depth reached by a refused read were carried over, even three levels would fail here,
    // so the count must also come back down when reading fails.
    const SceneRead after = readSceneText(dir, kV2005 + nested(3, "") + "#rayfile_end\n");
    EXPECT_EQ(after.messages, "");
}

}  // namespace
