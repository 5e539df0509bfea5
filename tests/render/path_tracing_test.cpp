// Path tracing (-p) through the real qv binary: surfaces of known albedo in
// a uniform background show what the light transport must give, lights on
// diffuse surfaces agree with the ray tracer, emissive shapes light what
// they face, and the picture is a function of the scene and the flags alone.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "image/image.h"
#include "support/capture.h"
#include "support/run_qv.h"
#include "support/temp_dir.h"

namespace {

const std::string kHead = "#version QRBKX417FALL2002\n#camera 0 0 6  0 0 -1  0 1 0  25\n";

// A material of ambient 0, the given diffuse and specular colours,
// emissive 0 (or the given one), shininess, transparency and index.
std::string material(const std::string& name, const std::string& diffuse, const std::string& specular = "0 0 0",
                     const std::string& rest = "0 0 1", const std::string& emissive = "0 0 0") {
    return "#material -n " + name + " -- 0 0 0  " + diffuse + "  " + specular + "  " + emissive + "  " + rest + "\n";
}

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> bytes;  // rows of red, green, blue
    int at(int x, int y, int channel) const { return bytes[(static_cast<std::size_t>(y) * width + x) * 3 + channel]; }
};

// Renders the scene at size x size with the flags; `files` (name, text) are
// written beside it first.
Picture render(const std::string& scene, const std::vector<std::string>& flags, int size = 32,
               const std::vector<std::pair<std::string, std::string>>& files = {}) {
    TempDir dir;
    for (const auto& file : files) dir.write(file.first, file.second);
    std::vector<std::string> args = {"-I", "-Q", "-s", dir.write("scene.ray", scene + "#rayfile_end\n"),
                                     "-d", dir.file("out.bmp"), "-z", std::to_string(size), std::to_string(size)};
    args.insert(args.end(), flags.begin(), flags.end());
    const RunResult run = runQv(args);
    EXPECT_EQ(run.status, 0) << run.stderrText;
    EXPECT_EQ(run.stderrText.find("ERROR"), std::string::npos) << run.stderrText;
    Picture picture;
    CaptureStderr quiet;
    const Image image(dir.file("out.bmp").c_str());
    if (!image.isValid()) {
        ADD_FAILURE() << "no picture";
        return picture;
    }
    picture.width = image.width();
    picture.height = image.height();
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            const Image::Pixel p = image.getPixel(x, y);
            for (int c = 0; c < 3; ++c) picture.bytes.push_back(static_cast<unsigned char>(Image::quantize(p[c], 8)));
        }
    return picture;
}

int worstDifference(const Picture& a, const Picture& b) {
    int worst = 0;
    for (std::size_t i = 0; i < a.bytes.size() && i < b.bytes.size(); ++i)
        worst = std::max(worst, std::abs(int(a.bytes[i]) - int(b.bytes[i])));
    return a.bytes.size() == b.bytes.size() ? worst : 256;
}

}  // namespace

