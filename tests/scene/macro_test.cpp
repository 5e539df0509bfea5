// Macros and their instances: reading, writing, linking (also when the
// definition follows its use), the shared body, and instances that would
// place a macro inside itself.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "model/intersection.h"
#include "scene/group.h"
#include "scene/macro.h"
#include "scene/macro_instance.h"
#include "scene/ray_file.h"
#include "support/capture.h"

namespace {

// Every scene text below that draws spheres starts with this head, since each sphere names the
// material red. Tests that feed a stream straight to Macro or MacroInstance leave it out.
const char* const kHead =
    "#version QRBKX417FALL2005\n"
    "#material -n red -- 0.2 0 0  0.8 0 0  0.5 0.5 0.5  0 0 0  0.5 0 1\n";

// What one read leaves behind apart from the scene itself: the text sent to stderr, passed through
// withoutPlaces, and whether the stream ended in a failed state.
struct Loaded {
    std::string messages;
    bool failed = false;
};

// The capture has to be in place before read and still alive when its text is fetched. The scene
// belongs to the caller, so a test can go on to inspect the tree and cast rays after a failed
// load.
Loaded load(RayFile& scene, const std::string& text) {
    std::istringstream in(text);
    CaptureStderr capture;
    scene.read(in);
    return {withoutPlaces(capture.text()), in.fail()};
}

// Distance to the nearest hit of a ray cast through the scene's root, or -1.
double castRay(const RayFile& scene, const Point3& origin, const Vector3& direction) {
    // A new record for each ray, so a hit found by one cast can't influence the next.
    Intersection rec;
    rec.ray = Ray(origin, direction);
    return scene.root().intersect(rec);
}

// Gives null when the node is some other kind of child, so callers assert on the result before
// using it.
const MacroInstance* instanceIn(const ShapeGroup& node) {
    return dynamic_cast<const MacroInstance*>(&node);
}

TEST(MacroTest, InstanceBeforeDefinitionLinksSilently) {
    RayFile scene;
    const Loaded result = load(scene, std::string(kHead) +
                                          "#macro_instance ball\n"
                                          "#macro_begin -n ball -- #sphere -m red -- 0 0 0 1 #macro_end\n"
                                          "#rayfile_end\n");
    EXPECT_EQ(result.messages, "");
    EXPECT_FALSE(result.failed);
    ASSERT_EQ(scene.root().children().size(), 1u);
    const MacroInstance* instance = instanceIn(*scene.root().children()[0]);
    ASSERT_NE(instance, nullptr);
    ASSERT_NE(scene.findMacro("ball"), nullptr);
    // Linking is checked by address: the instance must point at the macro's own group, not at an
    // equal copy.
    EXPECT_EQ(instance->group(), &scene.findMacro("ball")->group());
    // The ray starts at z = 5 and the unit sphere's near side is at z = 1, hence 4.
    EXPECT_NEAR(castRay(scene, Point3(0, 0, 5), Vector3(0, 0, -1)), 4.0, 1e-9);
}

TEST(MacroTest, TwoInstancesShareOneBodyPlacedTwice) {
    RayFile scene;
    const Loaded result = load(scene, std::string(kHead) +
                                          "#macro_begin -n ball -- #sphere -m red -- 0 0 0 1 #macro_end\n"
                                          "#group_begin -- #translate -3 0 0 #macro_instance ball #group_end\n"
                                          "#group_begin -- #translate 3 0 0 #scale 2 2 2 #macro_instance ball "
                                          "#group_end\n"
                                          "#rayfile_end\n");
    EXPECT_EQ(result.messages, "");
    ASSERT_EQ(scene.root().children().size(), 2u);
    // Casting to a reference throws on a wrong node type, so the test fails there instead of going
    // on with a null pointer.
    const auto& left = dynamic_cast<const Group&>(*scene.root().children()[0]);
    const auto& right = dynamic_cast<const Group&>(*scene.root().children()[1]);
    const MacroInstance* a = instanceIn(*left.children().at(0));
    const MacroInstance* b = instanceIn(*right.children().at(0));
    ASSERT_TRUE(a && b);
    // Two separate nodes in the tree, but one body behind both; placement comes from the enclosing
    // groups.
    EXPECT_NE(a, b);
    EXPECT_EQ(a->group(), b->group());
    EXPECT_EQ(a->group(), &scene.findMacro("ball")->group());
    // Placing the macro twice must not add anything to its body, which still holds just the
    // sphere.
    EXPECT_EQ(scene.findMacro("ball")->group().children().size(), 1u);

    // The unit sphere at x = -3, and the same body scaled by 2 at x = 3.
    EXPECT_NEAR(castRay(scene, Point3(-3, 0, 10), Vector3(0, 0, -1)), 9.0, 1e-9);
    // The scaled sphere has radius 2, so its near side is at z = 2 and the distance is 10 - 2 = 8.
    // That the ray at x = 3 meets it head-on also fixes the order of the transforms: scaling the
    // translation too would put the centre at x = 6.
    EXPECT_NEAR(castRay(scene, Point3(3, 0, 10), Vector3(0, 0, -1)), 8.0, 1e-9);
    // The spheres span x = -4 to -2 and x = 1 to 5, so a hit at x = 0 would mean the body was also
    // drawn untransformed at the origin.
    EXPECT_LT(castRay(scene, Point3(0, 0, 10), Vector3(0, 0, -1)), 0.0);
}

// Links through two levels, with pair using ball before ball is defined. One ball sits at the
// origin and one at y = 5, so both rays travel 10 - 1 = 9.
TEST(MacroTest, MacroInstancingAnotherMacro) {
    RayFile scene;
    const Loaded result = load(scene, std::string(kHead) +
                                          "#macro_begin -n pair -- #macro_instance ball "
                                          "#group_begin -- #translate 0 5 0 #macro_instance ball #group_end "
                                          "#macro_end\n"
                                          "#macro_begin -n ball -- #sphere -m red -- 0 0 0 1 #macro_end\n"
                                          "#macro_instance pair\n");
    EXPECT_EQ(result.messages, "");
    EXPECT_NEAR(castRay(scene, Point3(0, 0, 10), Vector3(0, 0, -1)), 9.0, 1e-9);
    EXPECT_NEAR(castRay(scene, Point3(0, 5, 10), Vector3(0, 0, -1)), 9.0, 1e-9);
}

TEST(MacroTest, MacrosPlacingEachOtherTwiceOverLinkEachBodyOnce) {
    // m0 is a sphere; every later macro places the one before it twice, so
    // m(n) stands for 2^n spheres. Linking visits each body once and counts
    // what the later placements add: 2^14 spheres (with the instances that
    // place them, under the limit of the link step) link, while 2^60, which
    // no ray could get through, are refused just as promptly.
    const auto chain = [](int last) {
        std::string text = std::string(kHead) + "#macro_begin -n m0 -- #sphere -m red -- 0 0 0 1 #macro_end\n";
        // The text grows by one line per macro while the spheres double: chain(2) gives m1 placing
        // m0 twice and m2 placing m1 twice, so 4 spheres from three definitions.
        for (int i = 1; i <= last; ++i) {
            const std::string previous = "m" + std::to_string(i - 1);
            text += "#macro_begin -n m" + std::to_string(i) + " -- #macro_instance " + previous +
                    " #macro_instance " + previous + " #macro_end\n";
        }
        return text + "#macro_instance m" + std::to_string(last) + "\n#rayfile_end\n";
    };
    RayFile within;
    // By hand, m14 stands for 16384 spheres reached through 32767 instances, counting the one at
    // the root, about 49000 nodes in all.
    const Loaded linked = load(within, chain(14));
    EXPECT_EQ(linked.messages, "");
    EXPECT_FALSE(linked.failed);

    RayFile beyond;
    const Loaded refused = load(beyond, chain(60));
    // The whole output is compared, so the limit must be reported once and not again for each
    // macro on the way back up the chain.
    EXPECT_EQ(refused.messages,
              "ERROR: Group: macro and ray-file instances place more than 1000000 nodes\n"
              "ERROR: RayFile: couldn't make links\n");
    EXPECT_TRUE(refused.failed);
}

TEST(MacroTest, MissingMacroFailsTheLinkStep) {
    RayFile scene;
    const Loaded result = load(scene, std::string(kHead) + "#macro_instance nothing\n#rayfile_end\n");
    EXPECT_EQ(result.messages,
              "ERROR: RayFile: couldn't find Macro: nothing\n"
              "ERROR: RayFile: couldn't make links\n");
    EXPECT_TRUE(result.failed);
    // The instance that found no macro stays in the tree with a null group, and casting a ray
    // through it must simply miss.
    const MacroInstance* instance = instanceIn(*scene.root().children().at(0));
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->group(), nullptr);
    EXPECT_LT(castRay(scene, Point3(0, 0, 5), Vector3(0, 0, -1)), 0.0);
}

