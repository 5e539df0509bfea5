// The scene reader: the version phase, the top-level directives with their
// prefix rules, the link step and its messages; path splitting; clearing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "image/image.h"
#include "model/camera.h"
#include "model/material.h"
#include "scene/group.h"
#include "lexer/paths.h"
#include "scene/ray_file.h"
#include "shapes/sphere.h"
#include "support/capture.h"
#include "support/run_qv.h"
#include "support/temp_dir.h"
#include "scene_reading.h"

namespace {

const std::string kV2002 = "#version QRBKX417FALL2002\n";
const std::string kV2005 = "#version QRBKX417FALL2005\n";
// The 16 numbers of a 4 by 4 matrix, which a group takes after its -- under the 2002 version.
// Under the 2005 version a group takes transform directives there instead, such as #translate.
const std::string kIdentity = "1 0 0 0  0 1 0 0  0 0 1 0  0 0 0 1\n";

// One bad scene with everything that can be seen of the outcome. The children count matters as
// much as the messages: it tells how far the reading got before it stopped.
struct MalformedCase {
    const char* label;
    std::string text;
    std::string messages;  // exactly what the reader writes
    bool failed;           // the stream's state afterwards
    std::size_t children;  // top-level nodes kept in the scene
};

// The messages are compared as whole strings, so a changed word, a changed order or an additional
// line fails. Several cases also show how one fault is reported by each level it passes through:
// the shape, the group, then the scene.
TEST(RayFileReadTest, MalformedFilesGiveTheirExactMessages) {
    // An unknown word stops the reading but keeps what came before: with the stray sphere between
    // two shapes, only the first is kept. A missing material is different, since it is noticed in
    // the link step after all the nodes have been read, so its shape still counts as a child.
    const std::vector<MalformedCase> cases = {
        {"no version", redMaterial() + "#sphere -m red -- 0 0 0 1\n",
         "ERROR: RayFile: no RayFile found on stream\n     : possibly missing #version directive?\n", true, 0},
        {"unknown version", "#version QRBKX417FALL2003\n#sphere -m red -- 0 0 0 1\n",
         "ERROR: RayFile: unrecognized file type\n", true, 0},
        {"version as last token", "#version", "ERROR: RayFile: unrecognized file type\n", true, 0},
        {"unrecognized symbol", kV2002 + redMaterial() + "#sphere -m red -- 0 0 0 1\nsphere\n#sphere -m red -- 0 0 0 1\n",
         "ERROR: RayFile: unrecognized symbol: sphere\n", true, 1},
        {"unrecognized directive", kV2002 + "#spheer -m red -- 0 0 0 1\n",
         "ERROR: RayFile: unrecognized directive: #spheer\n", true, 0},
        {"include keyword with a letter more", kV2002 + "#rayfile_includes -n a -f b.ray --\n",
         "ERROR: RayFile: unrecognized directive: #rayfile_includes\n", true, 0},
        {"missing material", kV2002 + redMaterial() + "#sphere -m blue -- 0 0 0 1\n#rayfile_end\n",
         "ERROR: RayFile: couldn't find Material: blue\nERROR: RayFile: couldn't make links\n", true, 1},
        {"missing group end, 2002: end of input among the children",
         kV2002 + redMaterial() + "#group_begin -- " + kIdentity + "#sphere -m red -- 0 0 0 1\n",
         "ERROR: Group: unrecognized symbol: \n", true, 1},
        {"missing group end, 2005: end of input after the flags", kV2005 + "#group_begin --\n",
         "ERROR: Group: unrecognized transform: \nERROR: Group: missing #group_end\n"
         "ERROR: Group: unknown stream failure\nERROR: RayFile: unknown stream error\n",
         true, 1},
        {"directive inside a group that belongs to the top level",
         kV2002 + "#group_begin -- " + kIdentity + "#light_point -- 1 1 1 0 5 5 1 0 0\n#group_end\n#rayfile_end\n",
         "ERROR: Group: unrecognized directive: #light_point\nERROR: RayFile: unknown stream error\n", true, 1},
        {"a directive failing before the end of the input",
         kV2002 + redMaterial() + "#sphere -m red 5 -- 0 0 0 1\n#rayfile_end\n",
         "ERROR: unexpected symbol: 5\nERROR: Sphere: flag parsing failed!\nERROR: RayFile: unknown stream error\n",
         true, 1},
    };
    for (const MalformedCase& c : cases) {
        // Adds the label to any failure below, since the loop runs the same checks for each case.
        SCOPED_TRACE(c.label);
        TempDir dir;
        const SceneRead read = readSceneText(dir, c.text);
        EXPECT_EQ(read.messages, c.messages);
        EXPECT_EQ(read.failed, c.failed);
        EXPECT_EQ(read.scene->root().children().size(), c.children);
    }
}

// Directives are recognised by their opening letters, so a keyword may lack its end, as in
// #backgroun, or have letters too many, as in #spheres. This does not hold for all of them:
// #rayfile_includes is refused in the table of malformed files.
TEST(RayFileReadTest, ShortenedKeywordsAreTheFullDirectives) {
    TempDir dir;
    const SceneRead read = readSceneText(
        dir, kV2002 +
                 "#backgroun 0.25 0.5 0.75\n"
                 "#ambien 0.1 0.2 0.3\n"
                 "#camer 0 0 5  0 0 -1  0 1 0  30\n"
                 "#materia -n red -- 0.2 0 0  0.8 0 0  0.5 0.5 0.5  0 0 0  0.5 0 1\n"
                 "#light_poin -- 1 1 1  0 5 5  1 0 0\n"
                 "#light_di -- 1 1 1  0 0 -1\n"
                 "#spheres -m red -- 0 0 0 1\n"
                 "#rayfile_end\n");
    EXPECT_EQ(read.messages, "");
    EXPECT_FALSE(read.failed);
    const RayFile& scene = *read.scene;
    EXPECT_EQ(scene.background(), Color3(0.25, 0.5, 0.75));
    EXPECT_EQ(scene.ambient(), Color3(0.1, 0.2, 0.3));
    EXPECT_EQ(scene.camera().position(), Point3(0, 0, 5));
    EXPECT_EQ(scene.camera().halfHeightAngle(), 30.0);
    // Both short forms gave a light: #light_poin the point light and #light_di the directional
    // one.
    EXPECT_EQ(scene.lights().size(), 2u);
    ASSERT_NE(scene.findMaterial("red"), nullptr);
    ASSERT_EQ(scene.root().children().size(), 1u);
    // A letter too many must still give a real sphere, not just some child node.
    EXPECT_NE(dynamic_cast<const Sphere*>(scene.root().children()[0].get()), nullptr);
    EXPECT_EQ(std::string(scene.version()), "QRBKX417FALL2002");
}

// The sphere before the version line and the one after #rayfile_end both have to be skipped.
// Reading the last one would leave a link error for the material named nothing, and reading either
// would raise the child count above 1. The letters after the year do not spoil the version.
TEST(RayFileReadTest, TextOutsideTheDirectivesIsIgnored) {
    TempDir dir;
    const SceneRead read = readSceneText(dir,
                                         "some words #sphere -m red -- 0 0 0 1\n"
                                         "#version QRBKX417FALL2005junk\n" +
                                             redMaterial() +
                                             "#sphere -m red -- 0 0 0 1\n"
                                             "#rayfile_end\n"
                                             "garbage #sphere -m nothing -- 0 0 0 1 }\n");
    EXPECT_EQ(read.messages, "");
    EXPECT_FALSE(read.failed);
    // The version is stored without the trailing junk.
    EXPECT_EQ(std::string(read.scene->version()), "QRBKX417FALL2005");
    EXPECT_EQ(read.scene->root().children().size(), 1u);
}

// Reaching the end of the input has to run the same link step as #rayfile_end. The sphere's
// material stays unresolved until then.
TEST(RayFileReadTest, EndOfInputWithoutRayfileEndLinksNormally) {
    TempDir dir;
    // The shape names a material that is defined only after it.
    const SceneRead read = readSceneText(dir, kV2002 + "#sphere -m red -- 0 0 0 1\n" + redMaterial());
    EXPECT_EQ(read.messages, "");
    ASSERT_EQ(read.scene->root().children().size(), 1u);
    const auto* sphere = dynamic_cast<const Sphere*>(read.scene->root().children()[0].get());
    ASSERT_NE(sphere, nullptr);
    // The pointers are compared, so the sphere must refer to the very material that a lookup by
    // name returns.
    EXPECT_EQ(sphere->material(), read.scene->findMaterial("red"));
}

// The sphere stands between the two definitions, when only the first one exists. It still gets the
// second, because names are resolved after the whole scene has been read.
TEST(RayFileReadTest, TheLaterOfTwoSameNamedMaterialsWins) {
    TempDir dir;
    const SceneRead read =
        readSceneText(dir, kV2002 + redMaterial("paint") + "#sphere -m paint -- 0 0 0 1\n" +
                               "#material -n paint -- 0 0 0  0 0.9 0  0 0 0  0 0 0  0 0 1\n#rayfile_end\n");
    EXPECT_EQ(read.messages, "");
    const auto* sphere = dynamic_cast<const Sphere*>(read.scene->root().children()[0].get());
    ASSERT_NE(sphere, nullptr);
    ASSERT_NE(sphere->material(), nullptr);
    // Green comes from the second definition; the first is the red one under the name paint.
    EXPECT_EQ(sphere->material()->diffuse(), Color3(0, 0.9, 0));
}

// A failed lookup does two things: it returns null and writes a line that names the kind and the
// name. Callers that only want to test for existence therefore produce output.
TEST(RayFileReadTest, LookupsNameWhatIsMissing) {
    RayFile scene;
    // The capture must exist before the first lookup, or that lookup's line would go to the real
    // error stream.
    CaptureStderr capture;
    EXPECT_EQ(scene.findMaterial("m"), nullptr);
    EXPECT_EQ(scene.findMacro("k"), nullptr);
    EXPECT_EQ(scene.findRayFile("f"), nullptr);
    EXPECT_EQ(capture.text(),
              "ERROR: RayFile: couldn't find Material: m\n"
              "ERROR: RayFile: couldn't find Macro: k\n"
              "ERROR: RayFile: couldn't find RayFile: f\n");
}

// Pins down which state survives clear(). Code that reuses a scene object for another file starts
// with the earlier background, ambient colour and version, but with no nodes, lights, materials,
// camera or path.
TEST(RayFileReadTest, ClearKeepsColoursAndVersionAndEmptiesTheRest) {
    TempDir dir;
    SceneRead read = readSceneText(dir, kV2005 + "#background 1 0 0\n#ambient 0 1 0\n#camera 0 0 5 0 0 -1 0 1 0 30\n" +
                                            redMaterial() + "#light_point -- 1 1 1 0 5 5 1 0 0\n" +
                                            "#sphere -m red -- 0 0 0 1\n");
    // The scene has to be read without any message first; otherwise the empty lists below could
    // come from a failed read instead of from clear().
    ASSERT_EQ(read.messages, "");
    RayFile& scene = *read.scene;
    scene.clear();
    EXPECT_EQ(scene.root().children().size(), 0u);
    EXPECT_EQ(scene.lights().size(), 0u);
    // The camera goes back to zero values, not to the position 0 0 5 read from the file.
    EXPECT_EQ(scene.camera().position(), Point3(0, 0, 0));
    EXPECT_EQ(scene.camera().halfHeightAngle(), 0.0);
    EXPECT_EQ(std::string(scene.fileName()), "");
    EXPECT_EQ(std::string(scene.directory()), "");
    EXPECT_EQ(scene.background(), Color3(1, 0, 0));
    EXPECT_EQ(scene.ambient(), Color3(0, 1, 0));
    EXPECT_EQ(std::string(scene.version()), "QRBKX417FALL2005");
    // The lookup below is meant to fail and would write its error line to the test's output.
    CaptureStderr capture;
    EXPECT_EQ(scene.findMaterial("red"), nullptr);
}

// ----- paths -----

struct SplitCase {
    const char* path;
    const char* directory;
    const char* fileName;
};

// A file in the root directory keeps "/" as its directory, so that it differs from a bare name,
// whose directory is empty. A backslash is an ordinary character and does not split.
TEST(RayFilePathTest, SplitPathTakesTheTextBeforeTheLastSlash) {
    const SplitCase cases[] = {
        {"scenes/a.ray", "scenes", "a.ray"}, {"a.ray", "", "a.ray"},          {"a/b.ray", "a", "b.ray"},
        {"./b.ray", ".", "b.ray"},           {"/b.ray", "/", "b.ray"},        {"/x/y/b.ray", "/x/y", "b.ray"},
        {"a\\b.ray", "", "a\\b.ray"},
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.path);
        RayFile scene;
        // 0 means that the path was accepted; the parts are only worth comparing then.
        ASSERT_EQ(scene.setFileName(c.path), 0);
        EXPECT_EQ(std::string(scene.directory()), c.directory);
        EXPECT_EQ(std::string(scene.fileName()), c.fileName);
    }
}