// In a background of uniform radiance B with no light, a surface of albedo
// a whose every reflected ray escapes (a convex shape) has radiance a B; a
// white surface and a clear glass sphere vanish. Where rays bounce between
// white surfaces the picture is B only on average, within the noise of the
// samples.
TEST(PathTracing, SurfacesInAUniformBackgroundGiveAlbedoTimesBackground) {
    const std::string background = "#background 0.8 0.6 0.4\n";
    const struct Case {
        const char* what;
        std::string scene;
        std::vector<std::string> flags;
        double albedo;       // what the object's pixels show, times the background
        int pixelTolerance;  // per byte
        double meanTolerance;  // of the object's pixels, in bytes
    } cases[] = {
        {"diffuse sphere of albedo 0.5", material("m", "0.5 0.5 0.5") + "#sphere -m m -- 0 0 0 1\n", {}, 0.5, 1, 1},
        {"diffuse box of albedo 0.25", material("m", "0.25 0.25 0.25") + "#box -m m -- 0 0 0  1.5 1 1.2\n", {}, 0.25,
         1, 1},
        {"white sphere (white furnace)", material("m", "1 1 1") + "#sphere -m m -- 0 0 0 1\n", {"-j", "2"}, 1.0, 1, 1},
        {"clear glass sphere", material("m", "0 0 0", "0 0 0", "0 1 1.5") + "#sphere -m m -- 0 0 0 1\n",
         {"-j", "4"}, 1.0, 16, 1.5},
        {"white spheres lighting each other", material("m", "1 1 1") +
                                                  "#sphere -m m -- -0.6 0 0 0.7\n#sphere -m m -- 0.6 0 0 0.7\n"
                                                  "#sphere -m m -- 0 0.6 0.3 0.6\n",
         {"-j", "8", "-r", "20"}, 1.0, 40, 1.5},
    };
    const double backgroundBytes[3] = {0.8 * 255, 0.6 * 255, 0.4 * 255};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string scene = kHead + background + c.scene;
        std::vector<std::string> flags = c.flags;
        flags.push_back("-p");
        const Picture traced = render(scene, flags);
        // Where the object is: the classic picture with no light shows it black.
        const Picture mask = render(scene, {});
        ASSERT_EQ(traced.bytes.size(), mask.bytes.size());
        double sum[3] = {0, 0, 0};
        int count = 0;
        for (int y = 0; y < traced.height; ++y)
            for (int x = 0; x < traced.width; ++x) {
                const bool object = mask.at(x, y, 0) == 0;
                for (int ch = 0; ch < 3; ++ch) {
                    const double expected = backgroundBytes[ch] * (object ? c.albedo : 1.0);
                    EXPECT_NEAR(traced.at(x, y, ch), expected, c.pixelTolerance + 0.5)
                        << "pixel " << x << ", " << y << " channel " << ch;
                    if (object) sum[ch] += traced.at(x, y, ch);
                }
                if (object) ++count;
            }
        ASSERT_GT(count, 50);
        for (int ch = 0; ch < 3; ++ch)
            EXPECT_NEAR(sum[ch] / count, backgroundBytes[ch] * c.albedo, c.meanTolerance + 0.5) << "channel " << ch;
    }
}

// The Phong lobe returns at most what arrives: in a uniform background a
// ball of white specular colour, the glossiest and the roughest alike, and
// balls whose diffuse and specular colours add up to white or more, show on
// average at most the background (a single pixel may lie a little above it,
// by the noise of its paths), and not much less: the normalised lobe loses
// only the cosine of the angle of incidence (a near-mirror ball shows the
// background times the cosine, about two thirds of it on average) and the
// part of the lobe below the surface.
TEST(PathTracing, TheGlossyLobeReflectsNoMoreThanItReceives) {
    const double background = 0.8 * 255;
    const struct Case {
        const char* what;
        std::string material;
        double leastMean;  // of the ball's pixels, as a share of the background
    } cases[] = {
        {"glossiest (kshine 1)", material("m", "0 0 0", "1 1 1", "1 0 1"), 0.6},
        {"middle (kshine 0.3)", material("m", "0 0 0", "1 1 1", "0.3 0 1"), 0.6},
        {"roughest (kshine 0)", material("m", "0 0 0", "1 1 1", "0 0 1"), 0.6},
        {"diffuse and glossy adding up to white", material("m", "0.5 0.5 0.5", "0.5 0.5 0.5", "0.5 0 1"), 0.7},
        {"diffuse and glossy above white, scaled down", material("m", "0.9 0.9 0.9", "0.9 0.9 0.9", "0 0 1"), 0.8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string scene = kHead + "#background 0.8 0.8 0.8\n" + c.material + "#sphere -m m -- 0 0 0 1\n";
        const Picture traced = render(scene, {"-p", "-j", "8"});
        const Picture mask = render(scene, {});
        ASSERT_EQ(traced.bytes.size(), mask.bytes.size());
        double sum = 0;
        int count = 0;
        for (int y = 0; y < traced.height; ++y)
            for (int x = 0; x < traced.width; ++x) {
                if (mask.at(x, y, 0) != 0) continue;  // the background around the ball
                for (int ch = 0; ch < 3; ++ch) {
                    EXPECT_LE(traced.at(x, y, ch), 1.1 * background) << "pixel " << x << ", " << y;
                    sum += traced.at(x, y, ch);
                }
                ++count;
            }
        ASSERT_GT(count, 50);
        const double mean = sum / (3 * count);
        EXPECT_LE(mean, background + 0.5);
        EXPECT_GE(mean, c.leastMean * background);
    }
}

// Lit only directly, by lights without a size on diffuse surfaces, and with
// no bounce (-r 0), the path-traced picture is the ray-traced one: the units
// of light agree.
TEST(PathTracing, DirectLightOnDiffuseSurfacesIsTheRayTracersPicture) {
    const std::string scene = kHead + "#background 0.1 0.2 0.3\n" + material("m", "0.8 0.6 0.4") +
                              material("n", "0.2 0.9 0.5") + "#box -m m -- 0 0 -1  8 8 0.1\n" +
                              "#sphere -m n -- 0.3 0.2 0 0.8\n";
    const std::string lights[] = {
        "#light_point -- 1 1 1  1 1 4  1 0 0\n#light_point -- 0.3 0.2 0.5  -2 1 3  1 0.1 0.05\n",
        "#light_dir -- 0.7 0.7 0.6  1 -1 -2\n",
        "#light_spot -- 1 0.9 0.8  0 2 4  0 -0.4 -1  0.9 0.8 1 0 0\n",
    };
    for (const std::string& light : lights) {
        SCOPED_TRACE(light);
        for (const std::vector<std::string>& sampling : {std::vector<std::string>{}, {"-j", "3"}}) {
            std::vector<std::string> classic = {"-r", "0"};
            classic.insert(classic.end(), sampling.begin(), sampling.end());
            std::vector<std::string> traced = classic;
            traced.push_back("-p");
            const Picture a = render(scene + light, classic, 40);
            const Picture b = render(scene + light, traced, 40);
            EXPECT_LE(worstDifference(a, b), 1);
        }
    }
}

// A diffuse floor under an emissive sphere and no light is lit by what its
// reflected rays meet; the ray tracer shows it black.
TEST(PathTracing, EmissiveShapesLightWhatTheirRaysReach) {
    const std::string scene = "#version QRBKX417FALL2002\n#camera 0 0 6  0 0 -1  0 1 0  25\n#background 0 0 0\n" +
                              material("floor", "0.8 0.8 0.8") +
                              material("lamp", "0 0 0", "0 0 0", "0 0 1", "8 8 8") +
                              "#box -m floor -- 0 0 -1  8 8 0.1\n#sphere -m lamp -- 0 0 0 0.6\n";
    const Picture traced = render(scene, {"-p", "-j", "6"}, 24);
    const Picture classic = render(scene, {}, 24);
    // The lamp shows its emitted light, at white; the floor (black in the
    // ray tracer's picture) is lit on average.
    EXPECT_EQ(traced.at(12, 12, 0), 255);
    double floor = 0.0;
    int count = 0;
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 24; ++x)
            if (classic.at(x, y, 0) == 0) {
                floor += traced.at(x, y, 0);
                ++count;
            }
    ASSERT_GT(count, 400);
    EXPECT_GT(floor / count, 4.0);
}