TEST(MacroTest, UnlinkedInstanceIsAnEmptyNode) {
    MacroInstance instance;
    Intersection rec;
    rec.ray = Ray(Point3(0, 0, 5), Vector3(0, 0, -1));
    EXPECT_LT(instance.intersect(rec), 0.0);
}

// The expected text holds just the line specific to the cycle; the loop appends the general link
// failure that follows it in each case.
struct CycleCase {
    const char* label;
    const char* macros;
    const char* expected;
};

TEST(MacroTest, CyclicInstancesAreRefusedAndTerminate) {
    const CycleCase cases[] = {
        {"direct", "#macro_begin -n a -- #sphere -m red -- 0 0 0 1 #macro_instance a #macro_end\n",
         "ERROR: Macro: cyclic instance of macro a\n"},
        {"inside a group of the body",
         "#macro_begin -n a -- #sphere -m red -- 0 0 0 1 "
         "#group_begin -- #translate 0 0 -1 #macro_instance a #group_end #macro_end\n",
         "ERROR: Macro: cyclic instance of macro a\n"},
        {"through two others",
         "#macro_begin -n a -- #sphere -m red -- 0 0 0 1 #macro_instance b #macro_end\n"
         "#macro_begin -n b -- #macro_instance c #macro_end\n"
         "#macro_begin -n c -- #group_begin -- #scale 2 2 2 #macro_instance a #group_end #macro_end\n",
         "ERROR: Macro: cyclic instance of macro a\n"},
    };
    for (const CycleCase& c : cases) {
        SCOPED_TRACE(c.label);
        RayFile scene;
        // The root places a twice, yet the cycle message is expected once. In the last case a
        // nested copy of a would be scaled to radius 2 and hit at distance 3, so the distance of 4
        // checked below also shows that the refused placement adds nothing.
        const Loaded result =
            load(scene, std::string(kHead) + c.macros + "#macro_instance a\n#macro_instance a\n#rayfile_end\n");
        EXPECT_EQ(result.messages, std::string(c.expected) + "ERROR: RayFile: couldn't make links\n");
        EXPECT_TRUE(result.failed);
        // The tree is finite: the sphere of the first placement is still hit,
        // and rays that miss everything come back.
        EXPECT_NEAR(castRay(scene, Point3(0, 0, 5), Vector3(0, 0, -1)), 4.0, 1e-9);
        EXPECT_LT(castRay(scene, Point3(50, 0, 5), Vector3(0, 0, -1)), 0.0);
    }
}

