// Included ray files: where they are looked for, the own tables they link
// against, their instances, the failures (missing files, cycles, nesting and
// path length) and a saved scene with includes loading again.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "image/image.h"
#include "model/intersection.h"
#include "model/shape.h"
#include "scene/group.h"
#include "scene/ray_file.h"
#include "scene/ray_file_instance.h"
#include "support/capture.h"
#include "support/run_qv.h"
#include "support/temp_dir.h"

namespace {

const char* const kRed = "#material -n red -- 0.2 0 0  0.8 0 0  0.5 0.5 0.5  0 0 0  0.5 0 1\n";
const char* const kBlue = "#material -n blue -- 0 0 0.2  0 0 0.8  0.5 0.5 0.5  0 0 0  0.5 0 1\n";

struct Loaded {
    std::string messages;
    bool failed = false;
};

// Loads the file the way the program does: setFileName, then read.
Loaded loadFile(RayFile& scene, const std::string& path) {
    CaptureStderr capture;
    scene.setFileName(path.c_str());
    std::ifstream in(path);
    scene.read(in);
    return {withoutPlaces(capture.text()), in.fail()};
}

Loaded loadText(RayFile& scene, const std::string& text) {
    std::istringstream in(text);
    CaptureStderr capture;
    scene.read(in);
    return {withoutPlaces(capture.text()), in.fail()};
}

double castRay(const RayFile& scene, const Point3& origin, const Vector3& direction) {
    Intersection rec;
    rec.ray = Ray(origin, direction);
    return scene.root().intersect(rec);
}

const RayFile* quietFind(const RayFile& scene, const char* name) {
    CaptureStderr quiet;
    return scene.findRayFile(name);
}

void makeDir(const std::string& path) { ASSERT_EQ(mkdir(path.c_str(), 0755), 0) << path; }

// scenes/main.ray places scenes/parts/wheel.ray twice, at x = -3 and x = 3.
struct WheelScene {
    TempDir dir;
    std::string main;
    WheelScene() {
        makeDir(dir.file("scenes"));
        makeDir(dir.file("scenes/parts"));
        dir.write("scenes/parts/wheel.ray", std::string("#version QRBKX417FALL2005\n") + kBlue +
                                                "#sphere -m blue -- 0 0 0 1\n#rayfile_end\n");
        main = dir.write("scenes/main.ray",
                         "#version QRBKX417FALL2002\n"
                         "#rayfile_include -n sub -f parts/wheel.ray --\n"
                         "#group_begin -- 1 0 0 -3  0 1 0 0  0 0 1 0  0 0 0 1 #rayfile_instance sub #group_end\n"
                         "#group_begin -- 1 0 0 3  0 1 0 0  0 0 1 0  0 0 0 1 #rayfile_instance sub #group_end\n"
                         "#rayfile_end\n");
    }
};

const RayFileInstance* instanceIn(const ShapeGroup& node) {
    const auto& group = dynamic_cast<const Group&>(node);
    return dynamic_cast<const RayFileInstance*>(group.children().at(0).get());
}

TEST(IncludeTest, NestedDirectoryIsRelativeToTheIncludingScene) {
    WheelScene s;
    RayFile scene;
    const Loaded result = loadFile(scene, s.main);
    EXPECT_EQ(result.messages, "");
    EXPECT_FALSE(result.failed);

    const RayFile* sub = quietFind(scene, "sub");
    ASSERT_NE(sub, nullptr);
    EXPECT_STREQ(sub->name(), "sub");
    EXPECT_STREQ(sub->fileName(), "wheel.ray");
    EXPECT_EQ(std::string(sub->directory()), s.dir.file("scenes/parts"));
    EXPECT_STREQ(sub->version(), "QRBKX417FALL2005");

    // Two instances place one and the same root.
    ASSERT_EQ(scene.root().children().size(), 2u);
    const RayFileInstance* a = instanceIn(*scene.root().children()[0]);
    const RayFileInstance* b = instanceIn(*scene.root().children()[1]);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->group(), &sub->root());
    EXPECT_EQ(b->group(), &sub->root());
    EXPECT_NEAR(castRay(scene, Point3(-3, 0, 10), Vector3(0, 0, -1)), 9.0, 1e-9);
    EXPECT_NEAR(castRay(scene, Point3(3, 0, 10), Vector3(0, 0, -1)), 9.0, 1e-9);
    EXPECT_LT(castRay(scene, Point3(0, 0, 10), Vector3(0, 0, -1)), 0.0);
}