// Every number of a path comes from its pixel and sample: the same bytes on
// one thread and on four, with every kind of lobe, a sized light and a lens.
TEST(PathTracing, ThePictureIsTheSameAtAnyThreadCount) {
    const std::string scene = kHead + "#background 0.3 0.4 0.5\n#lens -- 0.05 6\n" + material("m", "0.7 0.5 0.3") +
                              material("shiny", "0.3 0.3 0.3", "0.5 0.5 0.5", "20 0 1") +
                              material("glass", "0 0 0", "0 0 0", "0 0.9 1.5") +
                              "#box -m m -- 0 0 -1  8 8 0.1\n#sphere -m shiny -- -0.6 0 0 0.5\n"
                              "#sphere -m glass -- 0.6 0 0.2 0.5\n#light_point -r 0.5 -- 1 1 1  1 2 4  1 0 0\n";
    // With -a the adaptive passes choose where more paths go, as they do
    // for the ray tracer.
    const std::vector<std::string> flagSets[] = {{"-j", "2", "-h", "3"}, {"-j", "4", "-a", "0.05", "-h", "4"}};
    for (const std::vector<std::string>& flags : flagSets) {
        SCOPED_TRACE(flags[1] + " " + flags[3]);
        std::vector<std::string> one = flags, four = flags;
        one.insert(one.end(), {"-t", "1", "-p"});
        four.insert(four.end(), {"-t", "4", "-p"});
        const Picture a = render(scene, one, 36);
        const Picture b = render(scene, four, 36);
        EXPECT_TRUE(a.bytes == b.bytes);
        // And it is not the ray tracer's picture.
        std::vector<std::string> classic = flags;
        classic.insert(classic.end(), {"-t", "1"});
        EXPECT_FALSE(a.bytes == render(scene, classic, 36).bytes);
    }
}