// An included scene's path is split relative to the including scene's
// directory. The files need not exist: the split happens before the open.
struct IncludeSplitCase {
    const char* scenePath;    // the including scene's own path
    const char* includePath;  // the -f value
    const char* directory;    // of the included scene
    const char* fileName;
};

// The included path is first joined to the including scene's directory and the result is then
// split. For main.ray the directory is empty, the join gives ./b.ray, and the split gives "."
// where a plain b.ray would give an empty directory. An absolute path ignores the including
// scene's directory.
TEST(RayFilePathTest, IncludedPathsAreSplitRelativeToTheIncludingScene) {
    const IncludeSplitCase cases[] = {
        {"scenes/main.ray", "inc/b.ray", "scenes/inc", "b.ray"},
        {"main.ray", "b.ray", ".", "b.ray"},
        {"scenes/main.ray", "b.ray", "scenes", "b.ray"},
        {"main.ray", "parts/wheel.ray", "./parts", "wheel.ray"},
        {"scenes/main.ray", "./b.ray", "scenes", "b.ray"},
        {"/main.ray", "x/b.ray", "/x", "b.ray"},
        {"scenes/main.ray", "/abs/b.ray", "/abs", "b.ray"},
    };
    for (const IncludeSplitCase& c : cases) {
        SCOPED_TRACE(std::string(c.scenePath) + " includes " + c.includePath);
        RayFile scene;
        // The scene is read from a string, so its place in the file system is known only through
        // this call. It has to come before the read, which uses the directory for the include.
        scene.setFileName(c.scenePath);
        std::istringstream in("#version QRBKX417FALL2002\n#rayfile_include -n sub -f " + std::string(c.includePath) +
                              " --\n");
        CaptureStderr capture;  // the files do not exist
        in >> scene;
        // The included scene is registered under its name even though its file could not be
        // opened, which is what makes its path visible here.
        const RayFile* included = scene.findRayFile("sub");
        ASSERT_NE(included, nullptr);
        EXPECT_EQ(std::string(included->directory()), c.directory);
        EXPECT_EQ(std::string(included->fileName()), c.fileName);
    }
}

