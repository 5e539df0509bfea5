// The image renderer: splits the picture into rows, traces them on a set
// of threads (oneTBB work stealing inside an arena of the chosen size) and
// reports progress, keeping the console text exactly what one thread
// tracing the rows from the top would print.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <tbb/enumerable_thread_specific.h>
#include <tbb/global_control.h>
#include <tbb/task_arena.h>

#include "math/tuple.h"
#include "render/adaptive_passes.h"
#include "render/pixel_samples.h"
#include "util/messages.h"

class Camera;
class Emitters;
class Image;
class Integrator;
class RayFile;
class TerminalProgress;
struct RenderOptions;

// Receives each finished row: called once per row, rows in ascending order,
// never two calls at once, on whichever render thread completed the row
// that made it next in order. text holds what tracing that row wrote to the
// diagnostic stream (empty when nothing); the receiver may take it.
using RowReady = std::function<void(int row, std::string& text)>;

// The work of one row, run on a render thread: it writes only what belongs
// to that row.
using RowTask = std::function<void(int row)>;

// Rows of the picture the adaptive passes hold at once: their state takes
// 120 bytes a pixel, and each chunk's halo rows are traced again by the
// next (see render/adaptive_passes.h).
constexpr int kAdaptiveChunkRows = 256;

// Told of each finished row as soon as it is done, in any order, with the
// seconds its task took on its thread; never two calls at once.
using RowCost = std::function<void(int row, double seconds)>;

// The most threads a render starts, whatever -t asks for.
constexpr int kMaxRenderThreads = 256;

// Threads a render runs on for a requested count: all hardware threads for
// 0 or less, otherwise the count up to kMaxRenderThreads.
int renderThreadCount(int requested);

class Renderer {
public:
    // Sets up the camera frame for a width x height picture of the scene and
    // the threads that options.threads asks for. The scene and the options
    // must outlive the renderer.
    Renderer(const RayFile& scene, const RenderOptions& options, int width, int height);
    // The same with the picture seen through the given camera instead of
    // the scene's own, which may then change while the renderer works.
    // With path tracing, `emitters` (null: gathered for this renderer) are
    // the scene's emitters as PathIntegrator::emittersOf gathers them.
    Renderer(const RayFile& scene, const Camera& camera, const RenderOptions& options, int width, int height,
             std::shared_ptr<const Emitters> emitters = nullptr);
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    int threadCount() const { return threads_; }

    // The colour of the pixel at column x, row y, clamped to [0, 1]: one
    // primary ray through the pixel's centre, or with jitter rays the
    // average of the whole jittered grid (samplePixel,
    // render/pixel_samples.h), each ray's colour the integrator's
    // (render/integrator.h). Without adaptive sampling this is the colour
    // a render stores; with it, the passes of renderRows decide how many of
    // the grid's samples each pixel takes. It touches no shared state, so
    // any thread may call it for any pixel. When `samples` is given it
    // receives the number of primary rays traced for the pixel.
    PixelColor pixelColor(int x, int y, int* samples = nullptr) const;
    // The same pixel traced with other sampling (fewer rays, say).
    PixelColor pixelColor(int x, int y, const PixelSampling& sampling, int* samples = nullptr) const;
    // What every pixel is traced with, from the options.
    const PixelSampling& sampling() const { return sampling_; }
    // Whether pixels take their samples in adaptive passes: a threshold, a
    // jittered grid and a camera that sees the picture.
    bool adaptive() const;
    // The adaptive passes of this render's picture (adaptive() must hold);
    // they use the renderer's frame and must not outlive it.
    AdaptivePasses adaptivePasses() const;
    // Stores a pixel's colour into the image as every render does: the
    // clamped shown colour, or with -g its sRGB encoding; and into the
    // image's film, when it keeps one, the linear colour.
    void storePixel(Image& image, int x, int y, const PixelColor& color) const;

    // The samples dropped (not finite numbers, under path tracing) in rows
    // [first, last) by the last renderRows that traced them, summed in row
    // order.
    long long droppedSamples(int first, int last) const;

    // Marks the image as holding sRGB bytes or linear ones, as the options
    // ask; render does it, a caller of renderRows does it before the first
    // call (the rows may run on several threads at once).
    void markEncoding(Image& image) const;

    // Traces rows [first, last) of image on all the renderer's threads and
    // hands each finished row to ready, in row order. Every pixel of those
    // rows is written exactly once: the clamped colour, or with -g its sRGB
    // encoding. The image must be width x height. With adaptive sampling
    // the rows go through the passes (render/adaptive_passes.h) in chunks
    // of kAdaptiveChunkRows rows, each with its halo; the bytes are the same
    // for any first and last. When `samples` is given it receives the
    // primary rays of each pixel, row by row from `first`.
    // With progress given, it is told the stages of the work (one of every
    // row, or with adaptive sampling each pass of each chunk, of the pass's
    // kind) and the rows' times.
    void renderRows(Image& image, int first, int last, const RowReady& ready, std::vector<int>* samples = nullptr,
                    TerminalProgress* progress = nullptr);

    // Runs task on rows [first, last) as renderRows traces them: one row
    // per task on the renderer's threads, the messages a row writes kept
    // as its text, rows handed to ready in row order. With stop given, a
    // row whose turn comes once *stop is true is skipped (and still handed
    // to ready, without text): the work is cancelled between rows. With cost
    // given, each row's task is timed (two clock reads per row) and cost is
    // told before the rows it completes are handed to ready.
    void forRows(int first, int last, const RowTask& task, const RowReady& ready,
                 const std::atomic<bool>* stop = nullptr, const RowCost* cost = nullptr);

    // The whole picture with its progress. With progressive display the
    // rows are traced in bands; after each band the calling thread writes
    // each row's messages and calls display (when not null) once per row,
    // top row first. Otherwise each row's messages and its progress dot are
    // written as soon as every row above it is done; with the options'
    // progress line (a terminal) the dots give way to TerminalProgress's
    // line, the messages go above it.
    void render(Image& image, void (*display)());

private:
    // Per-thread scratch, made once per thread per renderer: the stream a
    // thread's messages go to while it traces a row.
    struct ThreadScratch {
        messages::StringAppender sink;
        std::ostream out{&sink};
    };

    class RowOrder;
    struct RowsJob;

    void traceRow(Image& image, int y, int* samples);
    void renderAdaptive(Image& image, int first, int last, const RowReady& ready, std::vector<int>* samples,
                        TerminalProgress* progress);
    // Runs the job's task on rows [begin, end) on the calling thread.
    void traceRows(RowsJob& job, int begin, int end);

    const RayFile& scene_;
    const RenderOptions& options_;
    const int width_;
    const int height_;
    PixelFrame frame_;
    PixelSampling sampling_;
    // What a camera ray's colour is; made once per render.
    std::unique_ptr<const Integrator> integrator_;
    bool looking_;  // false for a camera without a direction or too narrow a view: no rays to cast
    bool srgb_;     // the stored bytes are the sRGB encoding of the colours
    std::vector<int> adaptiveOrder_;  // with adaptive sampling: farthestPointOrder of the grid
    // The samples each row dropped, written by the thread that traces the row.
    std::vector<long long> dropped_;

    int threads_;
    // Lets the arena have more threads than the hardware offers.
    std::unique_ptr<tbb::global_control> parallelism_;
    tbb::task_arena arena_;
    tbb::enumerable_thread_specific<ThreadScratch> scratch_;
};
