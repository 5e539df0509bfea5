// The renderer on several threads: rows handed on in order with their
// messages, a block of rows rendered on its own, and the progressive display
// driven from the calling thread with the rows from the top.
#include "render/renderer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iomanip>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "image/image.h"
#include "model/settings.h"
#include "render/raytrace.h"
#include "render/render_testing.h"
#include "model/scene_links.h"
#include "model/shape_group.h"
#include "scene/group.h"
#include "scene/ray_file.h"
#include "support/capture.h"
#include "util/messages.h"

namespace {

// A node of the scene that is never hit but writes a line to the
// diagnostic stream for every ray through the right part of the picture,
// naming the ray's direction: each row's text is its own and any change of
// order shows.
class Announcer : public ShapeGroup {
public:
    double intersect(Intersection& rec) const override {
        const Vector3& d = rec.ray.direction;
        if (d[0] > 0.05) messages::stream() << std::setprecision(17) << "ray " << d[0] << ' ' << d[1] << '\n';
        return -1.0;
    }
    void accept(NodeVisitor&) const override {}
    int makeLinks(SceneLinks&) override { return 0; }
    std::istream& read(std::istream& in) override { return in; }
    std::ostream& write(std::ostream& out) const override { return out; }
};

const char* kScene =
    "#camera 0 1 6  0 -0.2 -1  0 1 0  30\n"
    "#background 0.2 0.2 0.3\n"
    "#light_point -- 1 1 1  2 4 6  1 0 0\n"
    "#material -n m -- 0.2 0.2 0.2  0.6 0.5 0.4  0.4 0.4 0.4  0 0 0  0.3 0 1\n"
    "#sphere -m m -- 0 0 0 1\n";

struct Row {
    int row;
    std::string text;
};

std::vector<Row> renderBlock(const RayFile& scene, Image& image, int threads, int first, int last) {
    renderOptions->threads = threads;
    Renderer renderer(scene, *renderOptions, image.width(), image.height());
    EXPECT_EQ(renderer.threadCount(), threads);
    std::vector<Row> rows;
    renderer.renderRows(image, first, last, [&](int row, std::string& text) { rows.push_back({row, text}); });
    return rows;
}

bool sameRow(const Image& a, const Image& b, int y) {
    for (int x = 0; x < a.width(); ++x)
        if (pixelBytes(a, x, y) != pixelBytes(b, x, y)) return false;
    return true;
}

// The progressive display's probe: on which thread it runs, and whether the
// image shows the finished rows from the top when it is called.
struct DisplayProbe {
    std::thread::id caller;
    const Image* image = nullptr;
    const Image* finished = nullptr;
    int calls = 0;
    int offThread = 0;
    int rowsMissing = 0;
};
DisplayProbe probe;

void probeDisplay() {
    if (std::this_thread::get_id() != probe.caller) ++probe.offThread;
    for (int y = 0; y <= probe.calls && y < probe.image->height(); ++y)
        if (!sameRow(*probe.image, *probe.finished, y)) ++probe.rowsMissing;
    ++probe.calls;
}

}  // namespace

using ParallelRenderer = RenderTest;

TEST_F(ParallelRenderer, RowsOfABlockComeInOrderWithTheirMessages) {
    SceneRead read = scene(kScene);
    read.scene->root().addChild(std::make_unique<Announcer>());
    Image single(23, 40);
    Image many(23, 40);
    CaptureStderr quiet;
    const std::vector<Row> one = renderBlock(*read.scene, single, 1, 5, 31);
    const std::vector<Row> eight = renderBlock(*read.scene, many, 8, 5, 31);
    EXPECT_EQ(quiet.text(), "");  // the messages went to the rows, not the console

    ASSERT_EQ(eight.size(), 26u);
    int rowsWithText = 0;
    for (std::size_t k = 0; k < eight.size(); ++k) {
        EXPECT_EQ(eight[k].row, 5 + static_cast<int>(k));
        EXPECT_EQ(eight[k].text, one[k].text) << "row " << eight[k].row;
        if (!eight[k].text.empty()) ++rowsWithText;
    }
    EXPECT_GE(rowsWithText, 10);
    EXPECT_EQ(eight[20].text.find("ray 0."), 0u) << eight[20].text;
    EXPECT_EQ(single.byteCount(), many.byteCount());
    EXPECT_EQ(std::memcmp(single.data(), many.data(), single.byteCount()), 0);

    // Only the block's rows were written.
    const Image blank(23, 40);
    for (int y : {0, 4, 31, 39}) EXPECT_TRUE(sameRow(many, blank, y)) << "row " << y;
    EXPECT_FALSE(sameRow(many, blank, 30));
}

TEST_F(ParallelRenderer, ProgressiveDisplayShowsRowsFromTheTopFromTheCallingThread) {
    SceneRead read = scene(kScene);
    read.scene->root().addChild(std::make_unique<Announcer>());
    const int height = 50;  // more rows than one band of four threads
    Image finished(17, height);
    {
        CaptureStderr quiet;
        renderBlock(*read.scene, finished, 1, 0, height);
    }

    renderOptions->threads = 4;
    renderOptions->progressiveDisplay = true;
    renderOptions->quiet = false;
    Image image(17, height);
    probe = DisplayProbe{std::this_thread::get_id(), &image, &finished};
    setDisplayRoutine(probeDisplay);
    CaptureStderr capture;
    raytrace(*read.scene, image);
    setDisplayRoutine(nullptr);

    EXPECT_EQ(probe.calls, height);
    EXPECT_EQ(probe.offThread, 0);
    EXPECT_EQ(probe.rowsMissing, 0);
    EXPECT_EQ(std::memcmp(image.data(), finished.data(), image.byteCount()), 0);

    // The rows' messages still reach the console in row order, and no dots.
    renderOptions->threads = 1;
    Image again(17, height);
    CaptureStderr oneThread;
    raytrace(*read.scene, again);
    EXPECT_NE(capture.text(), "");
    std::istringstream lines(capture.text());
    for (std::string line; std::getline(lines, line);) EXPECT_EQ(line.compare(0, 4, "ray "), 0) << line;
    EXPECT_EQ(oneThread.text(), capture.text());
}

TEST(RenderThreadCount, ZeroMeansEveryHardwareThreadAndLargeCountsAreBounded) {
    EXPECT_GE(renderThreadCount(0), 1);
    EXPECT_EQ(renderThreadCount(0), renderThreadCount(-1));
    EXPECT_EQ(renderThreadCount(1), 1);
    EXPECT_EQ(renderThreadCount(7), 7);
    EXPECT_EQ(renderThreadCount(100000), kMaxRenderThreads);
}