// A path that is too long is refused as a whole. A shortened one could name a different file that
// happens to exist.
TEST(RayFilePathTest, PathsThatDoNotFitTheirFieldsAreRefused) {
    {
        RayFile scene;
        // kPathSize counts the terminating NUL, so a name of exactly that many characters does not
        // fit, while kPathSize - 1 = 1023 characters do.
        const std::string longPath(kPathSize, 'a');  // one character too many
        CaptureStderr capture;
        EXPECT_EQ(scene.setFileName(longPath.c_str()), -1);
        // rfind with position 0 tests whether the text starts with the message; the long path that
        // follows is left out of the comparison.
        EXPECT_EQ(capture.text().rfind("ERROR: RayFile: file name longer than 1023 characters: ", 0), 0u);
        // After a refusal both parts are empty, so no half-set path can be used later.
        EXPECT_EQ(std::string(scene.fileName()), "");
        EXPECT_EQ(std::string(scene.directory()), "");
    }
    {
        RayFile scene;
        const std::string fits(kPathSize - 1, 'a');
        EXPECT_EQ(scene.setFileName(fits.c_str()), 0);
        EXPECT_EQ(std::string(scene.fileName()), fits);
    }
    {
        // Each part fits, the joined directory of the included file does not.
        RayFile scene;
        // The scene's own path has 1009 characters and fits. The included directory would need
        // 1000 + 1 + 100 = 1101, which is over the limit although both parts are short enough
        // alone.
        scene.setFileName((std::string(1000, 'p') + "/main.ray").c_str());
        std::istringstream in("#version QRBKX417FALL2002\n#rayfile_include -n sub -f " + std::string(100, 'd') +
                              "/b.ray --\n");
        CaptureStderr capture;
        in >> scene;
        EXPECT_EQ(capture.text().rfind("ERROR: RayFile: path longer than 1023 characters: ", 0), 0u)
            << capture.text();
        // Unlike a mesh file that cannot be loaded, this error fails the stream.
        EXPECT_TRUE(in.fail());
        // The entry exists here too, but with an empty path in place of a cut one.
        const RayFile* included = scene.findRayFile("sub");
        ASSERT_NE(included, nullptr);
        EXPECT_EQ(std::string(included->directory()), "");
        EXPECT_EQ(std::string(included->fileName()), "");
    }
}