TEST(IncludeTest, SceneWithoutDirectoryLooksInTheCurrentOne) {
    // A glowing sphere, included from parts/ and placed in front of the camera.
    TempDir dir;
    makeDir(dir.file("scenes"));
    makeDir(dir.file("scenes/parts"));
    dir.write("scenes/parts/glow.ray",
              "#version QRBKX417FALL2002\n"
              "#material -n glow -- 0 0 0  0 0 0  0 0 0  1 1 1  0 0 1\n"
              "#sphere -m glow -- 0 0 0 1\n#rayfile_end\n");
    const std::string text =
        "#version QRBKX417FALL2002\n#camera 0 0 10  0 0 -1  0 1 0  30\n"
        "#rayfile_include -n sub -f parts/glow.ray --\n#rayfile_instance sub\n#rayfile_end\n";
    dir.write("scenes/main.ray", text);
    dir.write("main.ray", text);  // the same scene where parts/ does not exist

    RunResult run = runQv({"-I", "-s", "main.ray", "-d", "out.bmp", "-z", "9", "9"}, "", dir.file("scenes"));
    EXPECT_EQ(run.status, 0) << run.stderrText;
    EXPECT_EQ(run.stderrText.find("ERROR"), std::string::npos) << run.stderrText;
    Image lit(dir.file("scenes/out.bmp").c_str());
    ASSERT_TRUE(lit.isValid());
    EXPECT_GT(lit.getPixel(4, 4)[0], 0.9);
    EXPECT_EQ(lit.getPixel(0, 0)[0], 0.0);

    run = runQv({"-I", "-s", "main.ray", "-d", "out.bmp", "-z", "9", "9"}, "", dir.path());
    EXPECT_NE(run.stderrText.find("ERROR: RayFile: couldn't open included rayfile sub : ./parts/glow.ray\n"),
              std::string::npos)
        << run.stderrText;
    EXPECT_EQ(run.status, 255);
    EXPECT_FALSE(std::filesystem::exists(dir.file("out.bmp")));
}

TEST(IncludeTest, IncludedDirectoryOfASceneWithoutDirectoryStartsAtDot) {
    RayFile scene;
    scene.setFileName("main.ray");
    const Loaded result = loadText(scene, "#version QRBKX417FALL2002\n"
                                          "#rayfile_include -n sub -f no_such_dir_here/wheel.ray --\n");
    EXPECT_EQ(result.messages.rfind(
                  "ERROR: RayFile: couldn't open included rayfile sub : ./no_such_dir_here/wheel.ray\n", 0),
              0u)
        << result.messages;
    const RayFile* sub = quietFind(scene, "sub");
    ASSERT_NE(sub, nullptr);
    EXPECT_STREQ(sub->directory(), "./no_such_dir_here");
}

