// The live trace on several threads: every pass taken is whole and of one
// camera, the coarse passes are blocks of one-ray pixels, the last pass is
// the batch picture, and a new start or a stop cancels the running passes
// between rows. Named Parallel* so the thread sanitizer run includes it.
#include "render/live_trace.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "image/image.h"
#include "model/camera.h"
#include "model/scene_links.h"
#include "model/settings.h"
#include "model/shape_group.h"
#include "render/raytrace.h"
#include "render/render_testing.h"
#include "scene/group.h"
#include "scene/ray_file.h"

namespace {

// A soft-shadowed sphere on a box: a light with a size, so shadow rays
// change the picture, and edges that jittered rays change.
const char* const kScene =
    "#camera 0 1.5 6  0 -0.25 -1  0 1 0  30\n"
    "#background 0.2 0.2 0.3\n"
    "#light_point -r 0.6 -- 1 1 1  2 4 4  1 0 0\n"
    "#material -n m -- 0.2 0.2 0.2  0.6 0.5 0.4  0.4 0.4 0.4  0 0 0  0.3 0 1\n"
    "#sphere -m m -- 0 0.6 0 0.6\n"
    "#box -m m -- 0 -0.1 0  6 0.2 6\n";

// Never hit; counts the rays that ask it.
class RayCounter : public ShapeGroup {
public:
    explicit RayCounter(std::atomic<long>& count) : count_(count) {}
    double intersect(Intersection&) const override {
        count_.fetch_add(1, std::memory_order_relaxed);
        return -1.0;
    }
    void accept(NodeVisitor&) const override {}
    int makeLinks(SceneLinks&) override { return 0; }
    std::istream& read(std::istream& in) override { return in; }
    std::ostream& write(std::ostream& out) const override { return out; }

private:
    std::atomic<long>& count_;
};

bool sameBytes(const Image& a, const Image& b) {
    return a.byteCount() == b.byteCount() && std::memcmp(a.data(), b.data(), a.byteCount()) == 0;
}

class ParallelLiveTrace : public RenderTest {
protected:
    // The batch picture of the scene through camera with the options.
    std::unique_ptr<Image> batch(RayFile& scene, const Camera& camera, int width, int height) {
        const Camera own = scene.camera();
        scene.camera() = camera;
        auto image = std::make_unique<Image>(width, height);
        raytrace(scene, *image);
        scene.camera() = own;
        return image;
    }

    // The one-ray picture of the camera (no jitter, hard shadows).
    std::unique_ptr<Image> oneRay(RayFile& scene, const Camera& camera, int width, int height) {
        const RenderOptions saved = *renderOptions;
        renderOptions->jitterRays = 0;
        renderOptions->shadowRays = 0;
        renderOptions->threshold = 0.0;
        auto image = batch(scene, camera, width, height);
        *renderOptions = saved;
        return image;
    }

    // A coarse pass: each block of side s shows its top left pixel's
    // one-ray colour.
    static bool showsBlocks(const Image& pass, const Image& oneRayPicture, int side) {
        for (int y = 0; y < pass.height(); ++y)
            for (int x = 0; x < pass.width(); ++x)
                if (pixelBytes(pass, x, y) != pixelBytes(oneRayPicture, x - x % side, y - y % side)) return false;
        return true;
    }

    static Camera turned(const Camera& camera, double dx, double dy) {
        Camera result = camera;
        result.beginNavigation();
        result.rotate(dx, dy);
        result.endNavigation();
        return result.settled();
    }
};

}  // namespace

TEST(LiveRefinement, StepsGrowToExactlyWhatTheSettingsAsk) {
    struct Case {
        int jitter, shadows;
        std::vector<std::pair<int, int>> steps;
    };
    const Case cases[] = {
        {0, 0, {}},
        {1, 1, {}},
        {4, 0, {{2, 0}, {4, 0}}},
        {3, 5, {{2, 4}, {3, 5}}},
        {4, 16, {{2, 4}, {4, 16}}},
        {0, 64, {{0, 4}, {0, 16}, {0, 64}}},
        {8, 1, {{2, 1}, {4, 1}, {8, 1}}},
    };
    for (const Case& c : cases) {
        PixelSampling full;
        full.jitterRays = c.jitter;
        full.shadowRays = c.shadows;
        full.threshold = 0.25;
        const std::vector<PixelSampling> steps = refinementSteps(full);
        ASSERT_EQ(steps.size(), c.steps.size()) << c.jitter << " " << c.shadows;
        for (std::size_t i = 0; i < steps.size(); ++i) {
            EXPECT_EQ(steps[i].jitterRays, c.steps[i].first);
            EXPECT_EQ(steps[i].shadowRays, c.steps[i].second);
            EXPECT_EQ(steps[i].threshold, 0.25);
        }
    }
}

