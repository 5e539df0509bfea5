// qv-mpi: the batch run of qv, its rows rendered by every process of an MPI
// job. Each process reads the scene itself; rank 0 alone writes standard
// error and the picture, which are those of `qv -I` with the same flags.
#include <cstring>
#include <iostream>
#include <sstream>
#include <streambuf>
#include <string>

#include "app/batch.h"
#include "app/options.h"
#include "image/image.h"
#include "lexer/report.h"
#include "model/settings.h"
#include "mpi/distributed_render.h"
#include "mpi/session.h"

namespace {

// Drops everything written to it: standard error of the ranks other than 0.
class Discard : public std::streambuf {
protected:
    int_type overflow(int_type c) override { return traits_type::not_eof(c); }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

// Collects what is written to std::cerr while it lives.
class CaptureErrors {
public:
    CaptureErrors() : saved_(std::cerr.rdbuf(text_.rdbuf())) {}
    ~CaptureErrors() { std::cerr.rdbuf(saved_); }
    CaptureErrors(const CaptureErrors&) = delete;
    CaptureErrors& operator=(const CaptureErrors&) = delete;
    std::string text() const { return text_.str(); }

private:
    std::ostringstream text_;
    std::streambuf* saved_;
};

bool isBatchMode(const char* mode) {
    return std::strncmp(mode, "-I", 2) == 0 || std::strncmp(mode, "--noninteractive", 16) == 0;
}

// Reads the scene on every rank and settles on the worst outcome of any of
// them. Rank 0 has written its own messages as they came; when another rank
// fared worse, rank 0 writes that rank's messages too (the first such rank),
// so a failure is told once, by rank 0.
SceneOutcome readSceneEverywhere(const MpiSession& session, BatchRun& run) {
    SceneOutcome own = SceneOutcome::Read;
    std::string text;
    if (session.isRoot()) {
        own = run.readScene();
    } else {
        const CaptureErrors capture;
        own = run.readScene();
        text = capture.text();
    }
    const int worst = session.largest(static_cast<int>(own));
    const int root = session.fromRoot(static_cast<int>(own));
    if (worst == root) return static_cast<SceneOutcome>(worst);
    const int teller = session.smallest(static_cast<int>(own) == worst ? session.rank() : session.size());
    const std::string told = session.textFrom(teller, text);
    if (session.isRoot()) std::cerr << told << std::flush;
    return static_cast<SceneOutcome>(worst);
}

}  // namespace

int main(int argc, char** argv) {
    // As in qv: every message goes to the unbuffered error stream.
    std::cerr << std::unitbuf;
    std::cerr.tie(&std::cout);
    // Never destroyed: std::cerr is flushed once more after every static
    // object has gone.
    if (launchRank() != 0) std::cerr.rdbuf(new Discard);
    useBatchOnlyUsage();

    if (argc < 2 || !isBatchMode(argv[1])) {
        if (argc >= 2 && std::strncmp(argv[1], "-H", 2) != 0 && std::strncmp(argv[1], "--help", 6) != 0)
            report::error(report::kNowhere, "qv-mpi renders in non-interactive mode only: give -I first");
        printUsage();
    }

    // The command line is the same on every process, so each one takes the
    // same decision on it before MPI starts; only rank 0 says why.
    BatchRun run;
    run.readOptions(argc - 1, argv + 1);
    // Rows of every process come to rank 0 without their cost: the progress
    // is the dots, on a terminal too.
    renderOptions->progressLine = false;

    MpiSession session(&argc, &argv);
    // Only rank 0 writes the picture, so only its view of the destination
    // counts.
    const bool writable = session.fromRoot(session.isRoot() ? (run.checkDestination() ? 1 : 0) : 1) != 0;
    if (!writable) return -1;

    const SceneOutcome scene = readSceneEverywhere(session, run);
    if (!BatchRun::goesOn(scene)) return -1;

    const bool imageMade = run.makeImage();
    if (session.smallest(imageMade ? 1 : 0) == 0) {
        if (session.isRoot() && imageMade) BatchRun::reportImageFailure();
        return -1;
    }

    run.render([&](const RayFile& scene, Image& image) { renderDistributed(session, scene, *renderOptions, image); });
    // Every rank is still alive and done: only now may the picture replace
    // the destination.
    session.barrier();
    if (!session.isRoot()) return 0;

    if (!run.save()) return -1;
    return run.finish(scene);
}
