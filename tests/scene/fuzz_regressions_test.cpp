// Scenes that once crashed, hung or tripped a sanitizer, each reduced to the
// smallest input that shows the fault, read through the real reader and
// then traced: the read must end with its message and the scene must be
// safe to use afterwards.
#include <gtest/gtest.h>

#include <string>

#include "image/image.h"
#include "model/intersection.h"
#include "model/ray.h"
#include "render/raytrace.h"
#include "scene/group.h"
#include "scene/ray_file.h"
#include "scene_reading.h"
#include "support/temp_dir.h"

namespace {

const std::string kV2005 = "#version QRBKX417FALL2005\n";
const std::string kCamera = "#camera 0 0 5  0 0 -1  0 1 0  30\n";
const std::string kSphere = "#sphere -m red -- 0 0 0 1\n";
const std::string kEnd = "#rayfile_end\n";
const char* const kTooDeep =
    "ERROR: Group: groups nested deeper than 1000 levels through macro and ray-file instances\n";
const char* const kTooMany = "ERROR: Group: macro and ray-file instances place more than 1000000 nodes\n";
const char* const kNoLinks = "ERROR: RayFile: couldn't make links\n";

std::string repeat(const std::string& text, int times) {
    std::string result;
    for (int i = 0; i < times; ++i) result += text;
    return result;
}

// depth groups around inner.
std::string nested(int depth, const std::string& inner) {
    return repeat("#group_begin --\n", depth) + inner + repeat("#group_end\n", depth);
}

// Macros m0 ... m(count - 1): each body is depth groups around an instance of
// the next macro; the last one holds a sphere.
std::string macroChain(int count, int depth) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        const std::string inner = i + 1 < count ? "#macro_instance m" + std::to_string(i + 1) + "\n" : kSphere;
        text += "#macro_begin -n m" + std::to_string(i) + " --\n" + nested(depth, inner) + "#macro_end\n";
    }
    return text;
}

// Macros m0 ... m(levels - 1): each body places the next one fanOut times;
// the last one holds a sphere.
std::string macroFan(int levels, int fanOut) {
    std::string text;
    for (int i = 0; i < levels; ++i) {
        const std::string inner =
            i + 1 < levels ? repeat("#macro_instance m" + std::to_string(i + 1) + "\n", fanOut) : kSphere;
        text += "#macro_begin -n m" + std::to_string(i) + " --\n" + inner + "#macro_end\n";
    }
    return text;
}

double castDown(const RayFile& scene) {
    Intersection rec;
    rec.ray = Ray(Point3(0, 0, 5), Vector3(0, 0, -1));
    return scene.root().intersect(rec);
}

// Tracing a small image through the scene ends; the picture is not looked at.
void traceSmallImage(const RayFile& scene) {
    Image image(3, 3);
    ASSERT_TRUE(image.isValid());
    raytrace(scene, image);
}

// Macros that place each other nest their groups for tracing one inside the
// other. Every body stayed under the reader's group limit, but 60 bodies of
// 990 groups made a tree 59 400 levels deep, and intersecting it overflowed
// the stack. The link step now counts the groups along each path through the
// instances and refuses a tree deeper than the reader would read.
TEST(SceneFuzzRegression, MacroChainDeeperThanTheGroupLimitIsRefusedWhileLinking) {
    TempDir dir;
    const SceneRead read =
        readSceneText(dir, kV2005 + kCamera + redMaterial() + macroChain(60, 990) + "#macro_instance m0\n" + kEnd);
    EXPECT_EQ(read.messages, std::string(kTooDeep) + kNoLinks);
    EXPECT_TRUE(read.failed);
    // The instance whose body could not be linked is an empty node.
    EXPECT_LT(castDown(*read.scene), 0.0);
    traceSmallImage(*read.scene);
}

// The smallest form of the same fault: two bodies that each fit the limit
// but not one inside the other.
TEST(SceneFuzzRegression, TwoMacrosTogetherDeeperThanTheLimit) {
    TempDir dir;
    const SceneRead read =
        readSceneText(dir, kV2005 + redMaterial() + macroChain(2, 600) + "#macro_instance m0\n" + kEnd);
    EXPECT_EQ(read.messages, std::string(kTooDeep) + kNoLinks);
    EXPECT_LT(castDown(*read.scene), 0.0);
}

// A body is linked once per scene; placing it again deeper than where it
// was first linked must still be measured.
TEST(SceneFuzzRegression, ABodyPlacedAgainDeeperIsMeasuredAgain) {
    TempDir dir;
    const std::string body = "#macro_begin -n deep --\n" + nested(600, kSphere) + "#macro_end\n";
    const SceneRead read = readSceneText(
        dir, kV2005 + redMaterial() + body + "#macro_instance deep\n" + nested(500, "#macro_instance deep\n") + kEnd);
    EXPECT_EQ(read.messages, std::string(kTooDeep) + kNoLinks);
    traceSmallImage(*read.scene);
}