TEST(IncludeTest, IncludedTreeLinksAgainstItsOwnTables) {
    TempDir dir;
    // red is defined only in the including file; blue only in the included one.
    dir.write("uses_red.ray", "#version QRBKX417FALL2002\n#sphere -m red -- 0 0 0 1\n");
    dir.write("own_blue.ray", std::string("#version QRBKX417FALL2002\n") + kBlue +
                                  "#macro_begin -n ball -- #sphere -m blue -- 0 0 0 1 #macro_end\n"
                                  "#group_begin -- 1 0 0 0  0 1 0 0  0 0 1 0  0 0 0 1 #macro_instance ball "
                                  "#group_end\n");
    {
        const std::string main = dir.write("a.ray", std::string("#version QRBKX417FALL2002\n") + kRed +
                                                        "#rayfile_include -n sub -f uses_red.ray --\n"
                                                        "#rayfile_instance sub\n");
        RayFile scene;
        const Loaded result = loadFile(scene, main);
        // Once, when the included file links itself; the instance that
        // places it fails without telling it again.
        EXPECT_EQ(result.messages,
                  "ERROR: RayFile: couldn't find Material: red\n"
                  "ERROR: RayFile: couldn't make links\n");
        EXPECT_TRUE(result.failed);
    }
    {
        // The macro of the same name in the including file is not the one used.
        const std::string main = dir.write("b.ray", std::string("#version QRBKX417FALL2002\n") + kRed +
                                                        "#macro_begin -n ball -- #sphere -m red -- 5 5 5 1 "
                                                        "#macro_end\n"
                                                        "#rayfile_include -n sub -f own_blue.ray --\n"
                                                        "#rayfile_instance sub\n");
        RayFile scene;
        const Loaded result = loadFile(scene, main);
        EXPECT_EQ(result.messages, "");
        Intersection rec;
        rec.ray = Ray(Point3(0, 0, 5), Vector3(0, 0, -1));
        ASSERT_NEAR(scene.root().intersect(rec), 4.0, 1e-9);
        const RayFile* sub = quietFind(scene, "sub");
        ASSERT_NE(sub, nullptr);
        CaptureStderr quiet;
        EXPECT_EQ(rec.material, sub->findMaterial("blue"));
    }
}

TEST(IncludeTest, MissingIncludeAndMissingInstance) {
    TempDir dir;
    {
        const std::string main = dir.write("a.ray", std::string("#version QRBKX417FALL2002\n") + kRed +
                                                        "#rayfile_include -n sub -f parts/nothere.ray --\n"
                                                        "#sphere -m red -- 0 0 0 1\n");
        RayFile scene;
        const Loaded result = loadFile(scene, main);
        EXPECT_EQ(result.messages,
                  "ERROR: RayFile: couldn't open included rayfile sub : " + dir.file("parts/nothere.ray") + "\n"
                  "     : No such file or directory\n"
                  "ERROR: RayFile: unknown stream error\n");
        EXPECT_TRUE(result.failed);
        EXPECT_TRUE(scene.root().children().empty());  // reading stopped at the include
        EXPECT_NE(quietFind(scene, "sub"), nullptr);    // the empty scene stays in the table
    }
    {
        RayFile scene;
        const Loaded result = loadText(scene, "#version QRBKX417FALL2002\n#rayfile_instance nope\n");
        EXPECT_EQ(result.messages,
                  "ERROR: RayFile: couldn't find RayFile: nope\n"
                  "ERROR: RayFile: couldn't make links\n");
        EXPECT_TRUE(result.failed);
        EXPECT_LT(castRay(scene, Point3(0, 0, 5), Vector3(0, 0, -1)), 0.0);
    }
    {
        RayFileInstance instance;
        std::istringstream in("");
        CaptureStderr capture;
        instance.read(in);
        EXPECT_EQ(capture.text(), "ERROR: RayFileInstance: unknown stream error\n");
    }
}

TEST(IncludeTest, ALinkErrorInNestedIncludesIsToldOnceWithItsPlaceChain) {
    const struct {
        const char* label;
        int depth;      // included files, one inside the other; the deepest names a missing material
        int instances;  // instances of each included file in the file that includes it
    } cases[] = {{"one include", 1, 1}, {"three deep", 3, 1}, {"twenty deep", 20, 1}, {"placed twice at each level", 3, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        const std::string head = "#version QRBKX417FALL2002\n";
        dir.write("d" + std::to_string(c.depth) + ".ray", head + "#sphere -m nothere -- 0 0 0 1\n#rayfile_end\n");
        std::string chain = "  --> ./d" + std::to_string(c.depth) + ".ray:2:1\n";
        for (int level = c.depth - 1; level >= 0; --level) {
            const std::string inner = "d" + std::to_string(level + 1);
            std::string text = head + "#rayfile_include -n " + inner + " -f " + inner + ".ray --\n";
            for (int i = 0; i < c.instances; ++i) text += "#rayfile_instance " + inner + "\n";
            const std::string name = level == 0 ? "scene.ray" : "d" + std::to_string(level) + ".ray";
            dir.write(name, text + "#rayfile_end\n");
            chain += "  included from " + std::string(level == 0 ? "" : "./") + name + ":2:1\n";
        }
        const RunResult r = runQv({"-I", "-Q", "-s", "scene.ray", "-d", "out.png", "-z", "2", "2"}, "", dir.path());
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.stderrText, "ERROR: RayFile: couldn't find Material: nothere\n" + chain +
                                    "ERROR: RayFile: couldn't make links\n" + chain +
                                    "ERROR: the scene has errors; nothing was rendered and out.png was not written\n");
        EXPECT_FALSE(std::filesystem::exists(dir.file("out.png")));
    }
}

