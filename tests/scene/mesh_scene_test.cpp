// Meshes in whole scenes: where -f is looked for (the scene's own directory,
// also inside included scenes), a bad mesh file costing nothing else of the
// scene, a saved scene finding its mesh from another directory, and meshes
// among the children of a group with a hierarchy.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "model/intersection.h"
#include "scene/bvh.h"
#include "scene/group.h"
#include "scene/ray_file.h"
#include "scene/scene_reading.h"
#include "shapes/mesh.h"
#include "shapes/mesh_files.h"
#include "shapes/obj_reader.h"
#include "support/temp_dir.h"

namespace {

// A unit square at z = 0 and a triangle at z = -1 below it.
const char* const kSquareObj = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3 4\n";

// Sends a ray straight down from z = 5 above (x, y) through the scene's root group and returns
// what the root reports. The direction has length 1, so a hit's value is the distance travelled: 5
// for a surface at z = 0, 4 for the top of a unit sphere centred at z = 0. A negative value means
// that nothing was hit.
double castDown(const RayFile& scene, double x, double y) {
    Intersection rec;
    rec.ray = Ray(Point3(x, y, 5), Vector3(0, 0, -1));
    return scene.root().intersect(rec);
}

// The cast gives null when that child is some other node, so a test asserts on the result before
// using it where the kind of node is in question. An index past the last child throws from at().
// The pointer belongs to the scene and must not outlive it.
const Mesh* meshChild(const RayFile& scene, std::size_t index) {
    return dynamic_cast<const Mesh*>(scene.root().children().at(index).get());
}

// The scene lies in scenes/ and names parts/square.obj, while the file exists only as
// scenes/parts/square.obj. Looking from the temporary directory itself, or from the working
// directory, would not find it.
TEST(MeshScene, TheFileIsLookedForInTheSceneDirectory) {
    TempDir dir;
    std::filesystem::create_directories(dir.file("scenes/parts"));
    dir.write("scenes/parts/square.obj", kSquareObj);
    const SceneRead read = readSceneText(
        dir, "#version QRBKX417FALL2002\n" + redMaterial() + "#mesh -m red -f parts/square.obj --\n#rayfile_end\n",
        "scenes/main.ray");
    EXPECT_EQ(read.messages, "");
    EXPECT_FALSE(read.failed);
    // Stops the test here if the node is missing its mesh type; the lines below would otherwise
    // follow a null pointer.
    ASSERT_NE(meshChild(*read.scene, 0), nullptr);
    // The one face has four corners and is stored as two triangles.
    EXPECT_EQ(meshChild(*read.scene, 0)->triangles().triangleCount(), 2u);
    // The mesh keeps the joined path, not the text after -f.
    EXPECT_EQ(std::string(meshChild(*read.scene, 0)->path()), dir.file("scenes/parts/square.obj"));
    EXPECT_NEAR(castDown(*read.scene, 0.5, 0.5), 5, 1e-12);
}

// The mesh file exists only in inc/, beside the scene that names it. If the including scene's
// directory were used, the lookup would go to square.obj one level up and leave an error message.
TEST(MeshScene, AnIncludedSceneLooksInItsOwnDirectory) {
    TempDir dir;
    std::filesystem::create_directories(dir.file("inc"));
    dir.write("inc/square.obj", kSquareObj);
    dir.write("inc/part.ray", "#version QRBKX417FALL2002\n" + redMaterial() + "#mesh -m red -f square.obj --\n");
    const SceneRead read = readSceneText(dir,
                                         "#version QRBKX417FALL2002\n#rayfile_include -n part -f inc/part.ray --\n"
                                         "#rayfile_instance part\n#rayfile_end\n");
    EXPECT_EQ(read.messages, "");
    // The mesh is reached through the instance of the included scene, so a distance of 5 shows
    // both that the file was found and that the instance leads to it.
    EXPECT_NEAR(castDown(*read.scene, 0.5, 0.5), 5, 1e-12);
}

// Two kinds of failure are mixed with good shapes: a file that opens but has a bad face, and a
// file that does not exist. The second sits inside a group, so the group's reading has to go on
// after it as well.
TEST(MeshScene, ABadMeshLeavesTheRestOfTheScene) {
    TempDir dir;
    dir.write("broken.obj", "v 0 0 0\nv 1 0 0\nf 1 2 3\n");
    const SceneRead read = readSceneText(dir,
                                         "#version QRBKX417FALL2005\n" + redMaterial() +
                                             "#sphere -m red -- -3 0 0 1\n"
                                             "#mesh -m red -f broken.obj --\n"
                                             "#group_begin -- #translate 3 0 0\n"
                                             "  #mesh -m red -n lost -f missing.obj --\n"
                                             "  #sphere -m red -- 0 0 0 1\n"
                                             "#group_end\n"
                                             "#sphere -m red -- 0 3 0 1\n"
                                             "#rayfile_end\n");
    // The messages come in reading order, and the one for the bad face carries the file's own line
    // number.
    EXPECT_EQ(read.messages, "ERROR: Mesh: " + dir.path() + "/broken.obj:3: vertex index 3 out of range (2 in the file)\n" +
                                 "ERROR: Mesh: couldn't open mesh file " + dir.path() + "/missing.obj\n");
    // A mesh that cannot be loaded is reported but does not put the scene's stream into the failed
    // state; that is why the directives after it are still read.
    EXPECT_FALSE(read.failed);
    // Sphere, broken mesh, group, sphere: the broken mesh keeps its place as a child without
    // triangles, so the indexes of the later children do not shift.
    ASSERT_EQ(read.scene->root().children().size(), 4u);
    EXPECT_TRUE(meshChild(*read.scene, 1)->triangles().empty());
    EXPECT_NEAR(castDown(*read.scene, -3, 0), 4, 1e-12);
    // This sphere follows the missing mesh inside the translated group. Its top is at z = 1, so
    // the ray from z = 5 travels 4.
    EXPECT_NEAR(castDown(*read.scene, 3, 0), 4, 1e-12);
    EXPECT_NEAR(castDown(*read.scene, 0, 3), 4, 1e-12);
    // Above the origin there is only the empty mesh. The spheres have radius 1 and their centres
    // are 3 away, so the ray must miss, and an empty mesh must answer with a miss rather than a
    // distance.
    EXPECT_LT(castDown(*read.scene, 0, 0), 0);
}

// A scene is read by a relative path, written out, saved in a different directory and read again.
// A mesh path kept as models/square.obj would then be looked for under elsewhere/ and not be
// found.
TEST(MeshScene, ASavedSceneFindsItsMeshFromAnotherDirectory) {
    TempDir dir;
    std::filesystem::create_directories(dir.file("models"));
    std::filesystem::create_directories(dir.file("elsewhere"));
    dir.write("models/square.obj", kSquareObj);
    dir.write("main.ray", "#version QRBKX417FALL2002\n#camera 0 0 5 0 0 -1 0 1 0 30\n" + redMaterial() +
                              "#mesh -m red -t -f models/square.obj --\n");
    // The working directory belongs to the whole process. It is put back before the first
    // expectation, so that a failing check cannot leave later tests in a directory that is about
    // to go away.
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    const SceneRead first = readSceneFile("main.ray");
    const std::string written = writeScene(*first.scene);
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is read back below.
    std::ofstream("elsewhere/saved.ray") << written;
    const SceneRead second = readSceneFile("elsewhere/saved.ray");
    std::filesystem::current_path(previous);

    EXPECT_EQ(first.messages + second.messages, "");
    // canonical() also resolves symbolic links in the temporary directory's own path, so the
    // expected text is the real absolute path.
    const std::string absolute = std::filesystem::canonical(dir.file("models/square.obj")).string();
    EXPECT_NE(written.find("#mesh -m red -t -f " + absolute + " --\n"), std::string::npos) << written;
    // Writing the scene read back gives the same text again, so saving repeatedly does not alter
    // the mesh path or the -t flag.
    EXPECT_EQ(writeScene(*second.scene), written);
    EXPECT_NEAR(castDown(*second.scene, 0.5, 0.5), 5, 1e-12);
}

// Compares the hits found through the group hierarchy with those found by trying the children one
// by one. The scene has an outer group of 16 small groups and a second group of 14 textured
// meshes.
TEST(MeshScene, MeshesAmongManyChildrenGiveTheSameHitsWithAndWithoutTheGroupHierarchy) {
    TempDir dir;
    dir.write("square.obj", kSquareObj);
    std::string text = "#version QRBKX417FALL2005\n" + redMaterial() + "#group_begin --\n";
    // The small groups form a 4 by 4 grid, each 0.25 lower than the one before: k = 5 is moved to
    // (1, 1, -1.25). Every third one, from k = 0, holds a sphere and the others hold the square,
    // which makes 6 spheres and 10 meshes.
    for (int k = 0; k < 16; ++k) {
        text += "#group_begin -- #translate " + std::to_string(k % 4) + " " + std::to_string(k / 4) + " " +
                std::to_string(-0.25 * k) + "\n";
        text += k % 3 == 0 ? "#sphere -m red -- 0.5 0.5 0 0.3\n" : "#mesh -m red -f square.obj --\n";
        text += "#group_end\n";
    }
    text += "#group_end\n";
    // The texture has to lie beside the scene before the scene is read, since the material names
    // it by a bare file name.
    dir.write("checker.bmp", readFileBytes(QV_SOURCE_DIR "/scenes/textures/checker.bmp"));
    text += "#material -n checks -t checker.bmp -- 0.2 0.2 0.2  0.7 0.7 0.7  0 0 0  0 0 0  0.2 0 1\n";
    text += "#group_begin --\n";
    // All 14 meshes lie in the same place, so a ray that meets one meets them all at the same
    // distance.
    for (int k = 0; k < 14; ++k) text += "#mesh -m checks -f square.obj --\n";
    text += "#group_end\n#rayfile_end\n";
    const SceneRead read = readSceneText(dir, text);
    // The square has no texture coordinates: each textured mesh says so.
    std::string warnings;
    for (int k = 0; k < 14; ++k)
        warnings += "WARNING: material checks has a texture, but this shape gives no texture coordinates to map it by; "
                    "give its OBJ file texture coordinates (vt lines, and faces whose corners use them: v/vt)\n";
    EXPECT_EQ(read.messages, warnings);
    ASSERT_EQ(read.scene->root().children().size(), 2u);
    // The mesh writes the texture coordinate of every hit, so a textured
    // material without -t does not keep the group from its hierarchy.
    const auto* textured = dynamic_cast<const Group*>(read.scene->root().children().at(1).get());
    ASSERT_NE(textured, nullptr);
    // Without this check the comparison below could pass for the wrong reason: a group that had no
    // hierarchy would give equal results with the switch on and off.
    EXPECT_TRUE(textured->accelerated());
    const auto* outer = dynamic_cast<const Group*>(read.scene->root().children().at(0).get());
    ASSERT_NE(outer, nullptr);
    EXPECT_TRUE(outer->accelerated());
    // The samples start at -0.3 and end short of 4.3, so some rays pass outside the grid and
    // misses are compared too. The steps do not divide the unit cells evenly, which spreads the
    // rays over different parts of them.
    for (double x = -0.3; x < 4.3; x += 0.173) {
        for (double y = -0.3; y < 4.3; y += 0.191) {
            // The switch is global, not part of the scene. It is turned on again at the end of
            // each round, so the tests that follow find it on.
            setGroupAcceleration(true);
            const double fast = castDown(*read.scene, x, y);
            setGroupAcceleration(false);
            const double plain = castDown(*read.scene, x, y);
            setGroupAcceleration(true);
            // The two values must be exactly equal, without a tolerance: the hierarchy may only
            // change which children are tried, not the arithmetic of a hit.
            EXPECT_EQ(fast, plain) << x << " " << y;
        }
    }
}

}  // namespace