TEST_F(ParallelLiveTrace, PassesAreWholeAndTheLastIsTheBatchPicture) {
    struct Case {
        int threads, jitter, shadows, passes;
        double threshold;
    };
    // 37 x 29: blocks cut by the picture's edges.
    const int width = 37;
    const int height = 29;
    for (const Case& c : {Case{1, 0, 0, 4, 0.0}, Case{4, 0, 0, 4, 0.0}, Case{1, 3, 5, 6, 0.0}, Case{4, 4, 16, 6, 0.0},
                          Case{4, 8, 16, 9, 0.02}}) {
        SCOPED_TRACE(testing::Message() << "-t " << c.threads << " -j " << c.jitter << " -h " << c.shadows << " -a "
                                        << c.threshold);
        SceneRead read = scene(kScene);
        RayFile& rayFile = *read.scene;
        renderOptions->threads = c.threads;
        renderOptions->recursiveDepth = 2;
        renderOptions->jitterRays = c.jitter;
        renderOptions->shadowRays = c.shadows;
        renderOptions->threshold = c.threshold;
        const Camera camera = turned(rayFile.camera(), 0.1, -0.05);
        const auto expected = batch(rayFile, camera, width, height);
        const auto blocks = oneRay(rayFile, camera, width, height);

        LiveTrace trace(rayFile);
        trace.start(camera, *renderOptions, width, height);
        Image shown(width, height);
        LivePass pass;
        int lastIndex = -1;
        while (trace.takePass(shown, pass, true)) {
            EXPECT_EQ(pass.start, 1u);
            EXPECT_EQ(pass.count, c.passes);
            EXPECT_GT(pass.index, lastIndex);
            lastIndex = pass.index;
            if (pass.index < 4) {
                EXPECT_EQ(pass.blockSide, 8 >> pass.index);
                EXPECT_TRUE(pass.last || showsBlocks(shown, *blocks, pass.blockSide)) << "pass " << pass.index;
            }
            if (pass.last) break;
        }
        EXPECT_TRUE(pass.last);
        EXPECT_EQ(pass.index, c.passes - 1);
        EXPECT_TRUE(sameBytes(shown, *expected));
        EXPECT_FALSE(trace.busy());
    }
}

// A drag: a new camera every few moments, passes taken in between. Every
// pass taken shows one camera whole; the last is that of the last camera.
TEST_F(ParallelLiveTrace, NewCamerasWhileTracingGiveOnlyWholePassesOfOneCamera) {
    SceneRead read = scene(kScene);
    RayFile& rayFile = *read.scene;
    renderOptions->threads = 4;
    const int width = 40;
    const int height = 32;
    std::vector<Camera> cameras;
    for (int i = 0; i < 12; ++i) cameras.push_back(turned(rayFile.camera(), 0.03 * i, 0.01 * i));

    LiveTrace trace(rayFile);
    struct Taken {
        LivePass pass;
        std::vector<unsigned char> bytes;
    };
    std::vector<Taken> taken;
    Image shown(width, height);
    for (const Camera& camera : cameras) {
        trace.start(camera, *renderOptions, width, height);
        LivePass pass;
        if (trace.takePass(shown, pass)) taken.push_back({pass, {shown.data(), shown.data() + shown.byteCount()}});
    }
    LivePass pass;
    while (trace.takePass(shown, pass, true)) {
        taken.push_back({pass, {shown.data(), shown.data() + shown.byteCount()}});
        if (pass.last && pass.start == cameras.size()) break;
    }
    ASSERT_FALSE(taken.empty());
    EXPECT_TRUE(taken.back().pass.last);
    EXPECT_EQ(taken.back().pass.start, cameras.size());

    unsigned previousStart = 0;
    for (const Taken& t : taken) {
        ASSERT_GE(t.pass.start, 1u);
        ASSERT_LE(t.pass.start, cameras.size());
        EXPECT_GE(t.pass.start, previousStart);
        previousStart = t.pass.start;
        const auto picture = oneRay(rayFile, cameras[t.pass.start - 1], width, height);
        Image copy(width, height);
        std::memcpy(copy.data(), t.bytes.data(), copy.byteCount());
        EXPECT_TRUE(showsBlocks(copy, *picture, t.pass.blockSide))
            << "camera " << t.pass.start << ", pass " << t.pass.index;
    }
}