// A directory, a name relative to it, and the joined path.
struct JoinCase {
    const char* directory;
    const char* name;
    const char* joined;
};

// A leading ./ is dropped from the name together with any further slashes, so .//x cannot turn
// into an absolute /x. An empty directory becomes ".", an absolute name replaces the directory,
// and an empty name or "." gives the directory itself. A .. is kept, because removing it together
// with the part before it could change the meaning where that part is a symbolic link.
TEST(JoinPathTest, JoinedPathsStayWellFormed) {
    const JoinCase cases[] = {
        {"scenes", "wood.bmp", "scenes/wood.bmp"}, {"", "wood.bmp", "./wood.bmp"},
        {".", "./wood.bmp", "./wood.bmp"},         {"/", "x", "/x"},
        {"a/", "x", "a/x"},                         {"a", "/abs/x", "/abs/x"},
        {"a", "", "a"},                             {"a", ".", "a"},
        {"a", ".//x", "a/x"},                       {"a", "../x", "a/../x"},
    };
    for (const JoinCase& c : cases) {
        SCOPED_TRACE(std::string(c.directory) + " + " + c.name);
        // joinPath writes into a fixed array and returns whether the result fitted, so the result
        // is checked before the text is compared.
        std::array<char, kPathSize> out{};
        ASSERT_TRUE(joinPath(out, c.directory, c.name));
        EXPECT_EQ(std::string(out.data()), c.joined);
    }
}