TEST(IncludeTest, FlagFailureDiscardsTheIncludedScene) {
    RayFile scene;
    const Loaded result = loadText(scene, "#version QRBKX417FALL2002\n#rayfile_include -n sub --\n");
    EXPECT_EQ(result.messages,
              "ERROR: missing required flag: -f\n"
              "ERROR: RayFile : flag parsing failed!\n"
              "ERROR: RayFile: unknown stream error\n");
    EXPECT_EQ(quietFind(scene, "sub"), nullptr);
}

TEST(IncludeTest, IncludeCyclesAreRefused) {
    TempDir dir;
    makeDir(dir.file("sub"));
    {
        // A file that includes itself, spelt differently.
        const std::string self = dir.write("self.ray", std::string("#version QRBKX417FALL2002\n") + kRed +
                                                           "#rayfile_include -n me -f sub/../self.ray --\n"
                                                           "#sphere -m red -- 0 0 0 1\n");
        RayFile scene;
        const Loaded result = loadFile(scene, self);
        EXPECT_EQ(result.messages, "ERROR: RayFile: cyclic include of rayfile me : " + dir.path() +
                                       "/sub/../self.ray\n"
                                       "ERROR: RayFile: unknown stream error\n");
        EXPECT_TRUE(result.failed);
    }
    {
        // a includes b, b includes c, c includes a again: c's include fails,
        // the others read on.
        dir.write("sub/b.ray", std::string("#version QRBKX417FALL2002\n") + kRed +
                                   "#rayfile_include -n c -f c.ray --\n#rayfile_instance c\n"
                                   "#sphere -m red -- 0 0 0 1\n");
        dir.write("sub/c.ray", "#version QRBKX417FALL2002\n#rayfile_include -n a -f ../a.ray --\n");
        const std::string a = dir.write("a.ray", std::string("#version QRBKX417FALL2002\n") + kRed +
                                                      "#rayfile_include -n b -f sub/b.ray --\n"
                                                      "#rayfile_instance b\n#sphere -m red -- 0 0 -10 1\n");
        RayFile scene;
        const Loaded result = loadFile(scene, a);
        EXPECT_EQ(result.messages.rfind("ERROR: RayFile: cyclic include of rayfile a : " + dir.path() +
                                            "/sub/../a.ray\n"
                                            "ERROR: RayFile: unknown stream error\n",
                                        0),
                  0u)
            << result.messages;
        EXPECT_EQ(result.messages.find("cyclic include", result.messages.find('\n')), std::string::npos)
            << result.messages;
        // The outer file read on: its own sphere is there.
        EXPECT_EQ(scene.root().children().size(), 2u);
    }
}

TEST(IncludeTest, NestingDepthIsBounded) {
    TempDir dir;
    const int files = 70;
    for (int i = 0; i < files; ++i) {
        std::string text = "#version QRBKX417FALL2002\n";
        if (i + 1 < files) text += "#rayfile_include -n next -f f" + std::to_string(i + 1) + ".ray --\n";
        text += "#rayfile_end\n";
        dir.write("f" + std::to_string(i) + ".ray", text);
    }
    RayFile scene;
    const Loaded result = loadFile(scene, dir.file("f0.ray"));
    EXPECT_NE(result.messages.find("ERROR: RayFile: includes nested more than 64 deep at rayfile next : " +
                                   dir.path() + "/f65.ray\n"),
              std::string::npos)
        << result.messages;
    // The outermost file itself ends normally.
    EXPECT_FALSE(result.failed);
}

