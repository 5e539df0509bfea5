#include "viewer/live_view.h"

#include <GL/freeglut.h>

#include <chrono>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <string>

#include "image/image.h"
#include "model/camera.h"
#include "model/settings.h"
#include "render/live_trace.h"
#include "render/row_report.h"
#include "util/messages.h"
#include "scene/ray_file.h"
#include "viewer/globals.h"

namespace {

using Clock = std::chrono::steady_clock;

// How often GLUT's thread looks for a finished pass while passes are due.
constexpr unsigned kPollMilliseconds = 4;

bool on = false;
// Made on first use; tracing the current scene, which stays the same
// object while the viewer runs (Open and Reload read into it).
LiveTrace* trace = nullptr;
bool paused = false;
bool timerArmed = false;

// The picture being traced: its settings and camera, the starts made so
// far and when the latest was made.
RenderOptions traced;
Camera tracedCamera;
unsigned starts = 0;
Clock::time_point startTime;
double firstSeconds = -1.0;
double everyPixelSeconds = -1.0;
bool finished = false;

// The drag under way.
bool dragging = false;
bool dragMoved = false;
Clock::time_point dragStart;
int dragPasses = 0;

double secondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

LiveTrace& liveTrace() {
    if (trace == nullptr) trace = new LiveTrace(*currentScene);
    return *trace;
}

// The settings a traced picture depends on. Every setting the tracing or
// its sampling reads belongs here, so that changing it starts a new picture.
bool sameTracing(const RenderOptions& a, const RenderOptions& b) {
    return a.width == b.width && a.height == b.height && a.jitterRays == b.jitterRays &&
           a.shadowRays == b.shadowRays && a.threshold == b.threshold && a.recursiveDepth == b.recursiveDepth &&
           a.contributionLimit == b.contributionLimit && a.threads == b.threads && a.lights == b.lights &&
           a.transforms == b.transforms && a.textures == b.textures && a.bumpMaps == b.bumpMaps &&
           a.transparency == b.transparency && a.backfaceCulling == b.backfaceCulling && a.srgb == b.srgb &&
           a.pathTracing == b.pathTracing;
}

bool sameCamera(const Camera& a, const Camera& b) {
    return a.position() == b.position() && a.direction() == b.direction() && a.up() == b.up() &&
           a.right() == b.right() && a.halfHeightAngle() == b.halfHeightAngle() &&
           a.horizontalAngle() == b.horizontalAngle();
}

void poll(int);

void armTimer() {
    if (timerArmed || !previewWindowExists()) return;
    timerArmed = true;
    glutTimerFunc(kPollMilliseconds, poll, 0);
}

// The camera's picture is done: the messages of its last pass, then the
// times and the camera, whose numbers after "#camera" give a batch render
// of the same picture.
void reportFinished(double lastSeconds) {
    messages::RepeatedLines lines;
    trace->takeLastRows([&](int, std::string& text) { lines.write(std::cerr, text); }, false);
    lines.writeCounts(std::cerr);
    std::ostringstream line;
    line << std::fixed << std::setprecision(3) << "live view: first pass " << firstSeconds << "s, every pixel "
         << everyPixelSeconds << "s, last pass " << lastSeconds << "s, camera ";
    tracedCamera.writeValues(line, traced.width, traced.height) << '\n';
    std::cerr << line.str() << std::flush;
}

// Takes a finished pass into the current image and redraws; false when
// none was waiting.
bool showFinishedPass() {
    LivePass pass;
    if (trace == nullptr || currentImage == nullptr || !trace->takePass(*currentImage, pass)) return false;
    showPreview = false;
    if (dragging) ++dragPasses;
    if (pass.start == starts) {
        const double seconds = secondsSince(startTime);
        if (firstSeconds < 0.0) firstSeconds = seconds;
        if (pass.blockSide == 1 && everyPixelSeconds < 0.0) everyPixelSeconds = seconds;
        if (pass.last && !finished) {
            finished = true;
            reportFinished(seconds);
        }
    }
    requestRedisplay();
    return true;
}

void poll(int) {
    timerArmed = false;
    if (!on || trace == nullptr) return;
    showFinishedPass();
    if (trace->busy()) armTimer();
}

void startPicture() {
    paused = false;
    traced = *renderOptions;
    tracedCamera = currentScene->camera().settled();
    ++starts;
    startTime = Clock::now();
    firstSeconds = -1.0;
    everyPixelSeconds = -1.0;
    finished = false;
    liveTrace().start(tracedCamera, traced, traced.width, traced.height);
    armTimer();
}

}  // namespace

bool liveViewOn() { return on; }

void setLiveView(bool value) {
    if (value == on || currentScene == nullptr) return;
    on = value;
    if (on) {
        showPreview = false;
        startPicture();
    } else {
        if (trace != nullptr) trace->stop();
        showPreview = true;
        dragging = false;
    }
    requestRedisplay();
}

void toggleLiveView() {
    setLiveView(!on);
    std::cerr << "Live view " << (on ? "on" : "off") << std::endl;
}

void liveCameraMoved() {
    if (!on) return;
    if (dragging) dragMoved = true;
    if (!paused && sameCamera(currentScene->camera().settled(), tracedCamera)) return;
    startPicture();
}

void pauseLiveView() {
    if (!on || trace == nullptr) return;
    trace->stop();
    paused = true;
}

void liveSettingsChanged() {
    if (on && (paused || !sameTracing(traced, *renderOptions))) startPicture();
}

void liveDragBegan() {
    if (!on) return;
    dragging = true;
    dragMoved = false;
    dragStart = Clock::now();
    dragPasses = 0;
}

void liveDragEnded() {
    if (!on || !dragging) return;
    dragging = false;
    if (!dragMoved) return;
    const double seconds = secondsSince(dragStart);
    std::ostringstream line;
    line << std::fixed << std::setprecision(3) << "live view: " << dragPasses << (dragPasses == 1 ? " pass" : " passes") << " shown in " << seconds
         << "s of dragging, " << std::setprecision(1) << (seconds > 0.0 ? dragPasses / seconds : 0.0)
         << " per second, camera ";
    tracedCamera.writeValues(line, traced.width, traced.height) << '\n';
    std::cerr << line.str() << std::flush;
}

bool finishLivePicture() {
    if (!on || trace == nullptr || currentImage == nullptr) return false;
    // The progress dots of the last pass's rows, as a batch render writes
    // them, while the pass is still being traced.
    RowReport report(traced.height, false);
    bool wroteRows = false;
    trace->takeLastRows(
        [&](int row, std::string& text) {
            report.row(row, text);
            wroteRows = true;
        },
        true);
    if (wroteRows) {
        report.finish();
        std::cerr << std::endl;
    }
    showFinishedPass();
    return finished;
}

void endLiveView() {
    delete trace;
    trace = nullptr;
    on = false;
}