// The limit comes from the size of the array passed in. With 16 bytes, 7 + 1 + 7 = 15 characters
// and the NUL just fit; one character more does not.
TEST(JoinPathTest, AJoinThatDoesNotFitIsRefusedNotCut) {
    std::array<char, 16> out{};
    EXPECT_TRUE(joinPath(out, "abcdefg", "1234567"));  // 15 characters: fits
    EXPECT_EQ(std::string(out.data()), "abcdefg/1234567");
    EXPECT_FALSE(joinPath(out, "abcdefg", "12345678"));
    // The refused join empties the destination. The earlier abcdefg/1234567 must not remain, since
    // a caller could take it for the new result.
    EXPECT_EQ(std::string(out.data()), "");
    // The destination may be one of the inputs.
    std::array<char, 16> dir{};
    copyName(dir.data(), dir.size(), "abc");
    // The directory is read from the same array that is written, so the join must not overwrite
    // its input before it has used it.
    EXPECT_TRUE(joinPath(dir, dir.data(), "x"));
    EXPECT_EQ(std::string(dir.data()), "abc/x");
}

// Covers the shortest directory name there can be: the texture beside a/b.ray must be looked for
// as a/tex.bmp and not in the working directory.
TEST(RayFilePathTest, TexturesNextToASceneInAOneLetterDirectoryAreFound) {
    TempDir dir;
    std::filesystem::create_directory(dir.file("a"));
    {
        Image texture(1, 1);
        const double red[3] = {1, 0, 0};
        texture.setPixel(0, 0, red);
        CaptureStderr quiet;  // the writer reports the file it writes
        ASSERT_EQ(texture.save(dir.file("a/tex.bmp").c_str()), 0);
    }
    dir.write("a/b.ray", kV2002 + "#material -n t -t tex.bmp -- 0 0 0 1 1 1 0 0 0 0 0 0 0 0 1\n#rayfile_end\n");
    // Loaded by a relative path with a one-letter directory, from the
    // temporary directory.
    const std::filesystem::path previous = std::filesystem::current_path();
    // Changing the working directory affects the whole process. It is restored right after the
    // read, before any ASSERT can leave the test early.
    std::filesystem::current_path(dir.path());
    SceneRead read = readSceneFile("a/b.ray");
    std::filesystem::current_path(previous);
    // The directory stays relative, just as the scene was named, and so does the texture's path
    // below.
    EXPECT_EQ(std::string(read.scene->directory()), "a");
    const Material* material = read.scene->findMaterial("t");
    ASSERT_NE(material, nullptr);
    // The texture was loaded during the read, while the relative path still led to the file. If it
    // was not, the reader's messages tell why.
    EXPECT_TRUE(material->hasTexture()) << read.messages;
    EXPECT_EQ(std::string(material->texturePath()), "a/tex.bmp");
}

