// Anti-aliasing (-j) and soft shadows (-h) through the render loop: the
// default counts keep the one-ray picture, jittered grids soften only
// edges, sized lights cast penumbrae, and every picture is a function of
// the scene and the options alone.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "image/image.h"
#include "render/raytrace.h"
#include "render/sampler.h"
#include "render/render_testing.h"
#include "scene/ray_file.h"

namespace {

// A black triangle and a black box on a white background, no light: every
// ray sees either pure black or pure white. The edges cross pixels at
// arbitrary places and angles.
const char* kEdges =
    "#camera 0 0 5  0 0 -1  0 1 0  30\n"
    "#background 1 1 1\n"
    "#material -n black -- 0 0 0  0 0 0  0 0 0  0 0 0  0 0 1\n"
    "#triangle -m black -- -2.1 -1.7 0  -0.3 -1.55 0  -1.4 1.9 0\n"
    "#box -m black -- 1.03 0.27 0  1.37 2.11 0.1\n";

// A white floor, a wall standing on it along the y axis and a low sun from
// the -x side: the wall's shadow falls on x > 0, its edge softened by the
// sun's angular radius. The camera looks straight down at the shadow.
std::string wallScene(const std::string& light) {
    return "#camera 2 0 10  0 0 -1  0 1 0  25\n"
           "#background 0 0 0\n"
           "#material -n white -- 0 0 0  1 1 1  0 0 0  0 0 0  0 0 1\n"
           "#box -m white -- 0 0 -0.05  40 40 0.1\n"
           "#box -m white -- -0.05 0 1  0.1 20 2\n" +
           light;
}

// The same floor under a point light with a sphere above it.
std::string sphereShadowScene(const std::string& light) {
    return "#camera 0 0 10  0 0 -1  0 1 0  20\n"
           "#background 0.2 0.3 0.4\n"
           "#ambient 0.1 0.1 0.1\n"
           "#material -n white -- 1 1 1  0.8 0.8 0.8  0.3 0.3 0.3  0 0 0  0.3 0 1\n"
           "#box -m white -- 0 0 -0.05  40 40 0.1\n"
           "#sphere -m white -- 0.3 0.2 1.5 0.8\n" +
           light;
}

class SamplingRender : public RenderTest {
protected:
    std::unique_ptr<Image> render(const std::string& directives, int jitter, int shadows, int width = 40,
                                  int height = 40) {
        SceneRead read = scene(directives);
        renderOptions->jitterRays = jitter;
        renderOptions->shadowRays = shadows;
        auto image = std::make_unique<Image>(width, height);
        raytrace(*read.scene, *image);
        return image;
    }

    static std::vector<unsigned char> bytes(const std::unique_ptr<Image>& image) {
        return std::vector<unsigned char>(image->data(), image->data() + image->byteCount());
    }
};

}  // namespace

TEST_F(SamplingRender, CountsOfOneOrLessAreTheOneRayPicture) {
    const std::string lit = sphereShadowScene("#light_point -- 1 1 1  1 1 6  1 0 0\n");
    const std::string sized = sphereShadowScene("#light_point -r 0.7 -- 1 1 1  1 1 6  1 0 0\n"
                                                "#light_dir -a 5 -- 0.3 0.3 0.3  1 -1 -2\n");
    const std::string sizeless = sphereShadowScene("#light_point -- 1 1 1  1 1 6  1 0 0\n"
                                                   "#light_dir -- 0.3 0.3 0.3  1 -1 -2\n");
    const auto reference = bytes(render(lit, 0, 0));
    const auto sizelessReference = bytes(render(sizeless, 0, 0));
    for (int count : {-5, 0, 1}) {
        EXPECT_EQ(bytes(render(lit, count, 0)), reference) << "-j " << count;
        EXPECT_EQ(bytes(render(lit, 0, count)), reference) << "-h " << count;
        // Sized lights with one shadow ray shade as the same lights without a size.
        EXPECT_EQ(bytes(render(sized, 0, count)), sizelessReference) << "-h " << count;
    }
    // Without a size, any number of shadow rays is the one hard ray.
    EXPECT_EQ(bytes(render(lit, 0, 16)), reference);
    EXPECT_EQ(bytes(render(sizeless, 0, 16)), sizelessReference);
}

TEST_F(SamplingRender, ADiscOfRadiusZeroIsThePointLight) {
    const auto point = bytes(render(sphereShadowScene("#light_point -- 1 1 1  1 1 6  1 0 0\n"), 3, 16));
    EXPECT_EQ(bytes(render(sphereShadowScene("#light_point -r 0 -- 1 1 1  1 1 6  1 0 0\n"), 3, 16)), point);
    const auto spot = bytes(render(sphereShadowScene("#light_spot -- 1 1 1  1 1 6  0 0 -1  1 0 0  40 0.1\n"), 0, 9));
    EXPECT_EQ(bytes(render(sphereShadowScene("#light_spot -r 0 -- 1 1 1  1 1 6  0 0 -1  1 0 0  40 0.1\n"), 0, 9)),
              spot);
    const auto sun = bytes(render(sphereShadowScene("#light_dir -- 1 1 1  -1 -1 -3\n"), 0, 9));
    EXPECT_EQ(bytes(render(sphereShadowScene("#light_dir -a 0 -- 1 1 1  -1 -1 -3\n"), 0, 9)), sun);
}

