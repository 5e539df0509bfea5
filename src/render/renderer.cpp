#include "render/renderer.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <mutex>
#include <vector>

#include <tbb/blocked_range.h>
#include <tbb/info.h>
#include <tbb/parallel_for.h>

#include "image/image.h"
#include "model/camera.h"
#include "model/ray.h"
#include "model/settings.h"
#include "scene/ray_file.h"

namespace {

constexpr double kPi = 3.141592653589793;
// The console progress value drops by this much for every dot written.
constexpr double kDotStep = 1.0 / 79.0;
// With progressive display a band holds this many rows per thread: enough
// work for the threads to balance, few enough for the window to follow.
constexpr int kBandRowsPerThread = 4;

// Finished rows waiting for the rows above them. A row is handed on once
// it and every row above it are done; the lock is taken once per row.
class RowOrder {
public:
    RowOrder(int first, int last, const RowReady& ready)
        : first_(first), next_(first), text_(last - first), done_(last - first, 0), ready_(ready) {}

    std::string& text(int row) { return text_[row - first_]; }

    void finish(int row) {
        const std::lock_guard<std::mutex> lock(mutex_);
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
    std::mutex mutex_;
};

}  // namespace

int renderThreadCount(int requested) {
    if (requested <= 0) return std::max(1, tbb::info::default_concurrency());
    return std::min(requested, kMaxRenderThreads);
}

Renderer::Renderer(const RayFile& scene, const RenderOptions& options, int width, int height)
    : scene_(scene),
      options_(options),
      width_(width),
      height_(height),
      depth_(std::min(options.recursiveDepth, kMaxRecursiveDepth)),
      limit_(static_cast<float>(options.contributionLimit)),
      threads_(renderThreadCount(options.threads)) {
    const Camera& cam = scene.camera();
    eye_ = cam.position();
    up_ = cam.up();
    right_ = cam.right();
    // Distance from the eye to the image plane in pixel widths: the plane is
    // `height` pixels high there, so the vertical field of view is twice the
    // camera's half-height angle.
    const double planeDistance = height / (2.0 * std::tan(cam.halfHeightAngle() * kPi / 180.0));
    const Point3 centre = eye_ + cam.direction() * planeDistance;
    topLeft_ = centre + up_ * (height / 2.0) - right_ * (width / 2.0);

    if (threads_ > tbb::info::default_concurrency())
        parallelism_ = std::make_unique<tbb::global_control>(tbb::global_control::max_allowed_parallelism,
                                                             static_cast<std::size_t>(threads_));
    arena_.initialize(threads_);
}

Renderer::~Renderer() = default;

Color3 Renderer::pixelColor(int x, int y) const {
    const Point3 pixel = topLeft_ + right_ * (x + 0.5) - up_ * (y + 0.5);
    Ray ray;
    ray.setOrigin(eye_);
    ray.setDirection(Vector3(eye_, pixel));
    Color3 color = scene_.getColor(ray, depth_, limit_);
    // Hits come back clamped; a background outside [0, 1] is clamped here so
    // the stored byte is its nearest displayable value.
    color.clamp(0.0, 1.0);
    return color;
}

void Renderer::traceRow(Image& image, int y) const {
    for (int x = 0; x < width_; ++x) {
        const Color3 color = pixelColor(x, y);
        const double rgb[3] = {color[0], color[1], color[2]};
        image.setPixel(x, y, rgb);
    }
}

void Renderer::renderRows(Image& image, int first, int last, const RowReady& ready) {
    first = std::max(first, 0);
    last = std::min(last, height_);
    if (first >= last) return;
    RowOrder order(first, last, ready);
    arena_.execute([&] {
        // Grain of one row: the partitioner splits as far as the threads
        // need, and idle threads steal rows from busy ones.
        tbb::parallel_for(tbb::blocked_range<int>(first, last, 1), [&](const tbb::blocked_range<int>& rows) {
            ThreadScratch& scratch = scratch_.local();
            for (int y = rows.begin(); y != rows.end(); ++y) {
                scratch.sink.setTarget(&order.text(y));
                {
                    const messages::Redirect toRow(scratch.out);
                    traceRow(image, y);
                }
                scratch.sink.setTarget(nullptr);
                order.finish(y);
            }
        });
    });
}

void Renderer::render(Image& image, DisplayRoutine display) {
    if (options_.progressiveDisplay) {
        // The window may be drawn from this thread only: the band's rows are
        // shown one by one after the band is done.
        const int band = std::max(1, threads_ * kBandRowsPerThread);
        std::vector<std::string> bandText(static_cast<std::size_t>(band));
        for (int first = 0; first < height_; first += band) {
            const int last = std::min(height_, first + band);
            renderRows(image, first, last, [&](int row, std::string& text) { bandText[row - first].swap(text); });
            for (int row = first; row < last; ++row) {
                std::string& text = bandText[row - first];
                if (!text.empty()) {
                    std::cerr << text << std::flush;
                    std::string().swap(text);
                }
                if (display != nullptr) display();
            }
        }
        return;
    }

    double progress = 1.0;
    renderRows(image, 0, height_, [&](int row, std::string& text) {
        if (!text.empty()) std::cerr << text << std::flush;
        if (!options_.quiet && static_cast<double>(row) / height_ <= progress) {
            std::cerr << '.' << std::flush;
            progress -= kDotStep;
        }
    });
}