namespace {

// A floor of albedo 0.8 under an emitter, seen from the side through a
// narrow lens, so that every pixel shows about the floor's point below the
// emitter. A tiny emissive cylinder of the lamp's material far away keeps
// the lamp's material out of the emitters' sampling (a cylinder is never
// sampled), so that the lamp is found by the paths' own directions alone.
std::string litFloor(const std::string& lampEmission, const std::string& lamp, bool sampled) {
    return "#version QRBKX417FALL2002\n#camera 2 0 2  -1 0 -1  0 0 1  2\n#background 0 0 0\n" +
           material("floor", "0.8 0.8 0.8") + material("lamp", "0 0 0", "0 0 0", "0 0 1", lampEmission) +
           "#box -m floor -- 0 0 -0.05  20 20 0.1\n" + lamp +
           (sampled ? "" : "#cylinder -m lamp -- 0 0 100  0.001 0.001\n");
}

double meanRed(const Picture& p) {
    double sum = 0.0;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) sum += p.at(x, y, 0);
    return sum / (p.width * p.height);
}

// The root mean square of the red bytes' differences from `value`.
double rmse(const Picture& p, double value) {
    double sum = 0.0;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) sum += (p.at(x, y, 0) - value) * (p.at(x, y, 0) - value);
    return std::sqrt(sum / (p.width * p.height));
}

}  // namespace

// A sphere of radius r and radiance L at height d above a point lights it
// with pi L (r/d)^2, so a floor of albedo a there shows a L (r/d)^2: with the
// emitters sampled, a few paths per pixel give it with little noise, as many
// paths give it without the sampling; a small bright sphere, which the
// paths' directions alone find too seldom (and then past the clamp of a
// path's colour), gives it too. Triangles lighting the floor give the same
// mean either way.
TEST(PathTracing, EmittersSampledAsLightsGiveTheSameLightWithLessNoise) {
    const std::string sphere = "#sphere -m lamp -- 0 0 1 0.5\n";
    // 0.8 * 1.2 * (0.5 / 1)^2 of 255, less the half step the bytes lose.
    const double sphereBytes = 0.8 * 1.2 * 0.25 * 255 - 0.5;
    const Picture sampledFew = render(litFloor("1.2 1.2 1.2", sphere, true), {"-p", "-j", "4"}, 16);
    const Picture unsampledFew = render(litFloor("1.2 1.2 1.2", sphere, false), {"-p", "-j", "4"}, 16);
    const Picture unsampledMany = render(litFloor("1.2 1.2 1.2", sphere, false), {"-p", "-j", "32"}, 16);
    EXPECT_NEAR(meanRed(sampledFew), sphereBytes, 1.5);
    EXPECT_NEAR(meanRed(unsampledMany), sphereBytes, 1.5);
    EXPECT_NEAR(meanRed(unsampledFew), sphereBytes, 3.0);
    // The noise of 16 paths per pixel, counted against the reference.
    const double reference = meanRed(unsampledMany);
    EXPECT_LT(rmse(sampledFew, reference), 2.0);
    EXPECT_GT(rmse(unsampledFew, reference), 5.0 * rmse(sampledFew, reference));

    // Radius 0.1, radiance 30: the same light on the floor.
    const Picture small = render(litFloor("30 30 30", "#sphere -m lamp -- 0 0 1 0.1\n", true), {"-p", "-j", "4"}, 16);
    EXPECT_NEAR(meanRed(small), 0.8 * 30 * 0.01 * 255 - 0.5, 1.5);
    EXPECT_LT(rmse(small, reference), 2.0);
    const Picture smallUnsampled =
        render(litFloor("30 30 30", "#sphere -m lamp -- 0 0 1 0.1\n", false), {"-p", "-j", "4"}, 16);
    // Found by the paths alone, the small bright sphere gives the same light
    // on average (no path is clamped before the pixel's mean) with far more
    // noise.
    EXPECT_GT(rmse(smallUnsampled, reference), 4.0 * rmse(small, reference));
    EXPECT_NEAR(meanRed(smallUnsampled), reference, 0.5 * reference);

    const std::string square = "#triangle -m lamp -- -0.5 -0.5 1  0.5 -0.5 1  0.5 0.5 1\n"
                               "#triangle -m lamp -- -0.5 -0.5 1  0.5 0.5 1  -0.5 0.5 1\n";
    const Picture squareSampled = render(litFloor("1.2 1.2 1.2", square, true), {"-p", "-j", "4"}, 16);
    const Picture squareMany = render(litFloor("1.2 1.2 1.2", square, false), {"-p", "-j", "32"}, 16);
    EXPECT_NEAR(meanRed(squareSampled), meanRed(squareMany), 1.0);
    EXPECT_GT(meanRed(squareMany), 40.0);
    EXPECT_LT(rmse(squareSampled, meanRed(squareMany)), 3.0);
}