TEST_F(SamplingRender, JitteredSamplesSoftenOnlyTheEdges) {
    const auto sharpImage = render(kEdges, 0, 0);
    const auto smoothImage = render(kEdges, 4, 0);
    const Image& sharp = *sharpImage;
    const Image& smooth = *smoothImage;
    int black = 0;
    int intermediate = 0;
    for (int y = 0; y < sharp.height(); ++y)
        for (int x = 0; x < sharp.width(); ++x) {
            const auto one = pixelBytes(sharp, x, y);
            // One ray per pixel: black or white, nothing between.
            ASSERT_TRUE(one == (std::array<int, 3>{0, 0, 0}) || one == (std::array<int, 3>{255, 255, 255}))
                << x << ", " << y;
            if (one[0] == 0) ++black;

            // Does the one-ray picture hold both colours around this pixel?
            bool sawBlack = false;
            bool sawWhite = false;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = x + dx;
                    const int ny = y + dy;
                    if (nx < 0 || ny < 0 || nx >= sharp.width() || ny >= sharp.height()) continue;
                    (pixelBytes(sharp, nx, ny)[0] == 0 ? sawBlack : sawWhite) = true;
                }
            const auto many = pixelBytes(smooth, x, y);
            EXPECT_EQ(many[0], many[1]);
            EXPECT_EQ(many[0], many[2]);
            if (many[0] != 0 && many[0] != 255) {
                ++intermediate;
                EXPECT_TRUE(sawBlack && sawWhite) << "grey away from an edge at " << x << ", " << y;
            } else if (!(sawBlack && sawWhite)) {
                EXPECT_EQ(many, one) << "inside a region at " << x << ", " << y;
            }
        }
    EXPECT_GT(black, 100);
    // The two outlines run about 75 pixels; nearly every pixel they cross is grey.
    EXPECT_GT(intermediate, 60);
}

TEST_F(SamplingRender, APenumbraBrightensSteadilyFromTheUmbraOutwards) {
    // Sun from the -x side at 45 degrees, 10 degrees of angular radius: the
    // wall of height 2 throws an umbra up to x = 2 tan 35 = 1.4 and a
    // penumbra to x = 2 tan 55 = 2.86; the camera sees x from about -2.7 to 6.7.
    const std::string soft = wallScene("#light_dir -a 10 -- 1 1 1  1 0 -1\n");
    const std::string hard = wallScene("#light_dir -- 1 1 1  1 0 -1\n");
    constexpr int kSize = 80;
    const auto penumbraImage = render(soft, 0, 64, kSize, kSize);
    const auto edgeImage = render(hard, 0, 64, kSize, kSize);
    const Image& penumbra = *penumbraImage;
    const Image& edge = *edgeImage;
    // Pixel column c sees x = 2 + (c + 0.5 - 40) * 4.663 / 40.
    const auto xOf = [](int column) { return 2.0 + (column + 0.5 - 40.0) * (10.0 * 0.46630765815) / 40.0; };
    for (int row : {20, 40, 61}) {
        int previous = -1;
        int rising = 0;
        for (int c = 0; c < kSize; ++c) {
            const double x = xOf(c);
            if (x < 0.2) continue;  // the wall itself
            const int value = pixelBytes(penumbra, c, row)[0];
            const int hardValue = pixelBytes(edge, c, row)[0];
            EXPECT_GE(value, previous) << "column " << c << " x " << x;
            if (value > previous && previous > 0) ++rising;
            if (x < 1.3) {
                EXPECT_EQ(value, 0) << "umbra at x " << x;
            } else if (x > 3.0) {
                EXPECT_EQ(value, hardValue) << "full light at x " << x;
            }
            previous = value;
        }
        // The penumbra spreads over a dozen columns, the hard edge over none.
        EXPECT_GE(rising, 8) << "row " << row;
    }
}

TEST_F(SamplingRender, SamplesAreTheSameEveryRun) {
    const std::string sized = sphereShadowScene("#light_point -r 0.7 -- 1 1 1  1 1 6  1 0 0\n"
                                                "#light_spot -r 0.3 -- 0.5 0.5 0.5  -2 0 5  0.3 0 -1  1 0 0  50 0\n");
    const auto first = bytes(render(sized, 3, 8));
    EXPECT_EQ(bytes(render(sized, 3, 8)), first);
    EXPECT_NE(bytes(render(sized, 0, 8)), first);
    EXPECT_NE(bytes(render(sized, 3, 0)), first);
}

TEST_F(SamplingRender, CountsAboveTheCapsAreTracedAtTheCaps) {
    // The menu prompts store any integer; the render loop never casts more
    // than 64 x 64 rays per pixel, nor a light more than 4096 shadow rays.
    const std::string edges = kEdges;
    EXPECT_EQ(bytes(render(edges, 1000000, 0, 3, 2)), bytes(render(edges, 64, 0, 3, 2)));
    const std::string sized = sphereShadowScene("#light_point -r 0.7 -- 1 1 1  1 1 6  1 0 0\n");
    EXPECT_EQ(bytes(render(sized, 0, 2000000000, 4, 3)), bytes(render(sized, 0, kMaxShadowRays, 4, 3)));
}
