#include "render/live_trace.h"

#include <algorithm>
#include <cstring>
#include <ostream>

#include "image/image.h"
#include "render/path_integrator.h"
#include "render/renderer.h"
#include "scene/group.h"
#include "scene/ray_file.h"
#include "util/messages.h"

namespace {

// Sides of the blocks of the first passes, coarsest first; the last is
// every pixel.
constexpr int kBlockSides[] = {8, 4, 2, 1};
constexpr int kBlockPasses = static_cast<int>(sizeof(kBlockSides) / sizeof(kBlockSides[0]));

// The bytes of row y (0 at the top) of a three-channel image, whose rows
// are stored bottom up.
unsigned char* rowBytes(Image& image, int y) {
    return image.data() + std::size_t(image.height() - 1 - y) * std::size_t(image.width()) * 3;
}

bool hasSize(const std::unique_ptr<Image>& image, int width, int height) {
    return image && image->width() == width && image->height() == height;
}

// The rasters keep a film too, so that the window may save the picture as
// EXR (12 bytes a pixel more each).
void makeSize(std::unique_ptr<Image>& image, int width, int height) {
    if (hasSize(image, width, height)) return;
    image = std::make_unique<Image>(width, height);
    image->keepLinear();
}

// The film of row y (0 at the top), three floats a pixel.
float* rowFilm(Image& image, int y) { return image.linear() + std::size_t(y) * std::size_t(image.width()) * 3; }

}  // namespace

std::vector<PixelSampling> refinementSteps(const PixelSampling& full) {
    std::vector<PixelSampling> steps;
    // One ray through the centre and hard shadows already are what full asks.
    if (full.jitterRays <= 1 && full.shadowRays <= 1) return steps;
    // With 5 jittered and 10 shadow rays asked for, step starts at (1, 1) and the loop yields (2,
    // 4), (4, 10) and (5, 10).
    PixelSampling step = full;
    // A count of 1 or less is kept as it is: the loop does not change such a count, so it would
    // never end if the two differed here.
    step.jitterRays = full.jitterRays > 1 ? 1 : full.jitterRays;
    step.shadowRays = full.shadowRays > 1 ? 1 : full.shadowRays;
    while (step.jitterRays != full.jitterRays || step.shadowRays != full.shadowRays) {
        if (full.jitterRays > 1) step.jitterRays = std::min(full.jitterRays, std::max(2, 2 * step.jitterRays));
        if (full.shadowRays > 1) step.shadowRays = std::min(full.shadowRays, std::max(4, 4 * step.shadowRays));
        steps.push_back(step);
    }
    return steps;
}

// thread_ is the last member declared, so everything run uses is initialised before the thread
// starts.
LiveTrace::LiveTrace(const RayFile& scene) : scene_(scene), thread_([this] { run(); }) {}

LiveTrace::~LiveTrace() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        quit_ = true;
        cancel_.store(true, std::memory_order_relaxed);
    }
    changed_.notify_all();
    thread_.join();
}

void LiveTrace::start(const Camera& camera, const RenderOptions& options, int width, int height) {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        job_.camera = camera;
        job_.options = options;
        job_.width = width;
        job_.height = height;
        // Overwrites a job the worker has not picked up yet, so of several quick starts only the
        // latest is sure to be traced.
        pending_ = true;
        finished_ = false;
        ++generation_;
        cancel_.store(true, std::memory_order_relaxed);
    }
    changed_.notify_all();
}

void LiveTrace::stop() {
    std::unique_lock<std::mutex> lock(mutex_);
    pending_ = false;
    cancel_.store(true, std::memory_order_relaxed);
    changed_.wait(lock, [&] { return !tracing_; });
    hasReady_ = false;
    emitters_.reset();
}

bool LiveTrace::takePass(Image& image, LivePass& pass, bool wait) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (wait) changed_.wait(lock, [&] { return hasReady_ || settledLocked(); });
    if (!hasReady_) return false;
    hasReady_ = false;
    // A pass made before the picture's size changed is of no use.
    if (!hasSize(ready_, image.width(), image.height()) || !image.isValid()) return false;
    std::memcpy(image.data(), ready_->data(), image.byteCount());
    if (image.hasLinear() && ready_->hasLinear())
        std::memcpy(image.linear(), ready_->linear(), image.byteCount() * sizeof(float));
    image.setSrgb(ready_->srgb());
    pass = readyPass_;
    return true;
}