// Sampled emitters of both kinds, placed by groups, with glossy and glass
// surfaces between them: the same bytes on one thread and on four.
TEST(PathTracing, SampledEmittersGiveTheSamePictureAtAnyThreadCount) {
    const std::string scene =
        kHead + "#background 0 0 0\n" + material("m", "0.7 0.5 0.3") +
        material("shiny", "0.3 0.3 0.3", "0.5 0.5 0.5", "20 0 1") + material("glass", "0 0 0", "0 0 0", "0 0.9 1.5") +
        material("lamp", "0 0 0", "0 0 0", "0 0 1", "4 3 2") + material("panel", "0 0 0", "0 0 0", "0 0 1", "1 1 2") +
        "#box -m m -- 0 0 -1  8 8 0.1\n#sphere -m shiny -- -0.6 0 0 0.5\n#sphere -m glass -- 0.6 0 0.2 0.5\n"
        "#group_begin --\n 1 0 0 0.5\n 0 1 0 1\n 0 0 1 0.5\n 0 0 0 1\n#sphere -m lamp -- 0 0 0 0.2\n#group_end\n"
        "#triangle -m panel -- -1 1 1  -0.5 1 1  -1 1.5 0.5\n";
    const Picture one = render(scene, {"-p", "-j", "3", "-t", "1"}, 32);
    const Picture four = render(scene, {"-p", "-j", "3", "-t", "4"}, 32);
    EXPECT_TRUE(one.bytes == four.bytes);
}

namespace {

// A unit square of the given OBJ lines around the origin in the z = 0 plane.
const std::string kQuadObj = "v -0.5 -0.5 0\nv 0.5 -0.5 0\nv 0.5 0.5 0\nv -0.5 0.5 0\nf 1 2 3 4\n";
// The same with a vertex normal at each corner, as exporters write it.
const std::string kSmoothQuadObj =
    "v -0.5 -0.5 0\nv 0.5 -0.5 0\nv 0.5 0.5 0\nv -0.5 0.5 0\nvn 0 0 1\nf 1//1 2//1 3//1 4//1\n";

// The light of a 2a x 2b rectangle of radiance L, parallel to the floor at
// height h, on a floor of albedo rho right below its centre: rho L times four
// times the form factor of a point to each a x b quarter,
// (X / sqrt(1 + X^2) atan(Y / sqrt(1 + X^2)) + the same with X and Y
// swapped) / 2 pi with X = a / h, Y = b / h; as the floor's red bytes.
double rectangleBytes(double rho, double radiance, double a, double b, double h) {
    const double x = a / h;
    const double y = b / h;
    const double sx = std::sqrt(1.0 + x * x);
    const double sy = std::sqrt(1.0 + y * y);
    const double form = (x / sx * std::atan(y / sx) + y / sy * std::atan(x / sy)) / (2.0 * 3.14159265358979323846);
    return rho * radiance * 4.0 * form * 255 - 0.5;
}

}  // namespace

