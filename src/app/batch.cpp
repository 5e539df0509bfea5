#include "app/batch.h"

#include <unistd.h>

#include <cstdint>
#include <ctime>
#include <iostream>
#include <memory>
#include <string>

#include "lexer/report.h"
#include "render/raytrace.h"
#include "scene/scene_summary.h"
#include "app/input_guard.h"
#include "app/options.h"
#include "app/progress_line.h"
#include "image/image.h"
#include "lexer/source_file.h"
#include "model/settings.h"
#include "scene/ray_file.h"

namespace {

std::int64_t secondsNow() { return static_cast<std::int64_t>(std::time(nullptr)); }

}  // namespace

BatchRun::BatchRun() : start_(secondsNow()) {}

BatchRun::~BatchRun() = default;

void BatchRun::readOptions(int argc, char** argv) {
    initRenderOptions();
    parseOptions(argc, argv);
    RenderOptions& options = *renderOptions;
    options.progressiveDisplay = false;
    // On a terminal the progress is a line redrawn in place; into a pipe or
    // a file it stays the dots.
    options.progressLine = !options.quiet && isatty(STDERR_FILENO) == 1;

    if (!options.quiet) printOptions(std::cerr) << std::endl;

    scene_ = std::make_unique<RayFile>();

    if (options.source[0] == '\0') {
        report::error(report::kNowhere, "non-interactive mode requires -s flag");
        printUsage();
    }
    if (options.destination[0] == '\0') {
        report::error(report::kNowhere, "non-interactive mode requires -d flag");
        printUsage();
    }
}

bool BatchRun::checkDestination() {
    const RenderOptions& options = *renderOptions;
    // A destination that cannot be written is refused before any work.
    const std::string saveProblem = Image::saveProblem(options.destination.data());
    if (saveProblem.empty()) return true;
    report::error(report::kNowhere, "couldn't save image to ", options.destination.data(), "\n  ", saveProblem);
    return false;
}

SceneOutcome BatchRun::readScene() {
    const RenderOptions& options = *renderOptions;
    // A directory, a pipe, a device, or a file that opens but cannot be
    // read, is refused here with its reason.
    SourceFile in;
    std::string reason;
    if (!openSceneFile(in, options.source.data(), reason)) {
        report::error(report::kNowhere, "couldn't open file ", options.source.data(), report::Reason{reason});
        return SceneOutcome::Unusable;
    }
    // The reader reports its own failures and whatever was read is
    // rendered; an error reported during the read makes the run fail at the
    // end, so a broken scene is never reported as success.
    const std::uint64_t errorsBefore = report::errorCount();
    scene_->setFileName(options.source.data());
    in.stream() >> *scene_;
    const bool sceneHadErrors = report::errorCount() != errorsBefore;
    in.close();
    if (!options.quiet) printSceneSummary(*scene_, std::cerr);

    // Without a recognised "#version" line nothing was read (the reader has
    // said so): there is nothing to render, and the destination is left
    // alone. A scene that read partly is rendered.
    if (scene_->version()[0] == '\0') return SceneOutcome::Unusable;
    if (!destinationSparesInputs(*scene_, options.destination.data())) return SceneOutcome::Unusable;
    return sceneHadErrors ? SceneOutcome::ReadWithErrors : SceneOutcome::Read;
}

bool BatchRun::goesOn(SceneOutcome outcome) {
    if (outcome == SceneOutcome::Read) return true;
    // A scene that did not read whole would give a picture of part of it,
    // or of none of it (what was read is not linked): the destination keeps
    // what it holds. Without a "#version" line the reader has said enough.
    if (outcome == SceneOutcome::ReadWithErrors)
        report::error(report::kNowhere, "the scene has errors; nothing was rendered and ",
                      renderOptions->destination.data(), " was not written");
    return false;
}

bool BatchRun::makeImage() {
    const RenderOptions& options = *renderOptions;
    image_ = std::make_unique<Image>(options.width, options.height);
    // An EXR picture is written from the film of linear colours.
    if (image_->isValid() && (!Image::savesLinear(options.destination.data()) || image_->keepLinear())) return true;
    reportImageFailure();
    return false;
}

void BatchRun::reportImageFailure() {
    const RenderOptions& options = *renderOptions;
    report::error(report::kNowhere, "cannot create an image of ", options.width, " x ", options.height, " pixels");
}

void BatchRun::render(const RenderStep& render) {
    // The progress dots carry no line end; a message after them starts its
    // own line.
    const ProgressLineBreak progressLine;
    render(*scene_, *image_);
}

bool BatchRun::save() {
    const RenderOptions& options = *renderOptions;
    std::string saveFailure;
    // The destination is looked at again as the picture replaces it: it
    // must still be none of the files the scene read.
    if (image_->save(options.destination.data(), &saveFailure, &scene_->inputFiles()) == -1) {
        report::error(report::kNowhere, "couldn't save image to ", options.destination.data(),
                      saveFailure.empty() ? "" : "\n  ", saveFailure);
        return false;
    }
    return true;
}

int BatchRun::finish(SceneOutcome outcome) const {
    const std::int64_t end = secondsNow();
    if (!renderOptions->quiet) std::cerr << "elapsed time " << (end - start_) << "s" << std::endl;
    return outcome == SceneOutcome::Read ? 0 : -1;
}

int runBatch(int argc, char** argv) {
    BatchRun run;
    run.readOptions(argc, argv);
    if (!run.checkDestination()) return -1;
    const SceneOutcome scene = run.readScene();
    if (!BatchRun::goesOn(scene)) return -1;
    if (!run.makeImage()) return -1;
    run.render([](const RayFile& scene, Image& image) { raytrace(scene, image); });
    if (!run.save()) return -1;
    return run.finish(scene);
}