// A long last pass is cut short between rows: by stop, and by a new start,
// whose passes then come.
TEST_F(ParallelLiveTrace, StopAndNewStartsCancelALongPassBetweenRows) {
    SceneRead read = scene(kScene);
    RayFile& rayFile = *read.scene;
    std::atomic<long> rays{0};
    rayFile.root().addChild(std::make_unique<RayCounter>(rays));
    renderOptions->threads = 4;
    renderOptions->jitterRays = 16;  // the last pass: 256 rays a pixel
    const int width = 40;
    const int height = 40;
    const long lastPassRays = long(width) * height * 256;

    LiveTrace trace(rayFile);
    unsigned starts = 0;
    for (const bool byStop : {true, false}) {
        SCOPED_TRACE(byStop ? "stop" : "new start");
        trace.start(rayFile.camera(), *renderOptions, width, height);
        ++starts;
        long raysAfter = -1;
        // As soon as the last pass's first row is done, the trace is stopped
        // or given a cheaper camera; the rows already being traced finish.
        RenderOptions cheap = *renderOptions;
        cheap.jitterRays = 0;
        const Camera other = turned(rayFile.camera(), 0.2, 0.0);
        trace.takeLastRows(
            [&](int, std::string&) {
                if (raysAfter >= 0) return;
                rays.store(0);
                if (byStop) {
                    trace.stop();
                    raysAfter = rays.load();
                } else {
                    raysAfter = 0;
                    trace.start(other, cheap, width, height);
                    ++starts;
                }
            },
            true);
        ASSERT_GE(raysAfter, 0);
        if (byStop) {
            EXPECT_FALSE(trace.busy());
            EXPECT_LT(raysAfter, lastPassRays / 2);
            continue;
        }
        Image shown(width, height);
        LivePass pass;
        while (trace.takePass(shown, pass, true) && !(pass.last && pass.start == starts)) {
        }
        EXPECT_TRUE(pass.last);
        EXPECT_EQ(pass.count, 4);
        EXPECT_LT(rays.load(), lastPassRays / 2);
        renderOptions->jitterRays = 0;
        EXPECT_TRUE(sameBytes(shown, *batch(rayFile, other, width, height)));
    }
}

// What setting up a camera says is told once per picture, with the last
// pass's messages, not at every start.
TEST_F(ParallelLiveTrace, ALensWithoutJitterIsToldWithTheLastPass) {
    SceneRead read = scene(std::string(kScene) + "#lens -- 0.2 6\n");
    RayFile& rayFile = *read.scene;
    renderOptions->threads = 4;
    LiveTrace trace(rayFile);
    std::string text;
    {
        CaptureStderr console;
        for (int i = 0; i < 3; ++i) trace.start(turned(rayFile.camera(), 0.01 * i, 0.0), *renderOptions, 24, 16);
        trace.takeLastRows([&](int, std::string& row) { text += row; }, true);
        EXPECT_EQ(console.text(), "");
    }
    EXPECT_EQ(text, "WARNING: Lens: depth of field needs -j 2 or more; the camera stays a pinhole\n");
}

namespace {

// Lit by an emissive box and triangle alone, with a glossy sphere between:
// path tracing draws points on both.
const char* const kEmitterScene =
    "#camera 0 1.5 6  0 -0.25 -1  0 1 0  30\n"
    "#background 0.05 0.05 0.1\n"
    "#material -n m -- 0 0 0  0.6 0.5 0.4  0.3 0.3 0.3  0 0 0  0.5 0 1\n"
    "#material -n lamp -- 0 0 0  0 0 0  0 0 0  3 3 2.5  0 0 1\n"
    "#material -n panel -- 0 0 0  0 0 0  0 0 0  0.5 1 2  0 0 1\n"
    "#sphere -m m -- 0 0.6 0 0.6\n"
    "#box -m m -- 0 -0.1 0  6 0.2 6\n"
    "#box -m lamp -- 1 2 0.5  0.6 0.05 0.6\n"
    "#triangle -m panel -- -2 0 -1  -1 0 -1  -1.5 1.5 -1\n";

}  // namespace

// Path traced, the passes refine to the batch picture of each camera in
// turn, the scene's emitters kept from one camera to the next and gathered
// again after a stop; with adaptive sampling too.
TEST_F(ParallelLiveTrace, PathTracedPassesEndInTheBatchPictureOfEachCamera) {
    const int width = 33;
    const int height = 25;
    for (const double threshold : {0.0, 0.05}) {
        SCOPED_TRACE(testing::Message() << "-a " << threshold);
        SceneRead read = scene(kEmitterScene);
        RayFile& rayFile = *read.scene;
        renderOptions->threads = 4;
        renderOptions->recursiveDepth = 4;
        renderOptions->jitterRays = 4;
        renderOptions->threshold = threshold;
        renderOptions->pathTracing = true;
        const Camera cameras[] = {rayFile.camera().settled(), turned(rayFile.camera(), 0.1, -0.05),
                                  rayFile.camera().settled()};
        LiveTrace trace(rayFile);
        for (std::size_t k = 0; k < 3; ++k) {
            SCOPED_TRACE(k);
            // Before the last camera the trace stops, as before a change of the scene.
            if (k == 2) trace.stop();
            const auto expected = batch(rayFile, cameras[k], width, height);
            trace.start(cameras[k], *renderOptions, width, height);
            Image shown(width, height);
            LivePass pass;
            while (trace.takePass(shown, pass, true) && !pass.last) {
            }
            EXPECT_TRUE(pass.last);
            EXPECT_TRUE(sameBytes(shown, *expected));
            // And it is not the ray tracer's picture.
            renderOptions->pathTracing = false;
            EXPECT_FALSE(sameBytes(shown, *batch(rayFile, cameras[k], width, height)));
            renderOptions->pathTracing = true;
        }
    }
}
