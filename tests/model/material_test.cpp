/*
 * Reads material directives from text and checks the stored values, the messages, the written form
 * and the colours and normals computed from them. Most tests go through readMaterial, which sets
 * the directory, reads the body and captures std::cerr, and many then write the material out to
 * compare its text. Image tests first save small pictures into a temporary directory with
 * saveImage, so the expected pixel values are known. Bump mapping and sRGB decoding depend on
 * process-wide render switches, so tests that change them hold an OptionsScope, which puts the old
 * values back at the end.
 */
#include "model/material.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>

#include "app/options.h"
#include "image/image.h"
#include "model/intersection.h"
#include "support/capture.h"
#include "support/temp_dir.h"

namespace {

// Ambient, diffuse, specular and emissive colours. The spaces at both ends let it stand directly
// between "--" and the last three numbers; the diffuse colour 0.4 0.5 0.6 is what an untextured
// material must return.
const char* const kColours = " 0.1 0.2 0.3  0.4 0.5 0.6  0.7 0.8 0.9  0 0 0 ";

// Reads one "#material" body (the text after the keyword) in the directory
// dir; messages receives everything written to std::cerr meanwhile.
std::unique_ptr<Material> readMaterial(const std::string& body, const char* dir = nullptr,
                                       std::string* messages = nullptr, bool* failed = nullptr) {
    auto material = std::make_unique<Material>();
    // Must come before the read, because image names are joined to the directory and loaded while
    // the directive is being read.
    material->setDirectory(dir);
    std::istringstream in(body);
    CaptureStderr capture;
    in >> *material;
    if (messages) *messages = capture.text();
    // Reaching the end of the text after the last number sets only the end-of-file bit, so a
    // complete body without a trailing newline does not count as failed.
    if (failed) *failed = in.fail();
    return material;
}

std::string written(const Material& m) {
    std::ostringstream out;
    out << m;
    return out.str();
}

// Saves a colour image whose pixel (x, y) has the colour pixel(x, y).
template <typename F>
std::string saveImage(const TempDir& dir, const std::string& name, int width, int height, F pixel) {
    Image image(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const Color3 c = pixel(x, y);
            const double rgb[3] = {c[0], c[1], c[2]};
            image.setPixel(x, y, rgb);
        }
    // Keeps anything the save writes to std::cerr out of the test's output.
    CaptureStderr quiet;
    // A failed save is recorded as a test failure, but the path is still returned, so the caller
    // runs on and may report a missing image as well.
    EXPECT_EQ(image.save(dir.file(name).c_str()), 0);
    return dir.file(name);
}

// Sets the process-wide render switches for one test and restores them.
class OptionsScope {
public:
    // The switches may not exist yet when a test runs alone, so they are created before the copy
    // is taken. The whole structure is saved, so a test may change any field.
    OptionsScope() {
        if (renderOptions == nullptr) initRenderOptions();
        saved_ = *renderOptions;
    }
    // Being a destructor, this also runs when an ASSERT leaves the test early, so changed switches
    // do not leak into later tests.
    ~OptionsScope() { *renderOptions = saved_; }
    RenderOptions& operator*() { return *renderOptions; }
    RenderOptions* operator->() { return renderOptions; }

private:
    RenderOptions saved_;
};

// Works in another directory for as long as the object lives.
class WorkingDirectory {
public:
    explicit WorkingDirectory(const std::string& path) {
        // The directory is changed only once the old one is known, so there is a way back whenever
        // entered_ is true. A current path that does not fit the buffer makes getcwd return null
        // and leaves entered_ false.
        if (getcwd(previous_, sizeof previous_) != nullptr) entered_ = chdir(path.c_str()) == 0;
    }
    ~WorkingDirectory() {
        // ADD_FAILURE is used because the fatal ASSERT macros return from the function, which a
        // destructor does not allow.
        if (entered_ && chdir(previous_) != 0) ADD_FAILURE() << "cannot return to " << previous_;
    }
    // A copy would change the directory back a second time when it is destroyed.
    WorkingDirectory(const WorkingDirectory&) = delete;
    WorkingDirectory& operator=(const WorkingDirectory&) = delete;
    // The constructor cannot report a failure by itself, so a test has to check this before it
    // relies on relative paths.
    bool entered() const { return entered_; }

private:
    char previous_[4096] = {};
    bool entered_ = false;
};

void expectColor(const Color3& actual, const Color3& expected, double tolerance = 1e-12) {
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(actual[i], expected[i], tolerance) << "channel " << i;
}

}  // namespace