// Boxes and meshes that emit are sampled as lights too, placed by the groups
// and instances around them: a flat box, the same stretched by a group or
// placed by a macro, a mesh's square
// (with and without vertex normals) and the same scaled and moved by a group
// light the floor below them with the light many paths find without the
// sampling (their material also worn by a cylinder, which is never sampled),
// and a square's light is the analytic one; at equal paths the sampling
// leaves far less noise.
TEST(PathTracing, EmissiveBoxesAndMeshesAreSampledAsLights) {
    const std::string stretch = "#group_begin --\n 0.5 0 0 0\n 0 2 0 0\n 0 0 1 1\n 0 0 0 1\n";
    const std::string lift = "#group_begin --\n 1 0 0 0\n 0 1 0 0\n 0 0 1 1\n 0 0 0 1\n";
    struct Case {
        const char* label;
        std::string lamp;
        double analytic;  // the floor's red bytes below it
        double noise;     // the most noise of the sampled picture
    };
    const double square = rectangleBytes(0.8, 1.2, 0.5, 0.5, 1);
    const double strip = rectangleBytes(0.8, 1.2, 0.25, 1, 1);
    const Case cases[] = {
        {"a flat box", "#box -m lamp -- 0 0 1  1 1 0.001\n", square, 2.5},
        {"a box stretched by a group", stretch + "#box -m lamp -- 0 0 0  1 1 0.001\n#group_end\n", strip, 4.0},
        {"a box placed by a macro", "#macro_begin -n panel --\n#box -m lamp -- 0 0 0  1 1 0.001\n#macro_end\n" + lift +
             "#macro_instance panel\n#group_end\n", square, 2.5},
        {"a mesh's square", lift + "#mesh -m lamp -f quad.obj --\n#group_end\n", square, 2.5},
        {"a smooth mesh's square", lift + "#mesh -m lamp -f smooth.obj --\n#group_end\n", square, 2.5},
        {"a mesh stretched by a group", stretch + "#mesh -m lamp -f smooth.obj --\n#group_end\n", strip, 4.0},
    };
    const std::vector<std::pair<std::string, std::string>> files = {{"quad.obj", kQuadObj},
                                                                     {"smooth.obj", kSmoothQuadObj}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const Picture sampled = render(litFloor("1.2 1.2 1.2", c.lamp, true), {"-p", "-j", "4"}, 16, files);
        const Picture unsampled = render(litFloor("1.2 1.2 1.2", c.lamp, false), {"-p", "-j", "4"}, 16, files);
        const Picture many = render(litFloor("1.2 1.2 1.2", c.lamp, false), {"-p", "-j", "32"}, 16, files);
        EXPECT_NEAR(meanRed(many), c.analytic, 1.5);
        EXPECT_NEAR(meanRed(sampled), c.analytic, 1.0);
        EXPECT_LT(rmse(sampled, c.analytic), c.noise);
        EXPECT_GT(rmse(unsampled, c.analytic), 3.0 * rmse(sampled, c.analytic));
    }
}

// A texture filters the light of an emissive triangle or mesh, and the
// points drawn on them take it at their texture coordinates: a quad whose
// texture's left half is black and right half grey 0.8 lights the floor
// below its grey half, with the light many paths find without the sampling
// (the material also worn by a cylinder) and with less noise; a floor
// point below the black half gets only the grey half's light.
TEST(PathTracing, TexturedEmittersAreSampledThroughTheirTexture) {
    std::string texture;
    {
        TempDir dir;
        Image picture(2, 1);
        const double black[3] = {0, 0, 0};
        const double grey[3] = {0.8, 0.8, 0.8};
        picture.setPixel(0, 0, black);
        picture.setPixel(1, 0, grey);
        CaptureStderr quiet;
        ASSERT_EQ(picture.save(dir.file("half.bmp").c_str()), 0);
        texture = readFileBytes(dir.file("half.bmp"));
    }
    const std::string uvQuad = "v -0.5 -0.5 0\nv 0.5 -0.5 0\nv 0.5 0.5 0\nv -0.5 0.5 0\n"
                               "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nf 1/1 2/2 3/3 4/4\n";
    const std::vector<std::pair<std::string, std::string>> files = {{"half.bmp", texture}, {"quad.obj", uvQuad}};
    const std::string lift = "#group_begin --\n 1 0 0 0\n 0 1 0 0\n 0 0 1 1\n 0 0 0 1\n";
    const std::string lamps[] = {
        "#triangle -m lamp -t -- -0.5 -0.5 1  0 0   0.5 -0.5 1  1 0   0.5 0.5 1  1 1\n"
        "#triangle -m lamp -t -- -0.5 -0.5 1  0 0   0.5 0.5 1  1 1   -0.5 0.5 1  0 1\n",
        lift + "#mesh -m lamp -f quad.obj --\n#group_end\n",
    };
    for (const std::string& lamp : lamps) {
        SCOPED_TRACE(lamp);
        // The floor's point at x = 0.25 is below the middle of the grey half.
        const auto scene = [&](bool sampled, const char* x) {
            return "#version QRBKX417FALL2002\n#camera " + std::string(x) +
                   " 0 2  -1 0 -1  0 0 1  2\n#background 0 0 0\n" + material("floor", "0.8 0.8 0.8") +
                   "#material -n lamp -t half.bmp -- 0 0 0  0 0 0  0 0 0  1.5 1.5 1.5  0 0 1\n"
                   "#box -m floor -- 0 0 -0.05  20 20 0.1\n" +
                   lamp + (sampled ? "" : "#cylinder -m lamp -- 0 0 100  0.001 0.001\n");
        };
        // The camera looks at (x - 2, 0, 0).
        for (const char* x : {"2.25", "1.75"}) {
            SCOPED_TRACE(x);
            const Picture sampled = render(scene(true, x), {"-p", "-j", "4"}, 16, files);
            const Picture unsampled = render(scene(false, x), {"-p", "-j", "4"}, 16, files);
            const Picture many = render(scene(false, x), {"-p", "-j", "32"}, 16, files);
            const double reference = meanRed(many);
            EXPECT_GT(reference, 10.0);
            EXPECT_NEAR(meanRed(sampled), reference, 1.5);
            // Points are drawn by area, the texture not counted: half of them
            // fall on the black half, which leaves more noise than on a plain
            // lamp, and still less than the paths' own directions.
            EXPECT_GT(rmse(unsampled, reference), 1.5 * rmse(sampled, reference));
        }
    }
}