TEST(MacroTest, CycleMetLaterThanTheFirstInstance) {
    // b is fine on its own; a's body reaches a again only through b.
    RayFile scene;
    const Loaded result = load(scene, std::string(kHead) +
                                          "#macro_begin -n b -- #sphere -m red -- 0 0 0 1 #macro_end\n"
                                          "#macro_begin -n a -- #macro_instance b #macro_instance c #macro_end\n"
                                          "#macro_begin -n c -- #macro_instance a #macro_end\n"
                                          "#macro_instance b\n#macro_instance c\n#rayfile_end\n");
    // The root's second instance starts at c, whose body places a, whose body places c again. The
    // message names the macro met for the second time, so here it is c and not a.
    EXPECT_EQ(result.messages,
              "ERROR: Macro: cyclic instance of macro c\n"
              "ERROR: RayFile: couldn't make links\n");
    // The root's own instance of b is linked before the cycle is met and must keep working.
    EXPECT_NEAR(castRay(scene, Point3(0, 0, 5), Vector3(0, 0, -1)), 4.0, 1e-9);
}

struct ReadCase {
    const char* label;
    const char* text;
    const char* expected;  // the first messages
    const char* name;      // the macro is kept in the table under this name
};

TEST(MacroTest, ReadFailures) {
    const ReadCase cases[] = {
        {"flags", "#macro_begin -- #macro_end\n",
         "ERROR: missing required flag: -n\nERROR: Macro: flag parsing failed!\n", ""},
        {"symbol", "#macro_begin -n m -- sphere #macro_end\n", "ERROR: Macro: unrecognized symbol: sphere\n", "m"},
        {"directive", "#macro_begin -n m -- #macro_begin -n inner -- #macro_end\n",
         "ERROR: Macro: unrecognized directive: #macro_begin\n", "m"},
        {"end of input", "#macro_begin -n m -- #sphere -m red -- 0 0 0 1\n",
         "ERROR: Macro: unrecognized symbol: \n", "m"},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.label);
        RayFile scene;
        const Loaded result = load(scene, std::string(kHead) + c.text);
        // Further messages may follow, so only the beginning is compared. substr accepts a length
        // beyond the end, so output that is too short fails the comparison and is printed in full.
        EXPECT_EQ(result.messages.substr(0, std::string(c.expected).size()), c.expected) << result.messages;
        EXPECT_TRUE(result.failed);
        // Keeps anything the lookup writes to stderr out of the test log.
        CaptureStderr quiet;
        EXPECT_NE(scene.findMacro(c.name), nullptr);
    }
}

