#include "render/renderer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <iostream>
#include <mutex>
#include <vector>

#include <tbb/info.h>

#include "image/image.h"
#include "image/srgb.h"
#include "lexer/report.h"
#include "model/allowed_threads.h"
#include "model/camera.h"
#include "model/settings.h"
#include "render/integrator.h"
#include "render/path_integrator.h"
#include "render/pixel_samples.h"
#include "render/row_report.h"
#include "render/terminal_progress.h"
#include "render/visibility.h"
#include "scene/ray_file.h"
#include "util/parallel_loop.h"

namespace {

// With progressive display a band holds this many rows per thread: enough
// work for the threads to balance, few enough for the window to follow.
constexpr int kBandRowsPerThread = 4;

using Clock = std::chrono::steady_clock;

}  // namespace

// Finished rows waiting for the rows above them. A row is handed on once
// it and every row above it are done; the lock is taken once per row.
class Renderer::RowOrder {
public:
    RowOrder(int first, int last, const RowReady& ready, const RowCost* cost)
        : first_(first), next_(first), text_(last - first), done_(last - first, 0), ready_(ready), cost_(cost) {}

    std::string& text(int row) { return text_[row - first_]; }
    bool timed() const { return cost_ != nullptr; }

    void finish(int row, double seconds) {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (cost_ != nullptr) (*cost_)(row, seconds);
        done_[row - first_] = 1;
        while (next_ - first_ < static_cast<int>(done_.size()) && done_[next_ - first_] != 0) {
            std::string& text = text_[next_ - first_];
            ready_(next_, text);
            std::string().swap(text);  // give back what a message took
            ++next_;
        }
    }

private:
    const int first_;
    int next_;
    std::vector<std::string> text_;
    std::vector<char> done_;
    const RowReady& ready_;
    const RowCost* cost_;
    std::mutex mutex_;
};

// One call of renderRows: what every body of its loop works on.
struct Renderer::RowsJob {
    const RowTask& task;
    RowOrder& order;
    const std::atomic<bool>* stop;
};

int renderThreadCount(int requested) {
    if (requested <= 0) return std::max(1, tbb::info::default_concurrency());
    return std::min(requested, kMaxRenderThreads);
}

Renderer::Renderer(const RayFile& scene, const RenderOptions& options, int width, int height)
    : Renderer(scene, scene.camera(), options, width, height) {}

Renderer::Renderer(const RayFile& scene, const Camera& cam, const RenderOptions& options, int width, int height,
                   std::shared_ptr<const Emitters> emitters)
    : scene_(scene),
      options_(options),
      width_(width),
      height_(height),
      looking_(cam.seesImage(width, height)),
      srgb_(options.srgb),
      dropped_(static_cast<std::size_t>(std::max(height, 0)), 0),
      threads_(renderThreadCount(options.threads)) {
    frame_.eye = cam.position();
    frame_.up = cam.up();
    frame_.right = cam.right();
    // Distance from the eye to the image plane in pixel widths: the plane is
    // `height` pixels high there, so the vertical field of view is twice the
    // camera's half-height angle.
    const double planeDistance = cam.imagePlaneDistance(width, height);
    const Point3 centre = frame_.eye + cam.direction() * planeDistance;
    frame_.topLeft = centre + frame_.up * (height / 2.0) - frame_.right * (width / 2.0);
    // The lens needs several samples per pixel to be seen; with one ray per
    // pixel the camera stays a pinhole, and says so once per render (to the
    // diagnostic stream, which the live view keeps for the camera's picture).
    const Lens& lens = scene.lens();
    if (lens.hasAperture() && looking_) {
        if (std::min(options.jitterRays, kMaxJitterRays) >= 2) {
            frame_.lensRadius = lens.aperture();
            frame_.focusScale = lens.focalDistance() / planeDistance;
            const int side = std::min(options.jitterRays, kMaxJitterRays);
            frame_.lensSamples = side * side;
        } else {
            report::warning(report::kNowhere, "Lens: depth of field needs -j 2 or more; the camera stays a pinhole");
        }
    }

    // Filtered texture lookups: camera rays carry their neighbours a pixel
    // step away, shrunk with the samples per side (each sample stands for
    // a smaller part of the pixel), but to no less than an eighth of it.
    if (options.filterTextures) {
        const int side = std::min(options.jitterRays, kMaxJitterRays);
        frame_.differentialStep = side >= 2 ? std::max(0.125, 1.0 / side) : 1.0;
    }

    sampling_.jitterRays = options.jitterRays;
    sampling_.shadowRays = options.shadowRays;
    sampling_.threshold = options.threshold;
    sampling_.clampSamples = !options.pathTracing;
    if (options.pathTracing)
        integrator_ = std::make_unique<PathIntegrator>(scene, options.recursiveDepth, std::move(emitters));
    else
        integrator_ = std::make_unique<RecursiveIntegrator>(
            scene, std::min(options.recursiveDepth, kMaxRecursiveDepth), static_cast<float>(options.contributionLimit));

    // The adaptive passes' order of a pixel's cells, made once for every
    // block of rows this renderer traces.
    if (adaptive()) adaptiveOrder_ = farthestPointOrder(std::min(sampling_.jitterRays, kMaxJitterRays));

    if (threads_ > tbb::info::default_concurrency())
        parallelism_ = std::make_unique<tbb::global_control>(tbb::global_control::max_allowed_parallelism,
                                                             static_cast<std::size_t>(threads_));
    if (threads_ > 1) reserveThreadStacks();
    arena_.initialize(threads_);
}