void LiveTrace::takeLastRows(const std::function<void(int row, std::string& text)>& row, bool wait) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        while (tracedGeneration_ == generation_ && lastRowsTaken_ < lastRowsDone_) {
            // The row is claimed and its text swapped out under the lock. The callback then runs
            // unlocked, so render threads can add rows meanwhile, and a new job may reassign
            // lastText_ without harming the text in hand.
            const int taken = lastRowsTaken_++;
            std::string text;
            text.swap(lastText_[static_cast<std::size_t>(taken)]);
            lock.unlock();
            row(taken, text);
            lock.lock();
        }
        const bool allTaken = tracedGeneration_ != generation_ || lastRowsTaken_ >= lastRowsDone_;
        if (!wait || (allTaken && settledLocked())) return;
        changed_.wait(lock);
    }
}

bool LiveTrace::busy() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    // A finished pass nobody has taken also counts as busy, so polling until this is false does
    // not miss the last picture.
    return hasReady_ || !settledLocked();
}

void LiveTrace::run() {
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [&] { return quit_ || pending_; });
            if (quit_) return;
            job = job_;
            pending_ = false;
            tracing_ = true;
            tracedGeneration_ = generation_;
            // Reset under the lock that takes the job: a cancel meant for the previous job ends
            // here, while one from a later start or stop stays set.
            cancel_.store(false, std::memory_order_relaxed);
            lastText_.assign(static_cast<std::size_t>(std::max(job.height, 0)), std::string());
            lastRowsDone_ = 0;
            lastRowsTaken_ = 0;
        }
        trace(job);
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            // Also reached when trace gives up early, so stop and the waiting takers are released
            // without a last pass.
            tracing_ = false;
        }
        changed_.notify_all();
    }
}

void LiveTrace::publish(const LivePass& pass) {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        // back_ receives the older picture, which may be null or of another size; hence makeSize
        // before each pass.
        ready_.swap(back_);
        readyPass_ = pass;
        readyPass_.start = tracedGeneration_;
        hasReady_ = true;
        // If a newer start has come, finished_ must stay false, or waiters would take its passes
        // as done.
        if (pass.last && tracedGeneration_ == generation_) finished_ = true;
    }
    changed_.notify_all();
}