TEST(MacroTest, BodyEndedByAFailedNode) {
    // The sphere's numbers run out at the end of the input.
    RayFile scene;
    Macro m(scene);
    // Macro::read takes over after the #macro_begin word, so the text starts at the flags. The
    // sphere gets two of its four numbers.
    std::istringstream in("-n m -- #sphere -m red -- 0 0\n");
    CaptureStderr capture;
    m.read(in);
    EXPECT_NE(capture.text().find("ERROR: Macro: missing #macro_end\n"), std::string::npos) << capture.text();
    EXPECT_EQ(capture.text().find("ERROR: Macro: unknown stream failure"), std::string::npos) << capture.text();
    // The half-read sphere is still kept as a child of the body.
    EXPECT_EQ(m.group().children().size(), 1u);
}

TEST(MacroTest, InstanceNameMissingAtEndOfInput) {
    MacroInstance instance;
    std::istringstream in("   ");
    CaptureStderr capture;
    instance.read(in);
    EXPECT_TRUE(in.fail());
    EXPECT_EQ(capture.text(), "ERROR: MacroInstance: unknown stream error\n");
}

TEST(MacroTest, WrittenMacroReadsBackTheSame) {
    RayFile scene;
    ASSERT_EQ(load(scene, std::string(kHead) +
                              "#macro_begin -n ball -- #sphere -m red -- 0 0 0 1 #macro_instance other "
                              "#macro_end\n"
                              "#macro_begin -n other -- #sphere -m red -- 0 3 0 1 #macro_end\n")
                  .messages,
              "");
    std::ostringstream out;
    scene.findMacro("ball")->write(out);
    const std::string text = out.str();
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // starts-with test.
    EXPECT_EQ(text.rfind("#macro_begin -n ball --\n\n", 0), 0u) << text;
    // The nested instance is written as a directive by name, although it was linked; its body is
    // not expanded in place.
    EXPECT_NE(text.find("\n#macro_instance other\n\n#macro_end\n"), std::string::npos) << text;

    RayFile again;
    Macro copy(again);
    // write puts out the opening directive but read expects it to be consumed already, so it is
    // cut off here.
    std::istringstream in(text.substr(std::string("#macro_begin").size()));
    CaptureStderr capture;
    copy.read(in);
    // The second scene defines neither red nor other, and reading must still be silent: those
    // names don't matter until linking.
    EXPECT_EQ(capture.text(), "");
    EXPECT_STREQ(copy.name(), "ball");
    std::ostringstream second;
    copy.write(second);
    EXPECT_EQ(second.str(), text);
}

TEST(MacroTest, InstanceWritesItsDirective) {
    MacroInstance instance;
    // Only the first word is the macro's name; the second must not turn up in what is written.
    std::istringstream in("wheel rest");
    instance.read(in);
    std::ostringstream out;
    instance.write(out);
    EXPECT_EQ(out.str(), "#macro_instance wheel\n");
}

}  // namespace
