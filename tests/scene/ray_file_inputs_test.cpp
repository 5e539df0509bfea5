// The files a read scene names as its inputs: its own, every included
// scene's at any depth, and the textures, bump maps and meshes it opened.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <utility>

#include "scene/scene_reading.h"

namespace {

// A set drops order and repeats, so the test does not depend on how often or in which order
// inputFiles() lists a path.
std::set<std::pair<std::string, std::string>> inputsOf(const RayFile& scene) {
    std::set<std::pair<std::string, std::string>> inputs;
    for (const RayFile::InputFile& input : scene.inputFiles()) inputs.insert({input.role, input.path});
    return inputs;
}

TEST(RayFileInputs, OwnFileIncludesAtAnyDepthAndLoadedImages) {
    TempDir dir;
    const std::string picture = readFileBytes(std::string(QV_SOURCE_DIR) + "/tests/model/fixtures/grey200_2x2.bmp");
    // Without the fixture's bytes the pictures below would be empty files, and the failure would
    // seem to come from the reader.
    ASSERT_FALSE(picture.empty());
    std::filesystem::create_directories(dir.file("parts/deep"));
    dir.write("wood.bmp", picture);
    dir.write("parts/bump.bmp", picture);
    dir.write("parts/deep/leaf.ray", "#version QRBKX417FALL2002\n#rayfile_end\n");
    dir.write("parts/deep/leaf.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    // The face names vertices that the file does not define: it can be opened but not read as a
    // mesh.
    dir.write("parts/broken.obj", "f 1 2 3\n");
    // Names in this file are relative to parts/, where it lies, so deep/leaf.obj must be listed as
    // parts/deep/leaf.obj. Nothing here writes missing.obj, so it must not be listed.
    dir.write("parts/mid.ray", "#version QRBKX417FALL2002\n#material -n rough -u bump.bmp -- " +
                                   std::string("0 0 0  1 1 1  0 0 0  0 0 0  0 0 1\n") +
                                   "#rayfile_include -n leaf -f deep/leaf.ray --\n"
                                   "#mesh -m rough -f deep/leaf.obj --\n#mesh -m rough -f broken.obj --\n"
                                   "#mesh -m rough -f missing.obj --\n#rayfile_end\n");
    // mid.ray is included twice under two names, so its own inputs are reached twice. No
    // #rayfile_instance is needed for them to count: the include alone reads the file. The
    // material "none" names a picture that does not exist.
    const SceneRead read = readSceneText(dir,
                                         "#version QRBKX417FALL2002\n"
                                         "#material -n wood -t wood.bmp -- 0 0 0  1 1 1  0 0 0  0 0 0  0 0 1\n"
                                         "#material -n none -t missing.bmp -- 0 0 0  1 1 1  0 0 0  0 0 0  0 0 1\n"
                                         "#rayfile_include -n mid -f parts/mid.ray --\n"
                                         "#rayfile_include -n again -f parts/mid.ray --\n"
                                         "#rayfile_end\n");
    const std::string root = dir.path();
    // A file that could not be opened is not an input; one that opened but
    // did not read is.
    EXPECT_EQ(inputsOf(*read.scene), (std::set<std::pair<std::string, std::string>>{
                                         {"scene", root + "/scene.ray"},
                                         {"texture", root + "/wood.bmp"},
                                         {"included scene", root + "/parts/mid.ray"},
                                         {"bump map", root + "/parts/bump.bmp"},
                                         {"included scene", root + "/parts/deep/leaf.ray"},
                                         {"mesh", root + "/parts/deep/leaf.obj"},
                                         {"mesh", root + "/parts/broken.obj"},
                                     }))
        << read.messages;
}

TEST(RayFileInputs, SceneReadFromAStreamHasNoFileOfItsOwn) {
    RayFile scene;
    std::istringstream in("#version QRBKX417FALL2002\n#rayfile_end\n");
    in >> scene;
    // setFileName was not called, so the scene has no path to report, not even an empty one.
    EXPECT_TRUE(scene.inputFiles().empty());
}

}  // namespace