void LiveTrace::trace(const Job& job) {
    const int width = job.width;
    const int height = job.height;
    if (width <= 0 || height <= 0) return;
    // What setting up the camera says (a lens that needs more rays) is told
    // once, with the last pass's messages.
    std::string setupText;
    std::unique_ptr<Renderer> made;
    {
        messages::StringAppender sink;
        sink.setTarget(&setupText);
        std::ostream out(&sink);
        const messages::Redirect toSetup(out);
        if (job.options.pathTracing && (!emitters_ || emittersBumpMaps_ != job.options.bumpMaps)) {
            emitters_ = PathIntegrator::emittersOf(scene_.root(), job.options.bumpMaps);
            emittersBumpMaps_ = job.options.bumpMaps;
        }
        made = std::make_unique<Renderer>(scene_, job.camera, job.options, width, height,
                                          job.options.pathTracing ? emitters_ : nullptr);
    }
    Renderer& renderer = *made;

    makeSize(samples_, width, height);
    if (!samples_->isValid()) return;

    // With adaptive sampling the refinement passes are the render's own
    // adaptive passes over the whole picture, the last of them the batch
    // picture; otherwise the steps of growing sampling.
    std::unique_ptr<AdaptivePasses> adaptive;
    if (renderer.adaptive()) {
        adaptive = std::make_unique<AdaptivePasses>(renderer.adaptivePasses());
        adaptive->prepare(0, height);
    }
    const std::vector<PixelSampling> steps =
        adaptive ? std::vector<PixelSampling>() : refinementSteps(renderer.sampling());
    const int refinements = adaptive ? adaptive->passCount() : static_cast<int>(steps.size());
    PixelSampling oneRay = renderer.sampling();
    oneRay.jitterRays = 0;
    oneRay.shadowRays = 0;
    // Without refinement the block passes already trace what the settings ask.
    const PixelSampling& blockSampling = refinements == 0 ? renderer.sampling() : oneRay;

    LivePass pass;
    pass.count = kBlockPasses + refinements;

    // The last pass keeps each row's messages, in row order, for whoever
    // takes them; the others drop theirs.
    const RowReady dropText = [](int, std::string&) {};
    const RowReady keepText = [&](int row, std::string& text) {
        if (row == 0) text.insert(0, setupText);
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            lastText_[static_cast<std::size_t>(row)].swap(text);
            lastRowsDone_ = row + 1;
        }
        changed_.notify_all();
    };

    for (int i = 0; i < kBlockPasses; ++i) {
        const int side = kBlockSides[i];
        pass.index = i;
        pass.blockSide = side;
        pass.last = pass.index + 1 == pass.count;
        makeSize(back_, width, height);
        if (!back_->isValid()) return;
        Image& samples = *samples_;
        Image& back = *back_;
        renderer.markEncoding(back);
        // Block row b covers image rows [b * side, (b + 1) * side); the pixel
        // at each block's top left corner is traced unless a coarser pass
        // traced it, and its colour fills the block.
        const int blockRows = (height + side - 1) / side;
        const RowTask blockRow = [&, side](int b) {
            const int y = b * side;
            const bool coarserRow = side < kBlockSides[0] && y % (2 * side) == 0;
            for (int x = 0; x < width; x += side) {
                if (coarserRow && x % (2 * side) == 0) continue;
                renderer.storePixel(samples, x, y, renderer.pixelColor(x, y, blockSampling));
            }
            const unsigned char* traced = rowBytes(samples, y);
            const bool film = samples.hasLinear() && back.hasLinear();
            const float* tracedFilm = film ? rowFilm(samples, y) : nullptr;
            const int rowsCovered = std::min(side, height - y);
            for (int dy = 0; dy < rowsCovered; ++dy) {
                unsigned char* out = rowBytes(back, y + dy);
                float* outFilm = film ? rowFilm(back, y + dy) : nullptr;
                if (side == 1) {
                    std::memcpy(out, traced, std::size_t(width) * 3);
                    if (film) std::memcpy(outFilm, tracedFilm, std::size_t(width) * 3 * sizeof(float));
                    continue;
                }
                for (int x = 0; x < width; ++x) {
                    std::memcpy(out + 3 * x, traced + 3 * (x - x % side), 3);
                    if (film) std::memcpy(outFilm + 3 * x, tracedFilm + 3 * (x - x % side), 3 * sizeof(float));
                }
            }
        };
        renderer.forRows(0, blockRows, blockRow, pass.last ? keepText : dropText, &cancel_);
        if (cancelled()) return;
        publish(pass);
    }

    std::vector<std::string> adaptiveText(adaptive ? static_cast<std::size_t>(height) : 0);
    const RowReady gatherText = [&](int row, std::string& text) { adaptiveText[static_cast<std::size_t>(row)] += text; };
    const RowReady keepAllText = [&](int row, std::string& text) {
        std::string& all = adaptiveText[static_cast<std::size_t>(row)];
        all += text;
        keepText(row, all);
    };
    // A pass over every pixel: the pass's place, and the raster it is traced
    // into (null when that raster cannot be had).
    const auto startWholePass = [&](int index) -> Image* {
        pass.index = index;
        pass.blockSide = 1;
        pass.last = pass.index + 1 == pass.count;
        makeSize(back_, width, height);
        if (!back_->isValid()) return nullptr;
        renderer.markEncoding(*back_);
        return back_.get();
    };
    for (int k = 0; adaptive && k < refinements; ++k) {
        Image* const raster = startWholePass(kBlockPasses + k);
        if (raster == nullptr) return;
        Image& back = *raster;
        // Every pass shows each pixel's mean so far; the last is the batch
        // picture, whose rows' messages are those of all their passes.
        const RowTask pixelRow = [&, k](int y) {
            adaptive->traceRow(k, y);
            for (int x = 0; x < width; ++x) renderer.storePixel(back, x, y, adaptive->color(x, y));
        };
        renderer.forRows(0, height, pixelRow, pass.last ? keepAllText : gatherText, &cancel_);
        if (cancelled()) return;
        publish(pass);
    }

    for (std::size_t s = 0; s < steps.size(); ++s) {
        Image* const raster = startWholePass(kBlockPasses + static_cast<int>(s));
        if (raster == nullptr) return;
        Image& back = *raster;
        // The last step is the renderer's own sampling, so the last pass
        // traces each pixel exactly as a batch render does.
        const PixelSampling& sampling = steps[s];
        const RowTask pixelRow = [&](int y) {
            for (int x = 0; x < width; ++x) renderer.storePixel(back, x, y, renderer.pixelColor(x, y, sampling));
        };
        renderer.forRows(0, height, pixelRow, pass.last ? keepText : dropText, &cancel_);
        if (cancelled()) return;
        publish(pass);
    }
}