// Every material naming one image file, as texture or bump map, in the scene
// or in a file it includes, shares one loaded image; a file that would take
// the images over the scene's budget is not loaded, with a warning.
TEST(RayFileRead, MaterialsNamingOneImageFileShareIt) {
    TempDir dir;
    std::filesystem::create_directory(dir.file("tx"));
    // Writes a square image of the given size; what the writer reports is captured so that it does
    // not mix with the test's output.
    auto save = [&](const std::string& name, int size) {
        const Image image(size, size);
        CaptureStderr quiet;
        EXPECT_EQ(image.save(dir.file(name).c_str()), 0);
    };
    save("tx/wood.bmp", 8);
    save("tx/big.bmp", 600);  // 1 080 000 bytes
    const std::string colours = " -- 0 0 0 1 1 1 0 0 0 0 0 0 0 0 1\n";
    dir.write("tx/part.ray", kV2002 + "#material -n inner -t wood.bmp" + colours + "#rayfile_end\n");
    // The same image is named in three spellings by this scene, once more as a bump map, and once
    // by the included scene, relative to that scene's own directory.
    const SceneRead read = readSceneText(dir, kV2002 + "#material -n a -t tx/wood.bmp" + colours +
                                                  "#material -n b -t ./tx/wood.bmp" + colours +
                                                  "#material -n c -t tx/../tx/wood.bmp -u tx/wood.bmp" + colours +
                                                  "#rayfile_include -n part -f tx/part.ray --\n#rayfile_end\n");
    ASSERT_EQ(read.messages, "");
    CaptureStderr quiet;
    const Material* a = read.scene->findMaterial("a");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(a->textureImage(), nullptr);
    // The image pointers are compared, not the pixels, as a second copy of the same picture would
    // have equal pixels but cost its memory again.
    EXPECT_EQ(read.scene->findMaterial("b")->textureImage(), a->textureImage());
    EXPECT_EQ(read.scene->findMaterial("c")->textureImage(), a->textureImage());
    EXPECT_EQ(read.scene->findMaterial("c")->bumpMapImage(), a->textureImage());
    // The included scene has its own materials, yet its image comes from the store shared with the
    // including scene.
    EXPECT_EQ(read.scene->findRayFile("part")->findMaterial("inner")->textureImage(), a->textureImage());
    // Each keeps the path it named the file by.
    EXPECT_EQ(std::string(read.scene->findMaterial("b")->texturePath()), dir.path() + "/tx/wood.bmp");

    RayFile scene;
    // 1 << 20 is 1 048 576 bytes, a little less than the 1 080 000 of big.bmp, while the 8 by 8
    // image takes 192 bytes of pixels. The budget has to be set before the read, because images
    // are loaded as the materials are read.
    scene.setImageBudget(std::size_t(1) << 20);
    // The path is set by hand because the stream carries none; without it the tx/ names would not
    // be looked for in the temporary directory.
    scene.setFileName(dir.write("budget.ray", kV2002 + "#material -n small -t tx/wood.bmp" + colours +
                                                  "#material -n big -t tx/big.bmp -u tx/big.bmp" + colours +
                                                  "#material -n again -t tx/wood.bmp" + colours + "#rayfile_end\n")
                          .c_str());
    std::ifstream in(dir.file("budget.ray"));
    std::string messages;
    {
        CaptureStderr capture;
        in >> scene;
        messages = withoutPlaces(capture.text());
    }
    const std::string big = dir.path() + "/tx/big.bmp";
    // The large image is named twice by one material, and each use gives its own warning, so the
    // user learns that both the texture and the bump map are absent.
    EXPECT_EQ(messages, "WARNING: Texture " + big +
                            " does not fit in the 1 MB for textures and bump maps; not loaded for material: big\n"
                            "WARNING: Bump map " + big +
                            " does not fit in the 1 MB for textures and bump maps; not loaded for material: big\n");
    EXPECT_TRUE(scene.findMaterial("small")->hasTexture());
    EXPECT_FALSE(scene.findMaterial("big")->hasTexture());
    EXPECT_FALSE(scene.findMaterial("big")->hasBumpMap());
    // A refused image uses up none of the budget and does not end the loading: the material after
    // it still gets its small image.
    EXPECT_TRUE(scene.findMaterial("again")->hasTexture());
}

}  // namespace