// A mesh material whose cut-out map takes away all of its faces lights
// nothing, sampled or not: its faces are no lights.
TEST(PathTracing, AnEmitterCutAwayByItsMapLightsNothing) {
    std::string cut;
    {
        TempDir dir;
        Image picture(2, 2);
        CaptureStderr quiet;
        ASSERT_EQ(picture.save(dir.file("cut.bmp").c_str()), 0);
        cut = readFileBytes(dir.file("cut.bmp"));
    }
    const std::vector<std::pair<std::string, std::string>> files = {
        {"cut.bmp", cut},
        {"glow.mtl", "newmtl glow\nKd 0 0 0\nKe 5 5 5\nmap_d cut.bmp\n"},
        {"quad.obj", "mtllib glow.mtl\nusemtl glow\nv -0.5 -0.5 0\nv 0.5 -0.5 0\nv 0.5 0.5 0\nv -0.5 0.5 0\n"
                     "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nf 1/1 2/2 3/3 4/4\n"}};
    const std::string lamp = "#group_begin --\n 1 0 0 0\n 0 1 0 0\n 0 0 1 1\n 0 0 0 1\n"
                             "#mesh -m floor -f quad.obj --\n#group_end\n";
    const Picture p = render(litFloor("0 0 0", lamp, true), {"-p", "-j", "3"}, 16, files);
    EXPECT_EQ(meanRed(p), 0.0);
}

// Inside an emissive box of radiance L, whose inner sides light what it
// holds, a diffuse sphere of albedo a shows a L in every direction, and the
// walls L itself: from inside every face of the box is drawn. The mean of
// 36 pixels of 64 paths each has a noise of about half a level.
TEST(PathTracing, InsideAnEmissiveBoxEveryFaceIsALight) {
    const std::string scene = kHead + "#background 0 0 0\n" + material("ball", "0.8 0.8 0.8") +
                              material("walls", "0 0 0", "0 0 0", "0 0 1", "0.5 0.5 0.5") +
                              "#box -m walls -- 0 0 2  12 12 12\n#sphere -m ball -- 0 0 0 1\n";
    const Picture p = render(scene, {"-p", "-j", "8", "-r", "1"}, 24);
    EXPECT_EQ(p.at(0, 0, 0), 128);
    double sum = 0.0;
    int count = 0;
    for (int y = 9; y < 15; ++y)
        for (int x = 9; x < 15; ++x) {
            sum += p.at(x, y, 0);
            ++count;
        }
    EXPECT_NEAR(sum / count, 0.8 * 0.5 * 255, 1.5);
}

