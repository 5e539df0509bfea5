#include "app/batch.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iostream>
#include <string>

#include "app/error_watch.h"
#include "app/input_guard.h"
#include "app/options.h"
#include "app/progress_line.h"
#include "image/image.h"
#include "model/settings.h"
#include "scene/ray_file.h"

namespace {

// The scene and the image of the run, created once; both stay alive until
// the process ends.
RayFile* currentScene = nullptr;
Image* currentImage = nullptr;

std::int64_t secondsNow() { return static_cast<std::int64_t>(std::time(nullptr)); }

// Opens the scene file. A directory opens as a stream on some systems but
// reads nothing, so it is refused here as well. On failure the reason is
// the system's, or 0 when it gave none.
bool openSource(const char* path, std::ifstream& in, int& reason) {
    errno = 0;
    in.open(path);
    reason = errno;
    if (!in.good()) return false;
    struct stat info {};
    if (stat(path, &info) == 0 && S_ISDIR(info.st_mode)) {
        reason = EISDIR;
        return false;
    }
    return true;
}

}  // namespace

BatchRun::BatchRun() : start_(secondsNow()) {}

void BatchRun::readOptions(int argc, char** argv) {
    initRenderOptions();
    parseOptions(argc, argv);
    RenderOptions& options = *renderOptions;
    options.progressiveDisplay = false;

    if (!options.quiet) printOptions(std::cerr) << std::endl;

    currentScene = new RayFile();

    if (options.source[0] == '\0') {
        std::cerr << "ERROR: non-interactive mode requires -s flag" << std::endl;
        printUsage();
    }
    if (options.destination[0] == '\0') {
        std::cerr << "ERROR: non-interactive mode requires -d flag" << std::endl;
        printUsage();
    }
}

bool BatchRun::checkDestination() {
    const RenderOptions& options = *renderOptions;
    // A destination that cannot be written is refused before any work.
    const std::string saveProblem = Image::saveProblem(options.destination.data());
    if (saveProblem.empty()) return true;
    std::cerr << "ERROR: couldn't save image to " << options.destination.data() << "\n  " << saveProblem << std::endl;
    return false;
}

SceneOutcome BatchRun::readScene() {
    const RenderOptions& options = *renderOptions;
    std::ifstream in;
    int openError = 0;
    if (!openSource(options.source.data(), in, openError)) {
        std::cerr << "ERROR: couldn't open file " << options.source.data() << std::endl;
        if (openError != 0) std::cerr << "     : " << std::strerror(openError) << std::endl;
        return SceneOutcome::Unusable;
    }
    // The reader reports its own failures and whatever was read is
    // rendered; an error line during the read makes the run fail at the end,
    // so a broken scene is never reported as success.
    bool sceneHadErrors = false;
    {
        const ErrorWatch watch;
        currentScene->setFileName(options.source.data());
        in >> *currentScene;
        sceneHadErrors = watch.sawError();
    }
    in.close();

    // Without a recognised "#version" line nothing was read (the reader has
    // said so): there is nothing to render, and the destination is left
    // alone. A scene that read partly is rendered.
    if (currentScene->version()[0] == '\0') return SceneOutcome::Unusable;
    if (!destinationSparesInputs(*currentScene, options.destination.data())) return SceneOutcome::Unusable;
    return sceneHadErrors ? SceneOutcome::ReadWithErrors : SceneOutcome::Read;
}

bool BatchRun::makeImage() {
    const RenderOptions& options = *renderOptions;
    currentImage = new Image(options.width, options.height);
    if (currentImage->isValid()) return true;
    reportImageFailure();
    return false;
}

void BatchRun::reportImageFailure() {
    const RenderOptions& options = *renderOptions;
    std::cerr << "ERROR: cannot create an image of " << options.width << " x " << options.height << " pixels"
              << std::endl;
}

void BatchRun::render(const RenderStep& render) {
    // The progress dots carry no line end; a message after them starts its
    // own line.
    const ProgressLineBreak progressLine;
    render(*currentScene, *currentImage);
}

bool BatchRun::save() {
    const RenderOptions& options = *renderOptions;
    std::string saveFailure;
    if (currentImage->save(options.destination.data(), &saveFailure) == -1) {
        std::cerr << "ERROR: couldn't save image to " << options.destination.data() << std::endl;
        if (!saveFailure.empty()) std::cerr << "  " << saveFailure << std::endl;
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
    if (scene == SceneOutcome::Unusable) return -1;
    if (!run.makeImage()) return -1;
    run.render([](const RayFile& scene, Image& image) { scene.raytrace(image); });
    if (!run.save()) return -1;
    return run.finish(scene);
}