Renderer::~Renderer() = default;

PixelColor Renderer::pixelColor(int x, int y, int* samples) const { return pixelColor(x, y, sampling_, samples); }

PixelColor Renderer::pixelColor(int x, int y, const PixelSampling& sampling, int* samples) const {
    if (samples != nullptr) *samples = 0;
    // A camera without a direction has no rays to cast.
    if (!looking_) {
        PixelColor background;
        background.linear = scene_.background();
        background.shown = background.linear;
        background.shown.clamp(0.0, 1.0);
        return background;
    }
    return samplePixel(*integrator_, frame_, x, y, sampling, samples);
}

void Renderer::storePixel(Image& image, int x, int y, const PixelColor& color) const {
    double rgb[3] = {color.shown[0], color.shown[1], color.shown[2]};
    if (srgb_)
        for (double& channel : rgb) channel = srgbEncode(channel);
    image.setPixel(x, y, rgb);
    if (image.hasLinear()) {
        const double linear[3] = {color.linear[0], color.linear[1], color.linear[2]};
        image.setLinear(x, y, linear);
    }
}

long long Renderer::droppedSamples(int first, int last) const {
    long long total = 0;
    for (int y = std::max(first, 0); y < std::min(last, height_); ++y) total += dropped_[static_cast<std::size_t>(y)];
    return total;
}

void Renderer::markEncoding(Image& image) const { image.setSrgb(srgb_); }

bool Renderer::adaptive() const { return looking_ && sampling_.threshold > 0.0 && sampling_.jitterRays >= 2; }

AdaptivePasses Renderer::adaptivePasses() const {
    return AdaptivePasses(*integrator_, frame_, sampling_, adaptiveOrder_, width_, height_);
}

void Renderer::traceRow(Image& image, int y, int* samples) {
    long long dropped = 0;
    for (int x = 0; x < width_; ++x) {
        const PixelColor color = pixelColor(x, y, samples != nullptr ? samples + x : nullptr);
        dropped += color.dropped;
        storePixel(image, x, y, color);
    }
    dropped_[static_cast<std::size_t>(y)] = dropped;
}

void Renderer::renderRows(Image& image, int first, int last, const RowReady& ready, std::vector<int>* samples,
                          TerminalProgress* progress) {
    first = std::max(first, 0);
    last = std::min(last, height_);
    if (first >= last) return;
    if (samples != nullptr) samples->assign(static_cast<std::size_t>(last - first) * width_, 0);
    if (adaptive()) {
        renderAdaptive(image, first, last, ready, samples, progress);
        return;
    }
    const RowCost cost = [&](int row, double seconds) { progress->rowDone(row, seconds); };
    if (progress != nullptr) {
        progress->plan({{last - first, 0}});
        progress->begin(0, first, last);
    }
    forRows(first, last,
            [&](int y) { traceRow(image, y, samples != nullptr ? samples->data() + (y - first) * width_ : nullptr); },
            ready, nullptr, progress != nullptr ? &cost : nullptr);
}

