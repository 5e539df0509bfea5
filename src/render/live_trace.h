// The traced picture of a camera that may change at any moment: a series of
// passes, each a whole picture, coarse and quick first, the last exactly the
// picture a batch render gives. The passes run on their own thread and the
// render threads; whoever starts them (the window's thread) only takes the
// finished passes, so it never waits for tracing.
//
// Passes: one traced pixel per 8 x 8 block, drawn as the block; then per
// 4 x 4 and 2 x 2 block; then every pixel (each pass traces only the pixels
// the passes before it have not). These trace one ray through the pixel's
// centre with hard shadows. When the settings ask for more (jittered rays,
// shadow rays), passes with more of them follow, the last with exactly what
// the settings ask for; with adaptive sampling (-a and a jittered grid)
// those are the render's adaptive passes over the whole picture
// (render/adaptive_passes.h), each showing every pixel's mean so far. A new
// start cancels the running passes between two rows.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "model/camera.h"
#include "model/settings.h"
#include "render/pixel_samples.h"

class Emitters;
class Image;
class RayFile;

// The samples per pixel of each pass after the four of one ray per block
// and per pixel, the last of them `full` itself; empty when `full` is the
// one-ray sampling. Jittered grids double their side, shadow rays grow
// fourfold, each up to what full asks for.
std::vector<PixelSampling> refinementSteps(const PixelSampling& full);

// What is known of a finished pass.
struct LivePass {
    unsigned start = 0;    // the start that made it, counting from 1
    int index = 0;         // from 0
    int count = 0;         // passes of this picture
    int blockSide = 1;     // side of the blocks one traced pixel fills
    bool last = false;     // the finished picture
};

class LiveTrace {
public:
    // The scene must outlive the trace; while passes run, only the
    // camera handed to start may change, nothing in the scene.
    explicit LiveTrace(const RayFile& scene);
    // Cancels the passes and ends the trace's thread.
    ~LiveTrace();
    LiveTrace(const LiveTrace&) = delete;
    LiveTrace& operator=(const LiveTrace&) = delete;

    // Starts the passes of a width x height picture through the camera with
    // the settings (both copied); the passes of an earlier start stop after
    // the rows they are tracing. Never waits for tracing.
    void start(const Camera& camera, const RenderOptions& options, int width, int height);

    // Cancels the passes and waits until no thread traces any more, so the
    // scene and the process-wide settings may be changed. Waits for one row
    // per render thread at most. A finished pass not yet taken is dropped,
    // and so are the scene's emitters kept for path tracing.
    void stop();

    // When a pass has finished since the last call, copies it into image
    // (which must have the size given to start), fills pass and returns
    // true. A pass is always whole: all of one camera. With wait set, waits
    // for the next pass unless no more will come.
    bool takePass(Image& image, LivePass& pass, bool wait = false);

    // Hands each row of the last pass that has finished since the last
    // call, top first, with the messages its tracing wrote, to row. With
    // wait set, returns only once the last pass is finished (or stopped,
    // or replaced by a new start), handing rows over as they come; rows
    // reaches row from the calling thread only.
    void takeLastRows(const std::function<void(int row, std::string& text)>& row, bool wait);

    // True while passes of the latest start are still to finish.
    bool busy() const;

private:
    struct Job {
        Camera camera;
        RenderOptions options;
        int width = 0;
        int height = 0;
    };

    void run();
    // Traces the job's passes until they end or are cancelled.
    void trace(const Job& job);
    void publish(const LivePass& pass);
    // No pass of the latest start is still to come (under mutex_).
    bool settledLocked() const { return finished_ || (!pending_ && !tracing_); }
    bool cancelled() const { return cancel_.load(std::memory_order_relaxed); }

    const RayFile& scene_;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool quit_ = false;
    bool pending_ = false;   // job_ waits to be traced
    bool tracing_ = false;   // the thread works on a job
    Job job_;
    // Set to end the passes of the job being traced.
    std::atomic<bool> cancel_{false};
    // Raised by every start; each job keeps the one it was started with.
    unsigned generation_ = 0;
    unsigned tracedGeneration_ = 0;
    bool finished_ = true;   // the latest start's last pass is done

    // The finished pass waiting to be taken (under mutex_).
    std::unique_ptr<Image> ready_;
    LivePass readyPass_;
    bool hasReady_ = false;

    // The last pass's rows in order (under mutex_).
    std::vector<std::string> lastText_;
    int lastRowsDone_ = 0;
    int lastRowsTaken_ = 0;

    // With path tracing, the scene's emitters, gathered by the first
    // camera's job and kept for the next ones until stop (the scene may
    // change then), with the bump-map setting they were gathered under.
    // Only the trace's thread uses them while it traces.
    std::shared_ptr<const Emitters> emitters_;
    bool emittersBumpMaps_ = false;

    // The thread's own pictures: one ray per pixel as traced so far, and
    // the pass being made.
    std::unique_ptr<Image> samples_;
    std::unique_ptr<Image> back_;

    std::thread thread_;
};
