// The non-interactive mode: load the source scene, ray trace it once, save
// the image and report the elapsed time.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

class Image;
class RayFile;

// argv[0] is the mode flag; the options follow it. Returns the exit status:
// 0 on success, -1 on failure. Nothing is rendered or written when the
// destination cannot be written (checked before any work), the scene cannot
// be opened, holds no recognised "#version" line, or is read from or loads
// the destination file, nor when its reading or linking wrote an "ERROR: "
// line, nor when the image cannot be created. The run fails then, and when
// the image cannot be saved.
int runBatch(int argc, char** argv);

// How reading the scene went, from best to worst.
enum class SceneOutcome {
    Read,             // read without an error line
    ReadWithErrors,   // an error line was written: nothing is rendered or written, and the run fails
    Unusable,         // nothing is rendered or written, and the run fails (the reader said why)
};

// Fills the image with the picture of the scene, writing the progress dots
// and the messages of tracing as one process does (render/raytrace.h).
using RenderStep = std::function<void(const RayFile& scene, Image& image)>;

// The steps of a batch run, in their order. runBatch takes them all on one
// process; a distributed run takes the same steps on each process around a
// render step of its own, so both write the same text and picture. Each
// step that can fail has written its message when it returns false.
class BatchRun {
public:
    // Records the start time the elapsed time counts from.
    BatchRun();
    ~BatchRun();
    BatchRun(const BatchRun&) = delete;
    BatchRun& operator=(const BatchRun&) = delete;

    // Reads the options behind the mode flag (argv[0]), turns progressive
    // display off, writes the settings summary unless quiet, creates the
    // scene and checks that -s and -d were given. Usage errors end
    // the process with status -1, as parseOptions does.
    void readOptions(int argc, char** argv);

    // Whether the destination can be written (its name, its directory, the
    // file there); checked before any work.
    bool checkDestination();

    // Opens the source and reads it into the run's scene. Unusable when
    // it cannot be opened, holds no recognised "#version" line, or is read
    // from or loads the destination file.
    SceneOutcome readScene();

    // Whether a run whose scene read with outcome renders and saves: only a
    // scene read without an error line. For one read with errors it says in
    // one line that the destination was not written.
    static bool goesOn(SceneOutcome outcome);

    // Creates the run's image at the chosen size.
    bool makeImage();
    // The message makeImage writes when the image cannot be created.
    static void reportImageFailure();

    // Renders the scene into the image with render.
    void render(const RenderStep& render);

    // Saves the image to the destination.
    bool save();

    // Writes the elapsed time unless quiet; returns the exit status of a run
    // whose scene read with `outcome` and whose image was saved.
    int finish(SceneOutcome outcome) const;

private:
    const std::int64_t start_;
    std::unique_ptr<RayFile> scene_;  // created by readOptions
    std::unique_ptr<Image> image_;    // created by makeImage
};