void Renderer::renderAdaptive(Image& image, int first, int last, const RowReady& ready, std::vector<int>* samples,
                              TerminalProgress* progress) {
    AdaptivePasses passes = adaptivePasses();
    const RowCost cost = [&](int row, double seconds) { progress->rowDone(row, seconds); };
    int stage = 0;
    if (progress != nullptr) {
        std::vector<RenderWork::Stage> stages;
        for (int a = first; a < last; a += kAdaptiveChunkRows)
            for (int k = 0; k < passes.passCount(); ++k)
                stages.push_back({std::min(last, a + kAdaptiveChunkRows) - a, k});
        progress->plan(std::move(stages));
    }
    std::vector<std::string> text;
    for (int a = first; a < last; a += kAdaptiveChunkRows) {
        const int b = std::min(last, a + kAdaptiveChunkRows);
        passes.prepare(a, b);
        text.assign(static_cast<std::size_t>(b - a), std::string());
        // A row's text is what each of its passes wrote, in pass order; the
        // halo rows' belongs to the chunk or block that owns them.
        const RowReady keep = [&](int row, std::string& rowText) {
            if (row >= a && row < b) text[static_cast<std::size_t>(row - a)] += rowText;
        };
        const RowReady hand = [&](int row, std::string& rowText) {
            std::string& all = text[static_cast<std::size_t>(row - a)];
            all += rowText;
            ready(row, all);
        };
        for (int k = 0; k < passes.passCount(); ++k) {
            const bool final = k + 1 == passes.passCount();
            if (progress != nullptr) progress->begin(stage++, passes.passFirst(k), passes.passLast(k));
            forRows(passes.passFirst(k), passes.passLast(k),
                    [&](int y) {
                        passes.traceRow(k, y);
                        if (!final) return;
                        long long dropped = 0;
                        for (int x = 0; x < width_; ++x) {
                            const PixelColor color = passes.color(x, y);
                            dropped += color.dropped;
                            storePixel(image, x, y, color);
                            if (samples != nullptr) (*samples)[static_cast<std::size_t>(y - first) * width_ + x] = passes.samples(x, y);
                        }
                        dropped_[static_cast<std::size_t>(y)] = dropped;
                    },
                    final ? hand : keep, nullptr, progress != nullptr ? &cost : nullptr);
        }
    }
}

void Renderer::forRows(int first, int last, const RowTask& task, const RowReady& ready,
                       const std::atomic<bool>* stop, const RowCost* cost) {
    first = std::max(first, 0);
    last = std::min(last, height_);
    if (first >= last) return;
    RowOrder order(first, last, ready, cost);
    RowsJob job{task, order, stop};
    arena_.execute([&] {
        // One row per task: idle threads steal rows from busy ones, since a
        // row under a glass ball costs many times one of sky.
        parallel::forEach(first, last, 1, [&](std::size_t row) {
            const int y = static_cast<int>(row);
            traceRows(job, y, y + 1);
        });
    });
}

void Renderer::traceRows(RowsJob& job, int begin, int end) {
    ThreadScratch& scratch = scratch_.local();
    for (int y = begin; y != end; ++y) {
        double seconds = 0.0;
        if (job.stop == nullptr || !job.stop->load(std::memory_order_relaxed)) {
            scratch.sink.setTarget(&job.order.text(y));
            Visibility::forgetBlockers();
            const auto began = job.order.timed() ? Clock::now() : Clock::time_point();
            {
                const messages::Redirect toRow(scratch.out);
                job.task(y);
            }
            if (job.order.timed()) seconds = std::chrono::duration<double>(Clock::now() - began).count();
            scratch.sink.setTarget(nullptr);
        }
        job.order.finish(y, seconds);
    }
}

void Renderer::render(Image& image, void (*display)()) {
    markEncoding(image);
    if (options_.progressiveDisplay) {
        // The window may be drawn from this thread only: the band's rows are
        // shown one by one after the band is done.
        const int band = std::max(1, threads_ * kBandRowsPerThread);
        std::vector<std::string> bandText(static_cast<std::size_t>(band));
        messages::RepeatedLines lines;
        for (int first = 0; first < height_; first += band) {
            const int last = std::min(height_, first + band);
            renderRows(image, first, last, [&](int row, std::string& text) { bandText[row - first].swap(text); });
            for (int row = first; row < last; ++row) {
                std::string& text = bandText[row - first];
                if (!text.empty()) {
                    lines.write(std::cerr, text);
                    std::string().swap(text);
                }
                if (display != nullptr) display();
            }
        }
        lines.writeCounts(std::cerr);
        writeDroppedSamples(droppedSamples(0, height_));
        return;
    }

    if (options_.progressLine && !options_.quiet) {
        TerminalProgress progress;
        renderRows(image, 0, height_, [&](int, std::string& text) { progress.rowText(text); }, nullptr, &progress);
        progress.finish();
    } else {
        RowReport report(height_, options_.quiet);
        renderRows(image, 0, height_, [&](int row, std::string& text) { report.row(row, text); });
        report.finish();
    }
    writeDroppedSamples(droppedSamples(0, height_));
}