// Under the limit, chains of macros link and are hit as before.
TEST(SceneFuzzRegression, MacroChainWithinTheLimitLinks) {
    TempDir dir;
    const SceneRead read = readSceneText(dir, kV2005 + redMaterial() + macroChain(3, 300) + "#macro_instance m0\n" +
                                                  nested(50, "#macro_instance m2\n") + kEnd);
    EXPECT_EQ(read.messages, "");
    EXPECT_FALSE(read.failed);
    EXPECT_NEAR(castDown(*read.scene), 4.0, 1e-9);
}

// Included files nest the same way through their instances: twelve files of
// 990 groups each around an instance of the next one.
TEST(SceneFuzzRegression, IncludeChainDeeperThanTheGroupLimitIsRefusedWhileLinking) {
    TempDir dir;
    constexpr int kFiles = 12;
    for (int i = kFiles - 1; i >= 0; --i) {
        std::string text = kV2005 + redMaterial();
        std::string inner = kSphere;
        if (i + 1 < kFiles) {
            text += "#rayfile_include -n next -f f" + std::to_string(i + 1) + ".ray --\n";
            inner = "#rayfile_instance next\n";
        }
        dir.write("f" + std::to_string(i) + ".ray", text + nested(990, inner) + kEnd);
    }
    const SceneRead read = readSceneFile(dir.file("f0.ray"));
    // Every included file that reaches too deep says so while it links.
    EXPECT_NE(read.messages.find(kTooDeep), std::string::npos) << read.messages;
    EXPECT_NE(read.messages.find(kNoLinks), std::string::npos);
    EXPECT_TRUE(read.failed);
    EXPECT_LT(castDown(*read.scene), 0.0);
    traceSmallImage(*read.scene);
}

// A 1.4 kB file of eight macros, each placing the next eight times, puts
// two million spheres in the way of every ray: four by four pixels took
// minutes. The link step now counts the nodes that instances place and
// refuses more than a million.
TEST(SceneFuzzRegression, MacrosPlacingEachOtherManyTimesOverAreRefusedWhileLinking) {
    TempDir dir;
    const SceneRead read =
        readSceneText(dir, kV2005 + kCamera + redMaterial() + macroFan(8, 8) + "#macro_instance m0\n" + kEnd);
    EXPECT_EQ(read.messages, std::string(kTooMany) + kNoLinks);
    EXPECT_TRUE(read.failed);
    EXPECT_LT(castDown(*read.scene), 0.0);
    traceSmallImage(*read.scene);
}

// The same with included files placed many times over: the count of placed
// nodes refuses them as it does macros.
TEST(SceneFuzzRegression, IncludedFilesPlacingEachOtherManyTimesOverAreRefusedWhileLinking) {
    TempDir dir;
    constexpr int kFiles = 5;
    for (int i = 0; i < kFiles; ++i) {
        std::string text = kV2005 + redMaterial();
        if (i + 1 < kFiles)
            text += "#rayfile_include -n next -f f" + std::to_string(i + 1) + ".ray --\n" +
                    repeat("#rayfile_instance next\n", 64);
        else
            text += kSphere;
        dir.write("f" + std::to_string(i) + ".ray", text + kEnd);
    }
    const SceneRead read = readSceneFile(dir.file("f0.ray"));
    EXPECT_EQ(read.messages, std::string(kTooMany) + kNoLinks);
    EXPECT_TRUE(read.failed);
    // The instances linked before the count ran over stay; the rest are
    // empty, so what is left is within the limit.
    traceSmallImage(*read.scene);
}

// Fewer placements link as before, also many copies of a large model.
TEST(SceneFuzzRegression, ManyCopiesOfALargeModelLink) {
    TempDir dir;
    std::string text = kV2005 + redMaterial() + "#macro_begin -n model --\n" + repeat(kSphere, 1000) + "#macro_end\n";
    text += repeat("#group_begin -- #translate 0 0 -1 #macro_instance model #group_end\n", 500);
    const SceneRead read = readSceneText(dir, text + kEnd);
    EXPECT_EQ(read.messages, "");
    EXPECT_FALSE(read.failed);
}

// Fewer placements link as before.
TEST(SceneFuzzRegression, MacroFanWithinTheLimitLinks) {
    TempDir dir;
    const SceneRead read =
        readSceneText(dir, kV2005 + redMaterial() + macroFan(4, 8) + "#macro_instance m0\n" + kEnd);
    EXPECT_EQ(read.messages, "");
    EXPECT_FALSE(read.failed);
    EXPECT_NEAR(castDown(*read.scene), 4.0, 1e-9);
}

}  // namespace