// Memory that runs out while a scene is read is an "ERROR: " line and status
// -1, for the scene itself and for an included file, never an exception that
// ends the program; the scene read so far is dropped, so the picture is the
// background alone. The address and thread sanitizers reserve more address
// space than any such limit allows, so there the test does not run.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QV_SHADOW_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
// Some compilers announce a sanitizer by a macro, Clang by __has_feature. The inner test is nested
// because a preprocessor that lacks __has_feature could not parse the call, even behind an && in
// the same condition.
#define QV_SHADOW_SANITIZER 1
#endif
#endif

TEST(RayFileRead, RunningOutOfMemoryIsAnErrorLine) {
#ifdef QV_SHADOW_SANITIZER
    // The skip returns from the test at once, so the code below is still compiled under a
    // sanitizer but does not run.
    GTEST_SKIP() << "address space limits do not work under the address and thread sanitizers";
#endif
    TempDir dir;
    // 600000 spheres take about 90 MB; the program itself runs in 30 MB.
    std::string text = "#version QRBKX417FALL2002\n#background 0 0 1\n#camera 0 0 5  0 0 -1  0 1 0  30\n" +
                       redMaterial();
    text.reserve(text.size() + 600000 * 25);
    for (int i = 0; i < 600000; ++i) text += "#sphere -m red -- 0 0 0 1\n";
    dir.write("big.ray", text);
    // The large scene is reached through an include here, so memory runs out in the inner reader
    // and the failure has to pass to the outer one.
    dir.write("main.ray", "#version QRBKX417FALL2002\n#background 0 0 1\n#camera 0 0 5  0 0 -1  0 1 0  30\n"
                          "#rayfile_include -n big -f big.ray --\n#rayfile_instance big\n");
    struct Case {
        const char* scene;
        std::string messages;
    };
    // Read directly, the scene gives one line. Through the include, the inner reader's line is
    // followed by the outer reader's own, because its stream has failed too.
    const Case cases[] = {
        {"big.ray", "ERROR: RayFile: out of memory while reading\n"},
        {"main.ray", "ERROR: RayFile: out of memory while reading\nERROR: RayFile: unknown stream error\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scene);
        // One render thread: worker threads' stacks would not fit the limit.
        const RunResult run = runQv(
            {"-I", "-Q", "-t", "1", "-s", dir.file(c.scene), "-d", dir.file("out.bmp"), "-z", "4", "4"}, "", "",
            rlim_t(48) << 20);
        // No signal means that the program ended by itself; an exception that nobody caught would
        // abort it and show up as a signal here.
        EXPECT_EQ(run.signal, 0);
        // Only the low 8 bits of an exit status are kept, so -1 is seen as 255.
        EXPECT_EQ(run.status, 255);
        EXPECT_EQ(withoutPlaces(run.stderrText), c.messages +
                                                     "ERROR: the scene has errors; nothing was rendered and " +
                                                     dir.file("out.bmp") + " was not written\n");
        // A failed scene leaves no picture behind, not even an empty file that a later step could
        // take for a result.
        EXPECT_FALSE(std::filesystem::exists(dir.file("out.bmp")));
    }
}

// Whatever stands before the version line is passed over without a message, even bytes that are
// not text.
TEST(RayFileReadTest, NulBytesAndAByteOrderMarkBeforeTheVersionAreSkipped) {
    const std::string body = "#version QRBKX417FALL2002\n" + redMaterial() + "#sphere -m red -- 0 0 0 1\n#rayfile_end\n";
    // Strings that contain NUL bytes are built with an explicit length, because construction from
    // a plain literal would stop at the first NUL. The last case opens a comment that is never
    // closed: it must not swallow the version line after it.
    const std::string cases[] = {
        "\xEF\xBB\xBF" + body,
        std::string("\0\0\0\0", 4) + body,
        std::string("\0\0\n\xEF\xBB\xBF words \0x\0 ", 18) + body,
        std::string(3000, '\0') + body,
        std::string(3000, 'w') + "\n" + body,
        "/* a note before the version line\n" + body,
    };
    for (const std::string& text : cases) {
        TempDir dir;
        const SceneRead read = readSceneText(dir, text);
        EXPECT_EQ(read.output, "");
        EXPECT_FALSE(read.failed);
        EXPECT_EQ(read.scene->root().children().size(), 1u);
    }
}

// Runs the whole program with and without a long prefix and compares both the picture and the
// error text byte for byte.
TEST(RayFileReadTest, TextBeforeTheVersionLeavesThePictureAsItIs) {
    TempDir dir;
    // A warning after the version line shows that its place is counted on.
    const std::string body = "#version QRBKX417FALL2002\n#background 0 0 1\n#camera 0 0 5  0 0 -1  0 1 0  30\n" +
                             redMaterial() + "#light_point -- 1 1 1  0 5 5  1 0 0\n#sphere -m red -- 0 0 0 1x\n";
    const std::string scene = dir.file("scene.ray");
    const std::vector<std::string> args = {"-I", "-Q", "-s", scene, "-d", dir.file("out.bmp"), "-z", "8", "8"};
    dir.write("scene.ray", "\n" + body);
    const RunResult expected = runQv(args);
    ASSERT_EQ(expected.status, 0);
    // The 1x at the end of the sphere must give a warning. Without one, comparing the error texts
    // would not show whether places are counted correctly. It is only a warning, so the status
    // stays 0.
    ASSERT_NE(expected.stderrText.find("WARNING: expected a number"), std::string::npos);
    const std::string picture = readFileBytes(dir.file("out.bmp"));
    // Each prefix stays on one line: the long runs of NUL bytes and letters must not be counted as
    // lines, and the opened comment must not hide what follows.
    const std::string prefixes[] = {std::string(3000, '\0'), std::string(3000, 'w') + " ", "/* "};
    for (const std::string& prefix : prefixes) {
        dir.write("scene.ray", prefix + "\n" + body);
        const RunResult run = runQv(args);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.stderrText, expected.stderrText);
        EXPECT_EQ(readFileBytes(dir.file("out.bmp")), picture);
    }
}