TEST(IncludeTest, OverlongIncludePathIsRefused) {
    const std::string longDir = "/" + std::string(900, 'd');
    const std::string longName = std::string(200, 'n') + ".ray";
    {
        // The joined directory no longer fits.
        RayFile scene;
        scene.setFileName((longDir + "/main.ray").c_str());
        const Loaded result = loadText(scene, "#version QRBKX417FALL2002\n#rayfile_include -n sub -f " +
                                                  std::string(200, 'p') + "/x.ray --\n");
        EXPECT_NE(result.messages.find("ERROR: RayFile: couldn't include rayfile sub : " + std::string(200, 'p') +
                                       "/x.ray\n"),
                  std::string::npos)
            << result.messages;
        EXPECT_TRUE(result.failed);
    }
    {
        // The directory fits, directory plus file name does not.
        RayFile scene;
        scene.setFileName((longDir + "/main.ray").c_str());
        const Loaded result =
            loadText(scene, "#version QRBKX417FALL2002\n#rayfile_include -n sub -f " + longName + " --\n");
        EXPECT_EQ(result.messages.rfind("ERROR: RayFile: path of included rayfile sub longer than 1023 characters: " +
                                            longDir + "/" + longName + "\n",
                                        0),
                  0u)
            << result.messages;
        EXPECT_TRUE(result.failed);
    }
}

// Restores the working directory when it goes away.
class WorkingDirectory {
public:
    explicit WorkingDirectory(const std::string& path) : previous_(std::filesystem::current_path()) {
        std::filesystem::current_path(path);
    }
    ~WorkingDirectory() { std::filesystem::current_path(previous_); }
    WorkingDirectory(const WorkingDirectory&) = delete;
    WorkingDirectory& operator=(const WorkingDirectory&) = delete;

private:
    std::filesystem::path previous_;
};

TEST(IncludeTest, SavedSceneWithNestedIncludesLoadsAgain) {
    // scenes/main.ray includes parts/wheel.ray, which includes hub.ray next
    // to it; the scene is loaded by a relative path with a directory, as on
    // the command line, and saved next to itself and in another directory.
    TempDir dir;
    makeDir(dir.file("scenes"));
    makeDir(dir.file("scenes/parts"));
    makeDir(dir.file("elsewhere"));
    dir.write("scenes/parts/hub.ray", std::string("#version QRBKX417FALL2002\n") + kBlue +
                                          "#sphere -m blue -- 0 0 0 1\n#rayfile_end\n");
    dir.write("scenes/parts/wheel.ray",
              "#version QRBKX417FALL2002\n#rayfile_include -n hub -f hub.ray --\n"
              "#rayfile_instance hub\n#rayfile_end\n");
    dir.write("scenes/main.ray",
              "#version QRBKX417FALL2002\n#camera 0 0 10  0 0 -1  0 1 0  30\n"
              "#rayfile_include -n wheel -f parts/wheel.ray --\n"
              "#group_begin -- 1 0 0 -3  0 1 0 0  0 0 1 0  0 0 0 1 #rayfile_instance wheel #group_end\n"
              "#group_begin -- 1 0 0 3  0 1 0 0  0 0 1 0  0 0 0 1 #rayfile_instance wheel #group_end\n"
              "#rayfile_end\n");

    const WorkingDirectory cwd(dir.path());
    RayFile scene;
    ASSERT_EQ(loadFile(scene, "scenes/main.ray").messages, "");
    std::ostringstream written;
    written << scene;

    for (const char* saved : {"scenes/copy.ray", "elsewhere/copy.ray", "copy.ray"}) {
        SCOPED_TRACE(saved);
        std::ofstream(saved) << written.str();
        RayFile again;
        const Loaded result = loadFile(again, saved);
        EXPECT_EQ(result.messages, "") << written.str();
        EXPECT_FALSE(result.failed);
        EXPECT_NEAR(castRay(again, Point3(-3, 0, 10), Vector3(0, 0, -1)), 9.0, 1e-9);
        EXPECT_NEAR(castRay(again, Point3(3, 0, 10), Vector3(0, 0, -1)), 9.0, 1e-9);
    }
}