// Emitters a path could meet only by chance or never, and surfaces that
// return nothing: a path ends at them, never divides by a zero chance and
// writes no undefined colour. Emitters without area (a triangle on a line,
// boxes of no size, a sphere of radius 0, a mesh triangle on a point) are
// not lights, so the floor beside them stays black; a black surface that
// neither reflects nor lets through is black under any light; a glass slab
// seen edge-on, at grazing angles, with the longest paths, gives the same
// picture on one thread and on four.
TEST(PathTracing, PathsEndAtSurfacesAndEmittersThatGiveNothing) {
    const std::string degenerate = "#version QRBKX417FALL2002\n#camera 0 0 6  0 0 -1  0 1 0  25\n#background 0 0 0\n" +
                                   material("floor", "0.8 0.8 0.8") +
                                   material("lamp", "0 0 0", "0 0 0", "0 0 1", "5 5 5") +
                                   "#box -m floor -- 0 0 -1  8 8 0.1\n"
                                   "#triangle -m lamp -- -1 0 0  0 0 0  1 0 0\n"
                                   "#box -m lamp -- 0.5 0.5 0  0 0 0\n#box -m lamp -- -0.5 0.5 0  0 0.3 0\n"
                                   "#sphere -m lamp -- 0 -0.5 0  0\n#mesh -m lamp -f point.obj --\n";
    const std::vector<std::pair<std::string, std::string>> files = {
        {"point.obj", "v 0 1 0\nv 0 1 0\nv 0 1 0\nf 1 2 3\n"}};
    const Picture dark = render(degenerate, {"-p", "-j", "3", "-r", "20"}, 24, files);
    EXPECT_EQ(meanRed(dark), 0.0);

    const std::string black = kHead + "#background 0.5 0.5 0.5\n" + material("black", "0 0 0") +
                              "#light_point -- 1 1 1  2 2 4  1 0 0\n#sphere -m black -- 0 0 0 1\n";
    const Picture ball = render(black, {"-p", "-j", "2", "-r", "1000"}, 24);
    EXPECT_EQ(ball.at(12, 12, 0), 0);
    EXPECT_EQ(ball.at(0, 0, 0), 128);

    // The longest path bounds the light too: a floor lit only by an emitter
    // (no light directives) is black with no bounce after the camera ray
    // and lit with one; seen in a mirror it needs one more.
    const std::string lampOnly = "#version QRBKX417FALL2002\n#camera 0 -3 3  0 1 -1  0 0 1  30\n#background 0 0 0\n" +
                                 material("floor", "0.8 0.8 0.8") +
                                 material("lamp", "0 0 0", "0 0 0", "0 0 1", "3 3 3") +
                                 "#box -m floor -- 0 0 -0.05  20 20 0.1\n#sphere -m lamp -- 0 0 1.5 0.3\n";
    const std::string mirrored = "#version QRBKX417FALL2002\n#camera 0 -3 3  0 1 -1  0 0 1  10\n#background 0 0 0\n" +
                                 material("floor", "0.8 0.8 0.8") +
                                 material("lamp", "0 0 0", "0 0 0", "0 0 1", "30 30 30") +
                                 material("mirror", "0 0 0", "1 1 1", "1 0 1") +
                                 "#box -m mirror -- 0 0 -0.05  20 20 0.1\n#box -m floor -- 0 6 3  20 0.1 20\n"
                                 "#sphere -m lamp -- 2 4 2 0.5\n";
    struct Depth {
        const std::string* scene;
        const char* dark;
        const char* lit;
    };
    for (const Depth& d : {Depth{&lampOnly, "0", "1"}, Depth{&mirrored, "1", "2"}}) {
        SCOPED_TRACE(d.dark);
        const Picture short_ = render(*d.scene, {"-p", "-j", "2", "-r", d.dark}, 24);
        const Picture enough = render(*d.scene, {"-p", "-j", "2", "-r", d.lit}, 24);
        double shortSum = 0.0, enoughSum = 0.0;
        for (int x = 0; x < 24; ++x) {
            shortSum += short_.at(x, 23, 0);
            enoughSum += enough.at(x, 23, 0);
        }
        EXPECT_EQ(shortSum, 0.0);
        EXPECT_GT(enoughSum, 24.0);
    }

    const std::string grazing = "#version QRBKX417FALL2002\n#camera -3 0 0.001  1 0 0  0 0 1  20\n"
                                "#background 0.5 0.6 0.7\n" +
                                material("glass", "0 0 0", "0 0 0", "0 1 1.5") +
                                material("lamp", "0 0 0", "0 0 0", "0 0 1", "3 3 3") +
                                "#box -m glass -- 0 0 0  4 4 0.002\n#triangle -m lamp -- -1 -1 1  1 -1 1  0 1 1\n";
    const Picture one = render(grazing, {"-p", "-j", "3", "-r", "1000", "-t", "1"}, 24);
    const Picture four = render(grazing, {"-p", "-j", "3", "-r", "1000", "-t", "4"}, 24);
    EXPECT_TRUE(one.bytes == four.bytes);
}