namespace {

// Reads the scene text (written as scene.ray in dir) into a scene with the
// given mesh budget.
SceneRead readWithMeshBudget(const TempDir& dir, const std::string& text, std::size_t budget) {
    // The budget is set through the callback because it has to be in force before the first #mesh
    // directive loads its file.
    return readSceneFile(dir.write("scene.ray", text), [&](RayFile& scene) { scene.setMeshBudget(budget); });
}

}  // namespace

// One good file is reached by four names: directly, through a path with .., through a symbolic
// link and through a hard link. The last two come from an included scene, so the store of loaded
// files has to be shared with the includes.
TEST(MeshScene, EveryFileIsReadOnceForTheSceneAndItsIncludes) {
    TempDir dir;
    std::filesystem::create_directories(dir.file("inc"));
    dir.write("square.obj", kSquareObj);
    // The first face is within range and only the second one fails, yet the mesh ends up with no
    // triangles at all: a file is taken whole or not at all.
    dir.write("broken.obj", "v 0 0 0\nf 1 1 1 1\nf 1 2 3\n");
    std::filesystem::create_symlink(dir.file("square.obj"), dir.file("inc/link.obj"));
    // A hard link cannot be resolved to another name, so comparing cleaned-up paths would count it
    // as a second file. It has to be recognised by the file itself.
    std::filesystem::create_hard_link(dir.file("square.obj"), dir.file("inc/hard.obj"));
    dir.write("inc/part.ray", "#version QRBKX417FALL2002\n" + redMaterial() +
                                  "#mesh -m red -f link.obj --\n#mesh -m red -f hard.obj --\n");
    const SceneRead read = readSceneText(dir,
                                         "#version QRBKX417FALL2002\n" + redMaterial() +
                                             "#mesh -m red -f square.obj --\n"
                                             "#mesh -m red -f ./inc/../square.obj --\n"
                                             "#mesh -m red -f broken.obj --\n"
                                             "#mesh -m red -f broken.obj --\n"
                                             "#rayfile_include -n part -f inc/part.ray --\n"
                                             "#rayfile_instance part\n#rayfile_end\n");
    // The broken file is read, and reported, once.
    EXPECT_EQ(read.messages, "ERROR: Mesh: " + dir.path() + "/broken.obj:3: vertex index 2 out of range (1 in the file)\n");
    const RayFile& scene = *read.scene;
    // Only the good file is listed as loaded, and only once.
    ASSERT_EQ(scene.meshFiles().loaded().size(), 1u);
    // Equal addresses show that the triangles are shared; equal contents would also be true of
    // copies.
    const MeshTriangles* shared = &meshChild(scene, 0)->triangles();
    EXPECT_EQ(&meshChild(scene, 1)->triangles(), shared);
    EXPECT_EQ(&scene.meshFiles().loaded()[0]->triangles(), shared);
    EXPECT_TRUE(meshChild(scene, 2)->triangles().empty());
    // Each mesh keeps the path it named, for the messages and for saving.
    EXPECT_EQ(std::string(meshChild(scene, 1)->path()), dir.path() + "/inc/../square.obj");
    EXPECT_NEAR(castDown(scene, 0.5, 0.5), 5, 1e-12);
}