// An included file is read once for the whole scene and shared by every
// include of it, under any name and from any file. 31 files, each including
// the next twice, would otherwise be read 2^31 times over.
TEST(IncludeTest, ChainedIncludesReadEachFileOnce) {
    TempDir dir;
    constexpr int kFiles = 31;
    for (int i = 0; i < kFiles; ++i) {
        std::string text = "#version QRBKX417FALL2002\n";
        if (i + 1 < kFiles) {
            const std::string next = "f" + std::to_string(i + 1) + ".ray";
            text += "#rayfile_include -n a -f " + next + " --\n#rayfile_include -n b -f " + next + " --\n";
        } else {
            text += std::string(kBlue) + "#sphere -m blue -- 0 0 0 1\n";
        }
        dir.write("f" + std::to_string(i) + ".ray", text + "#rayfile_end\n");
    }
    RayFile scene;
    const Loaded result = loadFile(scene, dir.file("f0.ray"));
    EXPECT_EQ(result.messages, "");
    EXPECT_FALSE(result.failed);

    const RayFile* level = &scene;
    for (int i = 1; i < kFiles; ++i) {
        SCOPED_TRACE(i);
        const RayFile* a = quietFind(*level, "a");
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(quietFind(*level, "b"), a);
        level = a;
    }
    EXPECT_EQ(level->root().children().size(), 1u);

    // Placing both includes at every level links and traces as before; the
    // link step's own limits keep that bounded.
    const std::string placing = "#version QRBKX417FALL2002\n#rayfile_include -n a -f f25.ray --\n"
                                "#rayfile_include -n b -f f25.ray --\n#rayfile_instance a\n#rayfile_instance b\n";
    RayFile placed;
    const Loaded second = loadFile(placed, dir.write("placing.ray", placing));
    EXPECT_EQ(second.messages, "");
    EXPECT_EQ(quietFind(placed, "a"), quietFind(placed, "b"));
}

// Files that include the next one twice and place both: the shared scene of
// each file is linked once from each depth and its placed nodes counted, not
// walked again for every instance. Ten levels place 1024 spheres; thirty
// would place a billion, which the link step refuses (as before, but at once).
TEST(IncludeTest, PlacedChainLinksEachSharedSceneOnce) {
    auto writeChain = [](const TempDir& dir, int files) {
        for (int i = 0; i < files; ++i) {
            std::string text = "#version QRBKX417FALL2002\n";
            if (i + 1 < files) {
                const std::string next = "g" + std::to_string(i + 1) + ".ray";
                text += "#rayfile_include -n a -f " + next + " --\n#rayfile_include -n b -f " + next +
                        " --\n#rayfile_instance a\n#rayfile_instance b\n";
            } else {
                text += std::string(kBlue) + "#sphere -m blue -- 0 0 0 1\n";
            }
            dir.write("g" + std::to_string(i) + ".ray", text + "#rayfile_end\n");
        }
        return dir.file("g0.ray");
    };
    {
        TempDir dir;
        RayFile scene;
        const Loaded result = loadFile(scene, writeChain(dir, 11));
        EXPECT_EQ(result.messages, "");
        EXPECT_NEAR(castRay(scene, Point3(0, 0, 5), Vector3(0, 0, -1)), 4.0, 1e-9);
    }
    {
        TempDir dir;
        RayFile scene;
        const Loaded result = loadFile(scene, writeChain(dir, 31));
        EXPECT_NE(result.messages.find("ERROR: Group: macro and ray-file instances place more than 1000000 nodes\n"),
                  std::string::npos)
            << result.messages;
        EXPECT_TRUE(result.failed);
        EXPECT_LT(castRay(scene, Point3(0, 0, 5), Vector3(0, 0, -1)), 0.0);
    }
}

