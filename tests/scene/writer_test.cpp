// Writing scenes back as ray files: the layout of an empty scene, version
// 2005 groups written as matrices, included scenes declared again, and round
// trips (read, write, read the written text, write again: the same text).
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "math/matrix.h"
#include "model/intersection.h"
#include "scene/group.h"
#include "scene/ray_file.h"
#include "support/capture.h"
#include "support/temp_dir.h"
#include "scene_reading.h"

namespace {

// The exact text of a scene with nothing in it, used both as expected output and as input to read
// back, so it has to keep the writer's layout to the last space, such as the one after #camera. A
// section without entries still leaves its blank line: the last four blank lines stand for the
// empty lights, materials, macros and included scenes.
const std::string kEmptySceneText =
    "#version QRBKX417FALL2002\n"
    "\n"
    "#background 0 0 0\n"
    "#camera \n"
    "   0 0 0\n"
    "   0 0 0\n"
    "   0 0 0\n"
    "   0\n"
    "\n"
    "#ambient 0 0 0\n"
    "\n"
    "\n"   // after the lights
    "\n"   // after the materials
    "\n"   // after the macros
    "\n"   // after the included scenes
    "#rayfile_end\n";

// No reader takes part here: the scene has its constructor's values, so a failure points at those
// defaults or at the writer. The whole text is compared, and one blank line more or less fails.
TEST(SceneWriterTest, EmptyScene) {
    const RayFile scene;
    EXPECT_EQ(writeScene(scene), kEmptySceneText);
}

// The messages about the zero vectors do not count as a failed read, so the check is on the failed
// flag and not on empty messages as in most tests below.
TEST(SceneWriterTest, EmptySceneReadBackWritesTheSame) {
    TempDir dir;
    CaptureStderr quiet;  // the all-zero camera reports its zero vectors
    const SceneRead read = readSceneText(dir, kEmptySceneText);
    EXPECT_FALSE(read.failed);
    EXPECT_EQ(writeScene(*read.scene), kEmptySceneText);
}

// Either form of the camera is written back as it was given.
TEST(SceneWriterTest, TheCameraKeepsItsForm) {
    // Both strings are input and search text at once, so they are laid out as the writer prints
    // them. They look the same way from 0 1 6: the first names the point 0 1 2, and 0 1 2 minus 0
    // 1 6 is 0 0 -4, along the second's 0 0 -1. The up vector 0 3 0 has length 3 and must come
    // back as 0 3 0, not scaled to 0 1 0.
    const std::string lookAt = "#camera -l --\n   0 1 6\n   0 1 2\n   0 3 0\n   50\n";
    const std::string halfHeight = "#camera \n   0 1 6\n   0 0 -1\n   0 1 0\n   25\n";
    for (const std::string& camera : {lookAt, halfHeight}) {
        TempDir dir;
        const SceneRead read = readSceneText(dir, "#version QRBKX417FALL2002\n" + camera + "#rayfile_end\n");
        EXPECT_EQ(read.messages, "");
        const std::string written = writeScene(*read.scene);
        // The newline in front ties the camera to the start of a line; the text behind it demands
        // one blank line and then #ambient, so nothing else may be written between the two.
        EXPECT_NE(written.find("\n" + camera + "\n#ambient"), std::string::npos) << written;
        const SceneRead again = readSceneText(dir, written, "again.ray");
        EXPECT_EQ(writeScene(*again.scene), written);
    }
}

// The input gives the directives in nearly the reverse of the written order, and material b before
// a. The writer has to sort both out: sections in their fixed order, materials by name. Each
// light, material or macro ends with a blank line of its own, and the section adds one more.
TEST(SceneWriterTest, SectionsComeInTheirOrder) {
    TempDir dir;
    const SceneRead read = readSceneText(dir,
                                         "#version QRBKX417FALL2002\n"
                                         "#sphere -m b -- 0 0 0 1\n"
                                         "#macro_begin -n m -- #macro_end\n"
                                         "#material -n b -- 0 0 0 0 0 1 0 0 0 0 0 0 0 0 1\n"
                                         "#material -n a -- 0 0 0 1 0 0 0 0 0 0 0 0 0 0 1\n"
                                         "#light_point -- 1 1 1  0 5 5  1 0 0\n"
                                         "#ambient 0.5 0.5 0.5\n"
                                         "#camera 0 0 5  0 0 -1  0 1 0  30\n"
                                         "#background 0.25 0 1\n"
                                         "#rayfile_end\n");
    // The sphere names material b two directives before b is declared. That has to be accepted
    // without a message, or the reordering below would be tested on a scene that was not fully
    // linked.
    ASSERT_EQ(read.messages, "");
    EXPECT_EQ(writeScene(*read.scene),
              "#version QRBKX417FALL2002\n\n"
              "#background 0.25 0 1\n"
              "#camera \n   0 0 5\n   0 0 -1\n   0 1 0\n   30\n\n"
              "#ambient 0.5 0.5 0.5\n\n"
              "#light_point --\n  1 1 1\n  0 5 5\n  1 0 0\n\n"
              "\n"
              "#material -n a --\n  0 0 0\n  1 0 0\n  0 0 0\n  0 0 0\n  0 0 1\n\n"
              "#material -n b --\n  0 0 0\n  0 0 1\n  0 0 0\n  0 0 0\n  0 0 1\n\n"
              "\n"
              "#macro_begin -n m --\n\n#macro_end\n\n"
              "\n"
              "\n"
              "#sphere -m b --\n  0 0 0\n  1\n\n"
              "#rayfile_end\n");
}

// The three transforms of the group become one matrix, and the file drops to version 2002. The
// test follows that matrix through text, reader and ray, since equal text alone would not show
// that the group still acts the same.
TEST(SceneWriterTest, Version2005GroupsAreWrittenAsMatricesAndReadBackTheSame) {
    TempDir dir;
    const SceneRead read = readSceneText(dir,
                                         "#version QRBKX417FALL2005\n#camera 0 0 5 0 0 -1 0 1 0 30\n" +
                                             redMaterial() + "#group_begin -n turned -- #translate 1 2 3 #rotate 30 0 1 0 #scale 2 1 1\n"
                                             "#sphere -m red -- 0 0 0 1\n"
                                             "#group_end\n");
    ASSERT_EQ(read.messages, "");
    const std::string written = writeScene(*read.scene);
    // Searching backwards from position 0 can match at the very start only, so this asks whether
    // the text begins with the version line.
    EXPECT_EQ(written.rfind("#version QRBKX417FALL2002\n", 0), 0u);
    // The matrix is translate times rotate times scale, so the sphere is scaled first. The x
    // column is the rotated axis times 2: 2 cos 30 = 1.73205 and -2 sin 30 = -1. The z column
    // keeps sin 30 = 0.5 and cos 30 = 0.866025, and the last column is the translation 1 2 3.
    EXPECT_NE(written.find("#group_begin -n turned --\n"
                           "1.73205 0 0.5 1 \n"
                           "0 1 0 2 \n"
                           "-1 0 0.866025 3 \n"
                           "0 0 0 1 \n\n"),
              std::string::npos)
        << written;
    EXPECT_EQ(written.find("#translate"), std::string::npos);

    const SceneRead back = readSceneText(dir, written, "written.ray");
    ASSERT_EQ(back.messages, "");
    EXPECT_EQ(std::string(back.scene->version()), "QRBKX417FALL2002");
    // The cast gives null if the first child is not a group, which the two assertions below catch
    // before either pointer is used.
    const auto* before = dynamic_cast<const Group*>(read.scene->root().children().at(0).get());
    const auto* after = dynamic_cast<const Group*>(back.scene->root().children().at(0).get());
    ASSERT_NE(before, nullptr);
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(std::string(after->name()), "turned");
    ASSERT_EQ(after->children().size(), 1u);
    // The text holds six significant digits, so cos 30 = 0.8660254 comes back as 0.866025. The
    // entries therefore agree within a tolerance and not exactly.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(after->transform()(r, c), before->transform()(r, c), 1e-5);

    // The same ray hits both trees in the same place.
    Intersection a, b;
    // The ray runs down the line x = 1, y = 2, through the sphere's centre, which the translation
    // moves to 1 2 3. A hit through the middle changes little with the rounded matrix. Each tree
    // gets its own record, because intersect writes its results into the one it is given.
    a.ray = Ray(Point3(1, 2, 10), Vector3(0, 0, -1));
    b.ray = a.ray;
    const double ta = read.scene->root().intersect(a);
    const double tb = back.scene->root().intersect(b);
    EXPECT_GT(ta, 0);
    EXPECT_NEAR(ta, tb, 1e-4);
    EXPECT_EQ(writeScene(*back.scene), written);
}

// A scene that uses every kind of top-level directive and node the reader
// knows, including an included file in a subdirectory.
const std::string kRichScene =
    "#version QRBKX417FALL2005\n"
    "#background 0.1 0.2 0.3\n"
    "#ambient 0.05 0.05 0.05\n"
    "#camera 0 1 8  0 -0.1 -1  0 1 0  25\n"
    "#light_point -n lamp -- 1 1 1  0 5 5  1 0.1 0.01\n"
    "#light_dir -- 0.5 0.5 0.5  -1 -1 -1\n"
    "#light_spot -- 1 0.8 0.6  0 6 0  0 -1 0  1 0 0  30 2\n"
    "#material -n red -- 0.2 0 0  0.8 0 0  0.5 0.5 0.5  0 0 0  0.5 0 1\n"
    "#material -n glass -- 0 0 0  0.1 0.1 0.1  1 1 1  0 0 0  0.9 0.8 1.5\n"
    "#macro_begin -n pair --\n"
    "  #sphere -m red -- -1 0 0 0.5\n"
    "  #group_begin -- #translate 1 0 0 #scale 0.5 0.5 0.5\n"
    "    #sphere -m glass -n inner -t -u 0.25 -- 0 0 0 1\n"
    "  #group_end\n"
    "#macro_end\n"
    "#rayfile_include -n wheel -f parts/wheel.ray --\n"
    "#group_begin -n top -- #rotate 33 0.2 1 0.1 #translate 0.1 0.2 -0.3\n"
    "  #macro_instance pair\n"
    "  #group_begin -- #scale 1 2 3\n"
    "    #rayfile_instance wheel\n"
    "  #group_end\n"
    "#group_end\n"
    "#sphere -m glass -- 0 -101 0 100\n"
    "#rayfile_end\n";

// The material rubber is declared here and nowhere in the including scene, so the sphere has to
// find it within its own file. The version also differs from the 2005 of the scene that includes
// it.
const std::string kWheel =
    "#version QRBKX417FALL2002\n"
    "#material -n rubber -- 0 0 0  0.1 0.1 0.1  0 0 0  0 0 0  0.1 0 1\n"
    "#sphere -m rubber -- 0 0 0 0.3\n"
    "#rayfile_end\n";

// The first text is not compared with the source, whose transforms and layout the writer replaces.
// What must hold is that the written text reproduces itself once it is read and written again.
TEST(SceneWriterTest, RoundTripOfARichSceneIsStable) {
    TempDir dir;
    std::filesystem::create_directories(dir.file("parts"));
    std::filesystem::create_directories(dir.file("saved"));
    dir.write("parts/wheel.ray", kWheel);
    const SceneRead first = readSceneText(dir, kRichScene);
    ASSERT_EQ(first.messages, "");
    const std::string written = writeScene(*first.scene);

    // The included scene is declared again by the path it was opened from.
    EXPECT_NE(written.find("#rayfile_include -n wheel -f " +
                               std::filesystem::canonical(dir.file("parts/wheel.ray")).string() + " --\n"),
              std::string::npos)
        << written;

    // Saved elsewhere, the file loads again with the same content.
    const SceneRead second = readSceneText(dir, written, "saved/scene.ray");
    // The directory saved has no parts/wheel.ray under it, so a relative path copied from the
    // source would not be found from there. Silence here shows that the written path works from
    // another directory.
    ASSERT_EQ(second.messages, "");
    EXPECT_FALSE(second.failed);
    EXPECT_EQ(writeScene(*second.scene), written);
    // The assertion guards the pointer used on the next line. The one child is the wheel's sphere;
    // its material is not counted among the children.
    ASSERT_NE(second.scene->findRayFile("wheel"), nullptr);
    EXPECT_EQ(second.scene->findRayFile("wheel")->root().children().size(), 1u);
}

// Here the scene itself is opened by a bare file name, so the include's path has no absolute part
// to build on except the working directory.
TEST(SceneWriterTest, IncludesOfASceneLoadedByARelativePathAreWrittenAbsolute) {
    TempDir dir;
    std::filesystem::create_directories(dir.file("parts"));
    dir.write("parts/wheel.ray", kWheel);
    dir.write("main.ray", "#version QRBKX417FALL2002\n#camera 0 0 5 0 0 -1 0 1 0 30\n#rayfile_include -n wheel -f parts/wheel.ray --\n"
                          "#rayfile_instance wheel\n#rayfile_end\n");
    // The working directory belongs to the whole process. It is put back before the checks, and
    // before the temporary directory goes away, so that later tests do not start in a removed
    // directory.
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    const SceneRead first = readSceneFile("main.ray");
    const std::string written = writeScene(*first.scene);
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is read below.
    std::ofstream("saved.ray") << written;
    const SceneRead second = readSceneFile("saved.ray");
    std::filesystem::current_path(previous);

    EXPECT_EQ(first.messages + second.messages, "");
    const std::string absolute = std::filesystem::canonical(dir.file("parts/wheel.ray")).string();
    EXPECT_NE(written.find("#rayfile_include -n wheel -f " + absolute + " --\n"), std::string::npos) << written;
    EXPECT_EQ(writeScene(*second.scene), written);
}

// Each row checks what stands directly behind the camera. With two lenses the later one is
// written, and a first number of 0 is kept while -1 is refused. The messages of the first read are
// not checked, as one row holds that refused lens; the written text must read back silently.
TEST(SceneWriterTest, ALensAndPlanesAreWrittenBack) {
    const struct {
        const char* lens;
        const char* written;  // what follows the camera
    } cases[] = {
        {"", "#ambient"},
        {"#lens -- 0.25 8\n", "#lens -- 0.25 8\n#ambient"},
        {"#lens -- 0 3\n", "#lens -- 0 3\n#ambient"},
        {"#lens -- -1 3\n", "#ambient"},  // refused: the pinhole stays
        {"#lens -- 0.5 2\n#lens -- 0.1 4\n", "#lens -- 0.1 4\n#ambient"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lens);
        TempDir dir;
        const SceneRead first = readSceneText(dir, "#version QRBKX417FALL2002\n#camera 0 0 5  0 0 -1  0 1 0  30\n" +
                                                       std::string(c.lens) + redMaterial() +
                                                       "#plane -m red -t -- 0 -1 0  0 2 0\n");
        const std::string written = writeScene(*first.scene);
        const std::string camera = "#camera \n   0 0 5\n   0 0 -1\n   0 1 0\n   30\n\n";
        const std::size_t at = written.find(camera);
        ASSERT_NE(at, std::string::npos) << written;
        // Compares just as many characters as the row expects, starting right behind the camera's
        // blank line. For a row that expects #ambient this also proves that no lens line was
        // written.
        EXPECT_EQ(written.compare(at + camera.size(), std::strlen(c.written), c.written), 0) << written;
        EXPECT_NE(written.find("#plane -m red -t --\n  0 -1 0\n  0 2 0\n"), std::string::npos) << written;
        const SceneRead second = readSceneText(dir, written, "again.ray");
        EXPECT_EQ(second.messages, "");
        EXPECT_EQ(writeScene(*second.scene), written);
        // Clearing (before Open and Reload) drops the lens with the camera.
        first.scene->clear();
        EXPECT_EQ(writeScene(*first.scene).find("#lens"), std::string::npos);
    }
}

// Runs over each .ray file below the scenes directory, included parts as well as whole scenes. The
// written text is read from a fresh temporary directory, so a file with includes passes only if
// their paths still lead back to the originals.
TEST(SceneWriterTest, ExampleScenesRoundTrip) {
    const std::filesystem::path scenes = std::filesystem::path(QV_SOURCE_DIR) / "scenes";
    if (!std::filesystem::is_directory(scenes)) GTEST_SKIP() << "no example scenes";
    int count = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(scenes)) {
        if (entry.path().extension() != ".ray") continue;
        SCOPED_TRACE(entry.path().string());
        ++count;
        const SceneRead first = readSceneFile(entry.path().string());
        // Warnings are allowed in an example; only a message with the ERROR prefix fails it.
        EXPECT_EQ(first.messages.find("ERROR: "), std::string::npos) << first.messages;
        const std::string written = writeScene(*first.scene);
        TempDir dir;
        const SceneRead second = readSceneText(dir, written);
        const std::string rewritten = writeScene(*second.scene);
        EXPECT_EQ(rewritten, written);
    }
    // Without this, a directory holding no .ray file would pass with nothing tested.
    EXPECT_GT(count, 0);
}

}  // namespace