// The limit covers the peak while a file is being read, which is more than what the mesh keeps
// afterwards. Both amounts are computed with the library's own estimates, so the expected messages
// follow if those change.
TEST(MeshScene, AMeshPastTheBudgetIsRefusedBeforeItIsStored) {
    TempDir dir;
    const std::string a = kSquareObj;
    // The extra vertex is used by no face; it makes b.obj a different file with a slightly larger
    // estimate.
    const std::string b = a + "v 2 2 2\n";
    dir.write("a.obj", a);
    dir.write("b.obj", b);
    // What a square keeps, and what reading each file holds at its peak.
    const std::size_t square = estimatedMeshBytes(4, 0, 0, 2, false, false);
    const std::size_t readingA = readingMeshBytes(a.size(), 4, 0, 0, 2, false, false);
    const std::size_t readingB = readingMeshBytes(b.size(), 5, 0, 0, 2, false, false);
    const std::string text = "#version QRBKX417FALL2002\n" + redMaterial() +
                             "#mesh -m red -f a.obj --\n#mesh -m red -f a.obj --\n#mesh -m red -f b.obj --\n";
    // Room to read one square: the second mesh of a.obj costs nothing more,
    // and what a.obj keeps leaves too little to read b.obj.
    const SceneRead read = readWithMeshBudget(dir, text, readingA);
    // After a.obj is stored, readingA - square bytes are left, and the message names the need, the
    // rest and the whole budget.
    EXPECT_EQ(read.messages, "ERROR: Mesh: " + dir.path() + "/b.obj: the mesh would take about " +
                                 std::to_string(readingB) + " bytes, more than the " +
                                 std::to_string(readingA - square) + " bytes left of the " + std::to_string(readingA) +
                                 " that all meshes of a scene may take\n");
    EXPECT_EQ(meshChild(*read.scene, 1)->triangles().triangleCount(), 2u);
    EXPECT_TRUE(meshChild(*read.scene, 2)->triangles().empty());
    // Only what the first square keeps is counted: the reading peak has been given back, and
    // neither the second use of a.obj nor the refused b.obj adds anything.
    EXPECT_EQ(read.scene->meshFiles().bytesHeld(), square);
    // With room for both, both are read.
    EXPECT_EQ(readWithMeshBudget(dir, text, square + readingB).messages, "");
    // A file larger than what is left is refused before its text is read.
    const SceneRead small = readWithMeshBudget(dir, text, a.size() - 1);
    // The budget is one byte less than the file's size, so the need given is the bare size and not
    // the full reading estimate. Only the first line is compared, because the other meshes may add
    // lines of their own. Were there no newline, npos + 1 would wrap to 0 and the comparison would
    // fail on an empty string.
    EXPECT_EQ(small.messages.substr(0, small.messages.find('\n') + 1),
              "ERROR: Mesh: " + dir.path() + "/a.obj: the mesh would take about " + std::to_string(a.size()) +
                  " bytes, more than the " + std::to_string(a.size() - 1) + " bytes left of the " +
                  std::to_string(a.size() - 1) + " that all meshes of a scene may take\n");
}