// Many includes of one file: one scene, read and reported once, placed by
// every instance; the saved scene declares every name again.
TEST(IncludeTest, ManyIncludesOfOneFileShareOneScene) {
    TempDir dir;
    std::string part = "#version QRBKX417FALL2002\n" + std::string(kBlue) + "#sphere -m nothere -- 9 9 9 1\n";
    for (int i = 0; i < 50; ++i) part += "#sphere -m blue -- 0 0 0 1\n";
    dir.write("part.ray", part + "#rayfile_end\n");
    std::string text = "#version QRBKX417FALL2002\n";
    for (int i = 0; i < 200; ++i) text += "#rayfile_include -n p" + std::to_string(i) + " -f ./part.ray --\n";
    text += "#group_begin -- 1 0 0 -3  0 1 0 0  0 0 1 0  0 0 0 1 #rayfile_instance p0 #group_end\n"
            "#group_begin -- 1 0 0 3  0 1 0 0  0 0 1 0  0 0 0 1 #rayfile_instance p199 #group_end\n";

    RayFile scene;
    scene.setIncludedNodeBudget(100);  // 51 nodes read once fit; 200 times over would not
    const Loaded result = loadFile(scene, dir.write("main.ray", text));
    // The part's own link failure is reported once, when it is read; the
    // first instance fails again without a word (the link step stops there).
    EXPECT_EQ(result.messages, "ERROR: RayFile: couldn't find Material: nothere\n"
                               "ERROR: RayFile: couldn't make links\n");
    const RayFile* first = quietFind(scene, "p0");
    ASSERT_NE(first, nullptr);
    for (int i = 1; i < 200; ++i) EXPECT_EQ(quietFind(scene, ("p" + std::to_string(i)).c_str()), first) << i;
    EXPECT_EQ(first->root().children().size(), 51u);

    std::ostringstream written;
    written << scene;
    for (const char* name : {"p0", "p1", "p199"})
        EXPECT_NE(written.str().find(std::string("#rayfile_include -n ") + name + " -f " +
                                        std::filesystem::canonical(dir.file("part.ray")).string()),
                  std::string::npos)
            << name;
}

// The nodes read across all included files have a budget; the include in
// which it runs out is refused with one "ERROR: " line naming the file, and
// the including scenes stop reading. The outermost file does not count.
TEST(IncludeTest, NodeBudgetOfIncludedFilesRefusesTheInclude) {
    TempDir dir;
    auto spheres = [](int count) {
        std::string text = "#version QRBKX417FALL2002\n" + std::string(kBlue);
        for (int i = 0; i < count; ++i) text += "#sphere -m blue -- 0 0 0 1\n";
        return text + "#rayfile_end\n";
    };
    dir.write("forty.ray", spheres(40));
    dir.write("forty2.ray", spheres(40));
    dir.write("forty3.ray", spheres(40));
    dir.write("big.ray", spheres(150));
    dir.write("outer.ray", "#version QRBKX417FALL2002\n#rayfile_include -n big -f big.ray --\n#rayfile_end\n");
    const std::string head = "#version QRBKX417FALL2002\n";
    const std::string refusedBig = "ERROR: RayFile: included rayfiles hold more than 100 nodes; include refused: " +
                                   std::filesystem::canonical(dir.file("big.ray")).string() + "\n";
    const std::string refusedThird = "ERROR: RayFile: included rayfiles hold more than 100 nodes; include refused: " +
                                     std::filesystem::canonical(dir.file("forty3.ray")).string() + "\n";
    const std::string stops = "ERROR: RayFile: unknown stream error\n";
    struct Case {
        const char* what;
        std::string text;
        std::string messages;
        std::vector<std::string> kept;     // includes that stay
        std::vector<std::string> refused;  // includes taken out again
    };
    const Case cases[] = {
        {"one file over the budget", head + "#rayfile_include -n big -f big.ray --\n#sphere -m x -- 0 0 0 1\n",
         refusedBig + stops + stops, {}, {"big"}},
        {"three files that fit one by one",
         head + "#rayfile_include -n a -f forty.ray --\n#rayfile_include -n b -f forty2.ray --\n"
                "#rayfile_include -n c -f forty3.ray --\n",
         refusedThird + stops + stops, {"a", "b"}, {"c"}},
        {"one file read twice counts once",
         head + "#rayfile_include -n a -f forty.ray --\n#rayfile_include -n b -f forty.ray --\n"
                "#rayfile_include -n c -f forty2.ray --\n#rayfile_end\n",
         "", {"a", "b", "c"}, {}},
        {"nested", head + "#rayfile_include -n outer -f outer.ray --\n", refusedBig + stops + stops + stops, {},
         {"outer"}},
        {"the outermost file itself", spheres(150), "", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RayFile scene;
        scene.setIncludedNodeBudget(100);
        const Loaded result = loadFile(scene, dir.write("main.ray", c.text));
        EXPECT_EQ(result.messages, c.messages);
        EXPECT_EQ(result.failed, !c.refused.empty());
        for (const std::string& name : c.kept) EXPECT_NE(quietFind(scene, name.c_str()), nullptr) << name;
        for (const std::string& name : c.refused) EXPECT_EQ(quietFind(scene, name.c_str()), nullptr) << name;
    }
}

}  // namespace