// /dev/zero never reports an end and delivers only NUL bytes, which are skipped before a version
// line. Reading it would therefore go on for ever, so it has to be turned away by its file type.
TEST(RayFileReadTest, AnEndlessDeviceEndsTheReadAtOnce) {
    TempDir dir;
    const std::string including =
        dir.write("zero.ray", "#version QRBKX417FALL2002\n#rayfile_include -n z -f /dev/zero --\n");
    // The scene named by -s is read only from a regular file, as an include.
    const RunResult scene = runQv({"-I", "-Q", "-s", "/dev/zero", "-d", dir.path() + "/a.bmp", "-z", "2", "2"});
    EXPECT_EQ(scene.stderrText, "ERROR: couldn't open file /dev/zero\n     : /dev/zero is not a regular file\n")
        << scene.stderrText;
    EXPECT_EQ(scene.status, 255);
    // An include is read only from a regular file: the device is refused
    // before any of it is read.
    const RunResult included = runQv({"-I", "-Q", "-s", including, "-d", dir.path() + "/b.bmp", "-z", "2", "2"});
    EXPECT_EQ(included.stderrText.rfind("ERROR: RayFile: included rayfile z : /dev/zero is not a regular file\n  --> " +
                                            including + ":2:36\n",
                                        0),
              0u)
        << included.stderrText;
    // A refused include fails the whole run, with the same status as a refused main scene.
    EXPECT_EQ(included.status, 255);
}