TEST(MaterialRead, ExampleGlass) {
    std::string messages;
    const auto m = readMaterial("-n glass -- 0 0 0  0.1 0.1 0.1  1 1 1  0 0 0  0.9 0.8 1.5", nullptr, &messages);
    EXPECT_EQ(messages, "");
    EXPECT_STREQ(m->name(), "glass");
    EXPECT_EQ(m->ambient(), Color3(0, 0, 0));
    EXPECT_EQ(m->diffuse(), Color3(0.1, 0.1, 0.1));
    EXPECT_EQ(m->specular(), Color3(1, 1, 1));
    EXPECT_EQ(m->emissive(), Color3(0, 0, 0));
    // The shininess is read as a share of 128: 0.9 * 128 = 115.2. The product is rounded, hence
    // the comparison with a tolerance, while the other numbers are stored as read and compared
    // exactly.
    EXPECT_DOUBLE_EQ(m->kshine(), 115.2);
    EXPECT_EQ(m->ktrans(), 0.8);
    EXPECT_EQ(m->refind(), 1.5);
    EXPECT_FALSE(m->hasTexture());
    EXPECT_FALSE(m->hasBumpMap());
    EXPECT_FALSE(m->isProcedural());
    EXPECT_EQ(written(*m), "#material -n glass --\n  0 0 0\n  0.1 0.1 0.1\n  1 1 1\n  0 0 0\n  0.9 0.8 1.5\n");
}