// The bytes read across all included files have a budget too: the include
// in which it runs out (at its first block or further in) is refused with one
// "ERROR: " line naming the file, and the including scenes stop reading. A
// file read twice counts once; the outermost file does not count.
TEST(IncludeTest, ByteBudgetOfIncludedFilesRefusesTheInclude) {
    TempDir dir;
    auto spheres = [](int count) {
        std::string text = "#version QRBKX417FALL2002\n" + std::string(kBlue);
        for (int i = 0; i < count; ++i) text += "#sphere -m blue -- 0 0 0 1\n";
        return text + "#rayfile_end\n";
    };
    const std::string small = spheres(10);  // about 400 bytes
    ASSERT_LT(small.size(), 500u);
    dir.write("small.ray", small);
    dir.write("small2.ray", small);
    dir.write("small3.ray", small);
    dir.write("big.ray", spheres(60));     // about 1800 bytes: over the budget at once
    // About 110 000 bytes: past 100 000 inside the file, in the second block
    // read, which ends inside a sphere's line.
    dir.write("huge.ray", spheres(4000));
    const std::string head = "#version QRBKX417FALL2002\n";
    auto refused = [&](const char* name, std::int64_t budget) {
        return "ERROR: RayFile: included rayfiles hold more than " + std::to_string(budget) +
               " bytes; include refused: " + std::filesystem::canonical(dir.file(name)).string() + "\n";
    };
    const std::string stops = "ERROR: RayFile: unknown stream error\n";
    struct Case {
        const char* what;
        std::int64_t budget;
        std::string text;
        std::string messages;
        std::vector<std::string> kept;     // includes that stay
        std::vector<std::string> refused;  // includes taken out again
    };
    const Case cases[] = {
        {"one file over the budget", 1000, head + "#rayfile_include -n big -f big.ray --\n#sphere -m x -- 0 0 0 1\n",
         refused("big.ray", 1000) + stops, {}, {"big"}},
        {"over the budget inside the file", 100000, head + "#rayfile_include -n huge -f huge.ray --\n",
         refused("huge.ray", 100000) + "ERROR: Sphere: unknown stream error\n" + stops + stops, {}, {"huge"}},
        {"three files that fit one by one", 1000,
         head + "#rayfile_include -n a -f small.ray --\n#rayfile_include -n b -f small2.ray --\n"
                "#rayfile_include -n c -f small3.ray --\n",
         refused("small3.ray", 1000) + stops, {"a", "b"}, {"c"}},
        {"one file read twice counts once", 1000,
         head + "#rayfile_include -n a -f small.ray --\n#rayfile_include -n b -f small.ray --\n"
                "#rayfile_include -n c -f small2.ray --\n#rayfile_end\n",
         "", {"a", "b", "c"}, {}},
        {"the outermost file itself", 1000, spheres(60), "", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RayFile scene;
        scene.setIncludedByteBudget(c.budget);
        const Loaded result = loadFile(scene, dir.write("main.ray", c.text));
        EXPECT_EQ(result.messages, c.messages);
        EXPECT_EQ(result.failed, !c.refused.empty());
        for (const std::string& name : c.kept) EXPECT_NE(quietFind(scene, name.c_str()), nullptr) << name;
        for (const std::string& name : c.refused) EXPECT_EQ(quietFind(scene, name.c_str()), nullptr) << name;
    }
}
