// Sizes of lights: the -r radius of point and spot lights and the -a angular
// radius of the directional light, as read and written (the share of a
// sized light that reaches a hit is tests/render/visibility_test.cpp's).
#include <gtest/gtest.h>

#include <string>

#include "model/directional_light.h"
#include "model/light_testing.h"
#include "model/point_light.h"
#include "model/spot_light.h"
#include "scene/group.h"
#include "scene/scene_reading.h"
#include "support/temp_dir.h"

namespace {

// One row of a size table. checkSizeCase reads text and compares the messages, the size and the
// written form exactly, so a row pins down both directions of the conversion.
struct SizeCase {
    const char* keyword;
    const char* text;        // after the keyword
    const char* written;     // the whole written form
    const char* messages;    // what the read reports
    double size;             // radius or angular radius after the read
};

// Declared without a body, so a light type that has no specialisation below fails to build instead
// of reporting a wrong size.
template <typename L>
double sizeOf(const L& light);
template <>
double sizeOf(const PointLight& light) { return light.radius(); }
template <>
double sizeOf(const SpotLight& light) { return light.radius(); }
// The angle comes back in the unit of the flag: -a 0.5 gives 0.5, with no conversion to radians.
template <>
double sizeOf(const DirectionalLight& light) { return light.angularRadius(); }

// L appears in no parameter and can't be deduced, so each call has to name the light type.
template <typename L>
void checkSizeCase(const SizeCase& c) {
    std::string messages;
    // Starts as true, so the check below passes only if the read really stored a good state here.
    bool failed = true;
    auto light = readLight<L>(c.text, &messages, &failed);
    // A bad size is reported and dropped; the light and the stream stay good.
    EXPECT_FALSE(failed) << c.text;
    EXPECT_EQ(messages, c.messages) << c.text;
    EXPECT_EQ(sizeOf(*light), c.size) << c.text;
    EXPECT_EQ(writeLight(*light), c.written) << c.text;
}

}  // namespace