TEST(MaterialRead, TextureTransformIsWrittenBackOnlyWhenSet) {
    // Values equal to the defaults are not written even when they were given. The every_one row
    // gives its flags in reverse, which shows that they are written in a fixed order and not in
    // the order read.
    const struct {
        const char* label;
        std::string flags;
        std::string head;  // the written directive's first line
    } cases[] = {
        {"none", "", "#material -n m --"},
        {"identity_given", "-su 1 -sv 1 -ou 0 -ov 0 -tr 0", "#material -n m --"},
        {"every_one", "-tr 30 -ov 0.5 -ou -0.25 -sv 3 -su 2", "#material -n m -su 2 -sv 3 -ou -0.25 -ov 0.5 -tr 30 --"},
        {"one", "-sv 0.5", "#material -n m -sv 0.5 --"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::string messages;
        const auto m = readMaterial("-n m " + c.flags + " --" + kColours + "0 0 1", nullptr, &messages);
        EXPECT_EQ(messages, "");
        const std::string text = written(*m);
        // Only the first line is compared, as the flags all stand there and the numbers follow on
        // later lines.
        EXPECT_EQ(text.substr(0, text.find('\n')), c.head);
        // What is written reads back to the same material.
        const auto again = readMaterial(text.substr(std::string("#material ").size()));
        EXPECT_EQ(written(*again), text);
    }
}

TEST(MaterialRead, ShininessAndRefractiveIndexChecks) {
    const std::string kshineWarning = "WARNING: Invalid kshine value clamped to [0,1].\n";
    const std::string refindWarning = "WARNING: Invalid refractive index (refind) reset to 1.\n";
    struct Case {
        const char* numbers;
        double kshine, refind;
        std::string messages;
        const char* writtenLast;
    };
    // Shininess is clamped to [0,1] and then scaled: 1.5 becomes 1 and gives 128, -0.2 gives 0. A
    // refractive index below 1 becomes 1, so both 0.9 and 0 are reset. When both are wrong, the
    // shininess warning comes first. The corrected values are written, with the shininess as its
    // share and not as the exponent.
    const Case cases[] = {
        {"0.5 0 1", 64, 1, "", "  0.5 0 1\n"},
        {"1.5 0 1", 128, 1, kshineWarning, "  1 0 1\n"},
        {"-0.2 0 1", 0, 1, kshineWarning, "  0 0 1\n"},
        {"0.5 0.3 0.9", 64, 1, refindWarning, "  0.5 0.3 1\n"},
        {"2 0 0", 128, 1, kshineWarning + refindWarning, "  1 0 1\n"},
        {"0 0 1.33", 0, 1.33, "", "  0 0 1.33\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.numbers);
        std::string messages;
        bool failed = true;
        const auto m = readMaterial(std::string("-n m --") + kColours + c.numbers, nullptr, &messages, &failed);
        EXPECT_FALSE(failed);
        EXPECT_EQ(messages, c.messages);
        EXPECT_EQ(m->kshine(), c.kshine);
        EXPECT_EQ(m->refind(), c.refind);
        const std::string text = written(*m);
        // Each line of numbers is indented by two spaces and has single spaces within it, so the
        // last double space marks the start of the last line.
        EXPECT_EQ(text.substr(text.rfind("  ")), c.writtenLast);
    }
}

TEST(MaterialRead, Failures) {
    struct Case {
        const char* body;
        const char* message;
    };
    // The first row has all its numbers but no -n, so a name is required; the second has an
    // unknown flag. The last two run out of numbers, once within the colours and once before the
    // refractive index.
    const Case cases[] = {
        {"-- 0 0 0  0 0 0  0 0 0  0 0 0  0 0 1", "ERROR: Material: flag parsing failed!\n"},
        {"-n a -x 3 -- 0 0 0", "ERROR: Material: flag parsing failed!\n"},
        {"-n a -- 0 0 0  0 0", "ERROR: Material: unknown stream failure\n"},
        {"-n a -- 0 0 0  0 0 0  0 0 0  0 0 0  0.5 0", "ERROR: Material: unknown stream failure\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        std::string messages;
        bool failed = false;
        readMaterial(c.body, nullptr, &messages, &failed);
        EXPECT_TRUE(failed);
        // Searched for instead of compared whole, because a more specific message may stand before
        // this one.
        EXPECT_NE(messages.find(c.message), std::string::npos) << messages;
    }
}

TEST(MaterialRead, FailedStreamLoadsNoImages) {
    TempDir dir;
    // The picture exists and could be loaded, so a missing texture below is due to the numbers
    // ending after two colours and not to a missing file.
    saveImage(dir, "t.bmp", 2, 2, [](int, int) { return Color3(1, 1, 1); });
    std::string messages;
    const auto m = readMaterial("-n a -t t.bmp -p -- 0 0 0  0 0 0", dir.path().c_str(), &messages);
    EXPECT_FALSE(m->hasTexture());
    EXPECT_FALSE(m->isProcedural());
}

TEST(MaterialTexture, PathIsTheSceneDirectoryAndName) {
    TempDir dir;
    saveImage(dir, "wood.bmp", 2, 2, [](int, int) { return Color3(1, 0, 0); });

    // A scene in a directory.
    const auto inDir = readMaterial("-n wood -t wood.bmp --" + std::string(kColours) + "0 0 1", dir.path().c_str());
    ASSERT_TRUE(inDir->hasTexture());
    EXPECT_EQ(std::string(inDir->texturePath()), dir.file("wood.bmp"));
    // The joined path is written, not the bare name from the directive.
    EXPECT_EQ(written(*inDir).substr(0, written(*inDir).find('\n')),
              "#material -n wood -t " + dir.file("wood.bmp") + " --");

    // A scene named without a directory part: the texture is ./wood.bmp.
    const WorkingDirectory inside(dir.path());
    // The object is declared after dir and so destroyed before it, which means the test has left
    // the directory by the time dir goes away.
    ASSERT_TRUE(inside.entered());
    // Null and the empty string both mean that there is no directory. The cast gives both list
    // elements the type const char*; a plain nullptr would leave the loop's list without a common
    // type.
    for (const char* noDirectory : {static_cast<const char*>(nullptr), ""}) {
        const auto here = readMaterial("-n wood -t wood.bmp --" + std::string(kColours) + "0 0 1", noDirectory);
        EXPECT_TRUE(here->hasTexture());
        EXPECT_STREQ(here->texturePath(), "./wood.bmp");
        const std::string text = written(*here);
        EXPECT_EQ(text.substr(0, text.find('\n')), "#material -n wood -t ./wood.bmp --");
    }
}

TEST(MaterialTexture, MissingFilesWarnAndLeaveTheMaterialUsable) {
    TempDir dir;
    std::string messages;
    bool failed = true;
    const auto m = readMaterial("-n stone -t nothing.bmp -u nobump.bmp --" + std::string(kColours) + "0.5 0 1",
                                dir.path().c_str(), &messages, &failed);
    EXPECT_FALSE(failed);
    EXPECT_FALSE(m->hasTexture());
    EXPECT_FALSE(m->hasBumpMap());
    const std::string texture = "WARNING: Unable to load texture for material: stone\n";
    const std::string bump = "WARNING: Unable to load bump map for material: stone\n";
    const auto t = messages.find(texture);
    const auto b = messages.find(bump);
    // Both positions must be real before they are compared, since npos is the largest value and
    // would make the order check meaningless.
    ASSERT_NE(t, std::string::npos) << messages;
    ASSERT_NE(b, std::string::npos) << messages;
    EXPECT_LT(t, b);
    // The numbers after the flags are still read: 0.5 * 128 = 64.
    EXPECT_EQ(m->kshine(), 64);
    // Images that could not be loaded are left out of the written form.
    EXPECT_EQ(written(*m).substr(0, written(*m).find('\n')), "#material -n stone --");

    Intersection rec;
    // Without a texture or a pattern the lookup falls back to the plain diffuse colour.
    EXPECT_EQ(m->diffuseAt(rec), Color3(0.4, 0.5, 0.6));
}

TEST(MaterialTexture, JoinedPathTooLongIsRefused) {
    // The directory alone fits; with the name it would not.
    const std::string longDir = "/tmp/" + std::string(1000, 'd');
    std::string messages;
    // The directory has 1005 characters and each file name 104, so either joined path goes well
    // beyond the limit of 1023. Texture and bump map are checked separately and each gives its own
    // warning.
    const auto m = readMaterial("-n far -t " + std::string(100, 'n') + ".bmp -u " + std::string(100, 'b') +
                                    ".bmp --" + kColours + "0 0 1",
                                longDir.c_str(), &messages);
    EXPECT_FALSE(m->hasTexture());
    EXPECT_FALSE(m->hasBumpMap());
    EXPECT_NE(messages.find("WARNING: Texture path too long (over 1023 characters) for material: far\n"),
              std::string::npos)
        << messages;
    EXPECT_NE(messages.find("WARNING: Bump map path too long (over 1023 characters) for material: far\n"),
              std::string::npos)
        << messages;
    EXPECT_EQ(messages.find("Couldn't open"), std::string::npos) << "no cut-off path is opened: " << messages;

    // A directory that does not fit at all is refused the same way.
    const std::string hugeDir(2000, 'h');
    messages.clear();
    const auto n = readMaterial("-n far -t a.bmp --" + std::string(kColours) + "0 0 1", hugeDir.c_str(), &messages);
    EXPECT_FALSE(n->hasTexture());
    EXPECT_NE(messages.find("WARNING: Texture path too long"), std::string::npos) << messages;
}

TEST(MaterialTexture, CoordinatesRepeat) {
    TempDir dir;
    // Every pixel of a 4 x 4 texture has its own colour.
    saveImage(dir, "grid.bmp", 4, 4, [](int x, int y) { return Color3(x / 3.0, y / 3.0, 0.5); });
    // Channels are stored as bytes, so 0.5 comes back as 127 or 128 of 255. That is why the colour
    // checks below allow 1e-2.
    const auto m = readMaterial("-n grid -t grid.bmp --" + std::string(kColours) + "0 0 1", dir.path().c_str());
    ASSERT_TRUE(m->hasTexture());

    struct Pair {
        double u, v, wrappedU, wrappedV;
    };
    // Only the part above the next lower whole number counts: -0.25 becomes 0.75, -3.5 becomes
    // 0.5, and 1.0 becomes 0 and not the far edge. These values are exact in binary, so the
    // colours can be compared for equality.
    const Pair pairs[] = {{1.25, -0.25, 0.25, 0.75}, {-3.5, 2.125, 0.5, 0.125}, {7.0, 1.0, 0.0, 0.0}};
    for (const Pair& p : pairs) {
        SCOPED_TRACE(p.u);
        EXPECT_EQ(m->textureColor(p.u, p.v), m->textureColor(p.wrappedU, p.wrappedV));
    }
    // u = 0.25, v = 0.75 is column 1, row (4 - 1) - 3 = 0: the top row.
    expectColor(m->textureColor(0.25, 0.75), Color3(1 / 3.0, 0, 0.5), 1e-2);
    // v = 0 falls on the bottom row.
    expectColor(m->textureColor(0.5, 0.0), Color3(2 / 3.0, 1, 0.5), 1e-2);

    Intersection rec;
    // The lookup through a hit must repeat the coordinates in the same way as the direct call.
    rec.texCoord = TexCoord2(1.25, -0.25);
    EXPECT_EQ(m->diffuseAt(rec), m->textureColor(0.25, 0.75));
}

TEST(MaterialTexture, GreyTextureIsGrey) {
    // The path is joined by literal concatenation, so QV_SOURCE_DIR has to be a string literal.
    const auto m = readMaterial("-n grey -t grey200_2x2.bmp --" + std::string(kColours) + "0 0 1",
                                QV_SOURCE_DIR "/tests/model/fixtures");
    ASSERT_TRUE(m->hasTexture());
    // About 0.784 in all three channels. The default tolerance of 1e-12 is far below one byte step
    // (1 / 255, about 0.004), so a value off by one fails.
    const double g = 200 / 255.0;
    for (const double u : {0.0, 0.3, 0.99})
        for (const double v : {0.0, 0.5, 0.75}) expectColor(m->textureColor(u, v), Color3(g, g, g));
}

TEST(MaterialTexture, WithSrgbTexturesAreDecodedAndBumpMapsAreNot) {
    TempDir dir;
    // One file, a ramp, as the texture and as the bump map.
    saveImage(dir, "ramp.bmp", 8, 8, [](int x, int) { return Color3(x / 7.0, x / 7.0, x / 7.0); });
    const auto m =
        readMaterial("-n ramp -t ramp.bmp -u ramp.bmp --" + std::string(kColours) + "0 0 1", dir.path().c_str());
    ASSERT_TRUE(m->hasTexture());
    ASSERT_TRUE(m->hasBumpMap());
    const Vector3 tangentV(0, 1, 0), tangentU(1, 0, 0);
    Intersection rec;
    rec.texCoord = TexCoord2(0.3, 0.5);

    OptionsScope options;
    options->bumpMaps = true;
    // bumpNormal changes the normal it is given, so each setting starts from its own copy.
    Vector3 linearNormal(0, 0, 1), srgbNormal(0, 0, 1);
    options->srgb = false;
    const Color3 linear = m->textureColor(0.5, 0.5);
    m->bumpNormal(linearNormal, tangentV, tangentU, rec, 2.0);
    // The switch takes effect at lookup and not at loading: the same material, read once, gives
    // both colours.
    options->srgb = true;
    const Color3 decoded = m->textureColor(0.5, 0.5);
    m->bumpNormal(srgbNormal, tangentV, tangentU, rec, 2.0);

    // Column 4 of 8 holds byte 146 (4 / 7 of 255): sRGB 146 is linear 0.2874.
    expectColor(linear, Color3(146 / 255.0, 146 / 255.0, 146 / 255.0));
    expectColor(decoded, Color3(0.28744, 0.28744, 0.28744), 1e-5);
    // Bump values are heights and not colours, so the switch must not alter the normal in the
    // slightest.
    EXPECT_EQ(srgbNormal, linearNormal);
}

TEST(MaterialProcedural, OctavesAndColour) {
    struct Case {
        const char* flags;
        int octaves;
        double persistence;
    };
    // A bare -p means 3 octaves and a persistence of 0.5. Zero and negative counts are kept as
    // given and not corrected.
    const Case cases[] = {{"-p", 3, 0.5}, {"-p -po 0", 0, 0.5}, {"-p -po -2", -2, 0.5}, {"-p -po 5 -pp 0.25", 5, 0.25}};
    const Point3 point(0.7, -1.3, 2.45);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        const auto m = readMaterial(std::string("-n p ") + c.flags + " --" + kColours + "0 0 1");
        ASSERT_TRUE(m->isProcedural());
        EXPECT_EQ(m->octaves(), c.octaves);
        EXPECT_EQ(m->persistence(), c.persistence);
        const Color3 colour = m->proceduralColor(point);
        EXPECT_EQ(colour[0], colour[1]);
        EXPECT_EQ(colour[1], colour[2]);
        Intersection rec;
        rec.hitPoint = point;
        EXPECT_EQ(m->diffuseAt(rec), colour);
        if (c.octaves == 0) {
            // With no octaves the pattern is black.
            EXPECT_EQ(colour, Color3(0, 0, 0));
        } else if (c.octaves < 0) {
            // A negative count leaves out the noise, and only the cosine of the point's x remains:
            // |cos(0.7)| is about 0.765.
            EXPECT_EQ(colour[0], std::fabs(std::cos(0.7)));
        } else {
            // With octaves the noise has to move the value away from the bare cosine while keeping
            // it in [0,1].
            EXPECT_NE(colour[0], std::fabs(std::cos(0.7)));
            EXPECT_GE(colour[0], 0.0);
            EXPECT_LE(colour[0], 1.0);
        }
        // Written back with its settings, it reads as the same pattern.
        const std::string text = written(*m);
        // The cut leaves the space after the keyword in place, which the reader skips.
        const auto again = readMaterial(text.substr(std::string("#material").size()));
        EXPECT_EQ(again->proceduralColor(point), colour) << text;
    }

    // An enormous octave count ends once the frequency leaves the doubles.
    const auto many = readMaterial("-n p -p -po 2000000000 --" + std::string(kColours) + "0 0 1");
    EXPECT_FALSE(std::isinf(many->proceduralColor(point)[0]));
}

TEST(MaterialProcedural, TextureWinsOverNoise) {
    TempDir dir;
    saveImage(dir, "blue.bmp", 2, 2, [](int, int) { return Color3(0, 0, 1); });
    const auto m = readMaterial("-n both -t blue.bmp -p --" + std::string(kColours) + "0 0 1", dir.path().c_str());
    ASSERT_TRUE(m->hasTexture());
    ASSERT_TRUE(m->isProcedural());
    Intersection rec;
    rec.hitPoint = Point3(0.3, 0.2, 0.1);
    rec.texCoord = TexCoord2(0.5, 0.5);
    // The pattern gives equal channels, so pure blue can only have come from the texture.
    expectColor(m->diffuseAt(rec), Color3(0, 0, 1));
}

TEST(MaterialBumpMap, FollowsTheToggleAndTheGradient) {
    TempDir dir;
    // Brightness rising to the right: the height falls towards -u.
    saveImage(dir, "ramp.bmp", 8, 8, [](int x, int) { return Color3(x / 7.0, x / 7.0, x / 7.0); });
    const auto m = readMaterial("-n bumpy -u ramp.bmp --" + std::string(kColours) + "0 0 1", dir.path().c_str());
    ASSERT_TRUE(m->hasBumpMap());
    EXPECT_NE(written(*m).find(" -u " + dir.file("ramp.bmp") + " --\n"), std::string::npos);

    const Vector3 tangentV(0, 1, 0), tangentU(1, 0, 0);
    Intersection rec;
    rec.texCoord = TexCoord2(0.5, 0.5);

    OptionsScope options;
    options->bumpMaps = false;
    Vector3 normal(0, 0, 1);
    m->bumpNormal(normal, tangentV, tangentU, rec, 2.0);
    // With the switch off the normal must come back untouched, not merely close.
    EXPECT_EQ(normal, Vector3(0, 0, 1));

    options->bumpMaps = true;
    // The same normal can be used again because the call above left it at (0, 0, 1).
    m->bumpNormal(normal, tangentV, tangentU, rec, 2.0);
    EXPECT_LT(normal[0], 0.0);  // (I(left) - I(right)) / span < 0
    // The ramp is constant down each column, so there is no slope along v.
    EXPECT_NEAR(normal[1], 0.0, 1e-12);
    EXPECT_NEAR(normal.length(), 1.0, 1e-12);
}

TEST(MaterialBumpMap, TheTextureTransformMovesTheLookupAndTurnsTheSlopes) {
    TempDir dir;
    // Heights that vary both ways, unevenly.
    saveImage(dir, "hills.bmp", 8, 8, [](int x, int y) {
        // The remainder runs from 0 to 7, so the height stays in [0,1]: x = 2, y = 1 gives 11 % 8
        // = 3 and a height of 3 / 7.
        const double h = ((x * 3 + y * 5) % 8) / 7.0;
        return Color3(h, h, h);
    });
    const std::string body = std::string(kColours) + "0 0 1";
    const auto plain = readMaterial("-n plain -u hills.bmp --" + body, dir.path().c_str());
    const auto scaled = readMaterial("-n scaled -u hills.bmp -su 2 -sv 2 --" + body, dir.path().c_str());
    const auto turned = readMaterial("-n turned -u hills.bmp -tr 180 --" + body, dir.path().c_str());
    OptionsScope options;
    options->bumpMaps = true;
    const Vector3 tangentV(0, 1, 0), tangentU(1, 0, 0);
    // Each call starts from a fresh (0, 0, 1), so results from different materials and places can
    // be compared directly.
    auto bumped = [&](const Material& m, double u, double v, double scale) {
        Intersection rec;
        rec.texCoord = TexCoord2(u, v);
        Vector3 normal(0, 0, 1);
        m.bumpNormal(normal, tangentV, tangentU, rec, scale);
        return normal;
    };
    // Doubling 0.8125 gives 1.625, so the lookups also cross the edge where the map repeats.
    for (const double u : {0.1875, 0.4, 0.8125})
        for (const double v : {0.3125, 0.55}) {
            SCOPED_TRACE(u * 100 + v);
            const Vector3 reference = bumped(*plain, 2 * u, 2 * v, 2.0);
            // If the map were flat here, the comparisons below would hold without proving
            // anything.
            ASSERT_NE(reference, Vector3(0, 0, 1));
            // Drawn at half the size the map is twice as steep.
            const Vector3 s = bumped(*scaled, u, v, 1.0);
            // Turned half a turn the slopes point the other way.
            const Vector3 t = bumped(*turned, -u, -v, -1.0);
            // Half a turn takes (-u, -v) to (u, v), and the scale of -1 cancels the reversed
            // slopes, so the turned map must match the plain one at (u, v).
            const Vector3 p = bumped(*plain, u, v, 1.0);
            for (int i = 0; i < 3; ++i) {
                EXPECT_NEAR(s[i], reference[i], 1e-9) << i;
                EXPECT_NEAR(t[i], p[i], 1e-9) << i;
            }
        }
}

TEST(MaterialBumpMap, OnePixelWideOrHighIsFlatAlongThatAxis) {
    TempDir dir;
    // One column with brightness changing down it, one row changing across it, one pixel.
    saveImage(dir, "column.bmp", 1, 5, [](int, int y) { return Color3(y / 4.0, y / 4.0, y / 4.0); });
    saveImage(dir, "row.bmp", 5, 1, [](int x, int) { return Color3(x / 4.0, x / 4.0, x / 4.0); });
    saveImage(dir, "dot.bmp", 1, 1, [](int, int) { return Color3(0.5, 0.5, 0.5); });

    OptionsScope options;
    options->bumpMaps = true;
    const Vector3 tangentV(0, 1, 0), tangentU(1, 0, 0);
    Intersection rec;
    rec.texCoord = TexCoord2(0.4, 0.6);

    struct Case {
        const char* file;
        bool alongU, alongV;
    };
    // alongU and alongV tell on which axis the picture has neighbours that differ. On an axis of
    // one pixel both neighbours are the same pixel, so the height difference and the tilt must be
    // zero.
    for (const Case c : {Case{"column.bmp", false, true}, Case{"row.bmp", true, false}, Case{"dot.bmp", false, false}}) {
        SCOPED_TRACE(c.file);
        const auto m = readMaterial(std::string("-n b -u ") + c.file + " --" + kColours + "0 0 1", dir.path().c_str());
        ASSERT_TRUE(m->hasBumpMap());
        Vector3 normal(0, 0, 1);
        CaptureStderr capture;
        m->bumpNormal(normal, tangentV, tangentU, rec, 1.0);
        EXPECT_EQ(capture.text(), "");
        // Checked before the comparisons because NaN != 0.0 is true and would pass as a slope.
        for (int i = 0; i < 3; ++i) EXPECT_TRUE(std::isfinite(normal[i])) << i;
        // The normal starts with x and y at 0, so anything else there comes from the map.
        EXPECT_EQ(normal[0] != 0.0, c.alongU);
        EXPECT_EQ(normal[1] != 0.0, c.alongV);
    }
}