TEST(LightSize, ReadWrittenBackOnlyWhenSetAndBadValuesReported) {
    // A missing flag and -r 0 both give size 0, and neither writes a flag. In the third row -r is
    // read before -n but written after it, because the written order is fixed. The refused -1 ends
    // as 0, so it too leaves no flag behind.
    const SizeCase points[] = {
        {"light_point", "-- 1 1 1  0 0 5  1 0 0", "#light_point --\n  1 1 1\n  0 0 5\n  1 0 0\n", "", 0},
        {"light_point", "-r 0.5 -- 1 1 1  0 0 5  1 0 0", "#light_point -r 0.5 --\n  1 1 1\n  0 0 5\n  1 0 0\n", "",
         0.5},
        {"light_point", "-r 2 -n lamp -- 1 1 1  0 0 5  1 0 0",
         "#light_point -n lamp -r 2 --\n  1 1 1\n  0 0 5\n  1 0 0\n", "", 2},
        {"light_point", "-r 0 -- 1 1 1  0 0 5  1 0 0", "#light_point --\n  1 1 1\n  0 0 5\n  1 0 0\n", "", 0},
        {"light_point", "-r -1 -- 1 1 1  0 0 5  0 1 0", "#light_point --\n  1 1 1\n  0 0 5\n  0 1 0\n",
         "ERROR: Point Light: -r -1: the radius must be at least 0\n", 0},
    };
    for (const SizeCase& c : points) checkSizeCase<PointLight>(c);

    // Spot lights follow the same rule with their own name in the message: 0.25 is kept and
    // written, while -0.5 is reported and becomes 0.
    const SizeCase spots[] = {
        {"light_spot", "-r 0.25 -- 1 1 1  0 0 5  0 0 -1  1 0 0  30 0",
         "#light_spot -r 0.25 --\n  1 1 1\n  0 0 5\n  0 0 -1\n  1 0 0\n  30 0\n", "", 0.25},
        {"light_spot", "-r -0.5 -- 1 1 1  0 0 5  0 0 -1  1 0 0  30 0",
         "#light_spot --\n  1 1 1\n  0 0 5\n  0 0 -1\n  1 0 0\n  30 0\n",
         "ERROR: Spot Light: -r -0.5: the radius must be at least 0\n", 0},
    };
    for (const SizeCase& c : spots) checkSizeCase<SpotLight>(c);

    const char* kAngleMessage = ": the angular radius must be at least 0 and below 90 degrees\n";
    // The joined messages are kept in named strings because SizeCase stores bare pointers. They
    // must outlive the suns table; c_str() of a temporary would dangle.
    const std::string bad95 = std::string("ERROR: Directional Light: -a 95") + kAngleMessage;
    const std::string bad90 = std::string("ERROR: Directional Light: -a 90") + kAngleMessage;
    const std::string badNegative = std::string("ERROR: Directional Light: -a -1") + kAngleMessage;
    // The upper bound is exclusive: 89.5 is kept, 90 is refused. The direction 0 0 -2 is written
    // as 0 0 -1, since it is stored at unit length.
    const SizeCase suns[] = {
        {"light_dir", "-a 0.5 -- 1 1 1  0 0 -2", "#light_dir -a 0.5 --\n  1 1 1\n  0 0 -1\n", "", 0.5},
        {"light_dir", "-n sun -a 89.5 -- 1 1 1  0 0 -2", "#light_dir -n sun -a 89.5 --\n  1 1 1\n  0 0 -1\n", "",
         89.5},
        {"light_dir", "-a 95 -- 1 1 1  0 0 -2", "#light_dir --\n  1 1 1\n  0 0 -1\n", bad95.c_str(), 0},
        {"light_dir", "-a 90 -- 1 1 1  0 0 -2", "#light_dir --\n  1 1 1\n  0 0 -1\n", bad90.c_str(), 0},
        {"light_dir", "-a -1 -- 1 1 1  0 0 -2", "#light_dir --\n  1 1 1\n  0 0 -1\n", badNegative.c_str(), 0},
    };
    for (const SizeCase& c : suns) checkSizeCase<DirectionalLight>(c);

    // The size flag is a flag like the name: given twice it fails the light
    // as every duplicate flag does.
    std::string messages;
    // Starts as false, the opposite of checkSizeCase, because here the read has to fail.
    bool failed = false;
    readLight<PointLight>("-r 1 -r 2 -- 1 1 1  0 0 5  1 0 0", &messages, &failed);
    EXPECT_TRUE(failed);
    EXPECT_EQ(messages, "ERROR: duplicate flag: -r\nERROR: Point Light: flag parsing failed!\n");
}

TEST(LightSize, ABadSizeLosesNothingElseOfTheScene) {
    TempDir dir;
    // The two bad sizes come first, so the good spot light and the sphere behind them show that
    // the reader carried on with the following directives.
    const SceneRead read = readSceneText(dir, occluderScene("#light_point -r -1 -- 1 1 1  0 0 5  1 0 0\n"
                                                            "#light_dir -a 95 -- 1 1 1  0 0 -1\n"
                                                            "#light_spot -r 0.5 -- 1 1 1  0 0 5  0 0 -1  1 0 0  30 0\n"
                                                            "#sphere -m m -- 0 0 0 1\n"));
    EXPECT_FALSE(read.failed);
    EXPECT_EQ(read.messages,
              "ERROR: Point Light: -r -1: the radius must be at least 0\n"
              "ERROR: Directional Light: -a 95: the angular radius must be at least 0 and below 90 degrees\n");
    // All three lights count: the two with refused sizes stay in the scene without a size.
    ASSERT_EQ(read.scene->lights().size(), 3u);
    EXPECT_NE(writeScene(*read.scene).find("#sphere"), std::string::npos);
    EXPECT_NE(writeScene(*read.scene).find("#light_spot -r 0.5 --"), std::string::npos);
}
