// End to end: qv-mpi under the real mpirun on 1, 2 and 4 processes of this
// machine gives the image bytes, the standard error and the exit status of
// qv -I with the same flags; a scene that fails on one process, bad flags
// and a process that dies mid-job fail the job without touching the
// destination; on a terminal the progress stays the dots.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "support/run_qv.h"
#include "support/summary_lines.h"
#include "support/temp_dir.h"
#include "support/terminal.h"

namespace {

const std::string kSource = QV_SOURCE_DIR;

#if defined(QV_MPI_BINARY) && defined(QV_MPIRUN)
const std::string kMpiBinary = QV_MPI_BINARY;
const std::string kMpirun = QV_MPIRUN;
#else
const std::string kMpiBinary;
const std::string kMpirun;
#endif

bool mpiAvailable() {
    return !kMpiBinary.empty() && !kMpirun.empty() && access(kMpirun.c_str(), X_OK) == 0 &&
           access(kMpiBinary.c_str(), X_OK) == 0;
}

#define REQUIRE_MPI()                                                                                \
    if (!mpiAvailable()) GTEST_SKIP() << "mpirun or qv-mpi not found: the MPI tests are skipped (install " \
                                         "libopenmpi-dev and openmpi-bin and reconfigure)"

// The launcher as tests here run it: root allowed (the builds run as root),
// more processes than free cores allowed, threads not bound to one core,
// and its own help texts off (-q),
// so standard error carries only what the program writes. hwloc's GL
// component is left out: it opens every local X display to look for GPUs,
// and a window test's private server that ends meanwhile would end the
// process with Xlib's "X connection broken". Under the
// sanitizers, Open MPI's own leaks are suppressed by its library names, with
// full allocation stacks so that the names are seen.
RunEnvironment mpiEnvironment(const std::vector<std::string>& extra = {}) {
    RunEnvironment environment;
    environment.assign = {"OMPI_ALLOW_RUN_AS_ROOT=1", "OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1", "HWLOC_COMPONENTS=-gl",
                          "LSAN_OPTIONS=suppressions=" + kSource + "/tests/support/lsan_mpi.supp:print_suppressions=0"};
    const char* asan = std::getenv("ASAN_OPTIONS");
    environment.assign.push_back(std::string("ASAN_OPTIONS=") + (asan != nullptr ? std::string(asan) + ":" : "") +
                                 "fast_unwind_on_malloc=0");
    environment.assign.insert(environment.assign.end(), extra.begin(), extra.end());
    return environment;
}

std::vector<std::string> mpirunArgs(int processes, const std::vector<std::string>& args) {
    std::vector<std::string> all = {"-q", "--oversubscribe", "--bind-to", "none", "-np", std::to_string(processes),
                                    kMpiBinary};
    all.insert(all.end(), args.begin(), args.end());
    return all;
}

RunResult runMpi(int processes, const std::vector<std::string>& args, const std::string& workDir,
                 const std::vector<std::string>& extraEnvironment = {}) {
    return runProgram(kMpirun, mpirunArgs(processes, args), "", workDir, 0, mpiEnvironment(extraEnvironment));
}

struct Outcome {
    RunResult run;
    std::string image;
};

// Renders into "out.bmp" of a fresh directory, so the destination printed
// is the same for qv and qv-mpi. processes 0 means qv itself.
Outcome render(int processes, const std::vector<std::string>& args) {
    TempDir dir;
    std::vector<std::string> all = {"-I", "-d", "out.bmp"};
    all.insert(all.end(), args.begin(), args.end());
    Outcome outcome;
    outcome.run = processes == 0 ? runQv(all, "", dir.path()) : runMpi(processes, all, dir.path());
    outcome.image = readFileBytes(dir.file("out.bmp"));
    return outcome;
}

// qv-mpi's usage text: its own name, and the batch mode alone.
const std::string kMpiUsage =
    "usage: qv-mpi [ -H | --help ]\n"
    "\n"
    "    non-interactive-mode, started by an MPI launcher (mpirun -np N qv-mpi ...)\n"
    "       qv-mpi -I | --noninteractive\n"
    "            [ -Q | --quiet ]\n"
    "            -s source\n"
    "            -d destination\n"
    "            [ -z width height ]\n"
    "            [ -r recursive depth ]\n"
    "            [ -c contribution limit ]\n"
    "            [ -j jitter rays ]\n"
    "            [ -a adaptive threshold ]\n"
    "            [ -p ]\n"
    "            [ -h shadow rays ]\n"
    "            [ -t threads ]\n"
    "            [ -f ]\n"
    "            [ -g ]\n"
    "\n";

// What qv -I writes, as qv-mpi writes it: the same, but for the usage text.
std::string asQvMpiWritesIt(std::string text) {
    const std::string qvUsage = runQv({"--help"}).stderrText;
    const std::size_t at = text.find(qvUsage);
    if (at != std::string::npos) text.replace(at, qvUsage.size(), kMpiUsage);
    return text;
}

void expectSameAsQv(const std::vector<std::string>& args, const std::vector<int>& processCounts = {1, 2, 4}) {
    Outcome alone = render(0, args);
    alone.run.stderrText = asQvMpiWritesIt(alone.run.stderrText);
    for (const int processes : processCounts) {
        SCOPED_TRACE(std::to_string(processes) + " processes");
        const Outcome job = render(processes, args);
        EXPECT_EQ(job.run.status, alone.run.status) << job.run.stderrText;
        EXPECT_TRUE(job.image == alone.image) << "the image bytes differ";
        EXPECT_EQ(withoutSeconds(job.run.stderrText), withoutSeconds(alone.run.stderrText));
    }
}

struct SceneCase {
    const char* name;
    const char* scene;
    std::vector<std::string> flags;
};

void PrintTo(const SceneCase& c, std::ostream* out) { *out << c.scene; }

class MpiRender : public testing::TestWithParam<SceneCase> {};

// Small pictures of rows of very different cost (mirrors, glass, the torus,
// sampled soft shadows),
// two threads per process so blocks are split between threads too.
TEST_P(MpiRender, GivesTheBytesAndTextOfOneProcess) {
    REQUIRE_MPI();
    std::vector<std::string> args = {"-s", kSource + "/" + GetParam().scene, "-t", "2"};
    args.insert(args.end(), GetParam().flags.begin(), GetParam().flags.end());
    expectSameAsQv(args);
}

INSTANTIATE_TEST_SUITE_P(
    Scenes, MpiRender,
    testing::Values(SceneCase{"Example", "scenes/example.ray", {"-z", "64", "48", "-r", "5"}},
                    SceneCase{"Shapes", "scenes/shapes.ray", {"-z", "57", "41", "-r", "3"}},
                    SceneCase{"GlassQuiet", "scenes/glass.ray", {"-z", "40", "70", "-r", "6", "-Q"}},
                    // Jittered samples and soft shadows come from the pixel, not the process.
                    SceneCase{"SoftShadowsAntiAliased", "scenes/soft.ray", {"-z", "40", "30", "-j", "2", "-h", "4"}},
                    // So do the adaptive decisions.
                    SceneCase{"Adaptive", "scenes/soft.ray", {"-z", "40", "30", "-j", "5", "-h", "16", "-a", "0.04"}},
                    // The adaptive passes reach across the edges of blocks of
                    // a few rows each (one thread per process): their halo.
                    SceneCase{"AdaptiveLensSmallBlocks", "scenes/focus.ray",
                              {"-z", "24", "90", "-j", "4", "-a", "0.02", "-g", "-t", "1"}},
                    // The lens points too; and without -j, the lens's warning once.
                    SceneCase{"LensAndPlaneInSrgb", "scenes/focus.ray", {"-z", "40", "30", "-j", "2", "-g"}},
                    SceneCase{"LensWarned", "scenes/focus.ray", {"-z", "20", "10"}},
                    // Vector messages from many rows, each where one process prints it.
                    SceneCase{"MessagesOfManyRows",
                              "tests/render/fixtures/zero_direction_light.ray",
                              {"-z", "45", "37"}},
                    // A message repeated over many rows: once, and its count summed over them.
                    SceneCase{"RepeatedMessageCounted", "tests/render/fixtures/distant_plane.ray",
                              {"-z", "45", "37", "-r", "5"}},
                    // 300 rows: 63 dots; one thread per process, two blocks in flight on it.
                    SceneCase{"ThreeHundredRowsOneThread", "scenes/spheres.ray", {"-z", "5", "300", "-t", "1"}},
                    // Path traced: every bounce's numbers come from the pixel too.
                    SceneCase{"PathTraced", "scenes/glass.ray", {"-z", "30", "24", "-p", "-j", "2", "-h", "2"}},
                    // sRGB bytes and textures decoded from sRGB on every process.
                    SceneCase{"SrgbTextured", "scenes/example.ray", {"-z", "50", "40", "-r", "2", "-g"}}),
    [](const testing::TestParamInfo<SceneCase>& info) { return std::string(info.param.name); });

// The PNG file of -g says it is sRGB however many processes made it.
TEST(MpiRun, AnSrgbPngIsTheFileOfQv) {
    REQUIRE_MPI();
    std::string files[2];
    for (const int processes : {0, 4}) {
        TempDir dir;
        const std::vector<std::string> args = {"-I", "-Q", "-g", "-s", kSource + "/scenes/example.ray",
                                               "-d", "out.png", "-z", "30", "20", "-t", "1"};
        const RunResult run = processes == 0 ? runQv(args, "", dir.path()) : runMpi(processes, args, dir.path());
        ASSERT_EQ(run.status, 0) << run.stderrText;
        files[processes == 0 ? 0 : 1] = readFileBytes(dir.file("out.png"));
    }
    EXPECT_NE(files[0].find("sRGB"), std::string::npos);
    EXPECT_TRUE(files[1] == files[0]) << "the files differ";
}

// An EXR picture of paths is the file of qv, with its line of dropped
// samples: two spheres emitting as much as a double holds light each
// other, and a path that meets both sums to infinity.
TEST(MpiRun, AnExrOfPathsIsTheFileOfQvWithItsDroppedSamples) {
    REQUIRE_MPI();
    const std::string scene =
        "#version QRBKX417FALL2002\n#background 0.5 0.5 0.5\n#camera 0 0 6  0 0 -1  0 1 0  25\n"
        "#material -n hot -- 0 0 0  0.8 0.8 0.8  0 0 0  1.5e308 1.5e308 1.5e308  0 0 1\n"
        "#material -n m -- 0 0 0  0.5 0.7 0.9  0 0 0  0 0 0  0 0 1\n"
        "#sphere -m hot -- -0.8 0 0  0.7\n#sphere -m hot -- 0.8 0 0  0.7\n#sphere -m m -- 0 -1.6 0  1\n"
        "#rayfile_end\n";
    RunResult runs[2];
    std::string files[2];
    for (const int processes : {0, 4}) {
        TempDir dir;
        dir.write("scene.ray", scene);
        const std::vector<std::string> args = {"-I", "-s", "scene.ray", "-d", "out.exr",
                                               "-z", "30", "20", "-p", "-j", "2", "-t", "2"};
        const int i = processes == 0 ? 0 : 1;
        runs[i] = processes == 0 ? runQv(args, "", dir.path()) : runMpi(processes, args, dir.path());
        ASSERT_EQ(runs[i].status, 0) << runs[i].stderrText;
        files[i] = readFileBytes(dir.file("out.exr"));
    }
    EXPECT_FALSE(files[0].empty());
    EXPECT_TRUE(files[1] == files[0]) << "the files differ";
    EXPECT_NE(runs[0].stderrText.find("samples were not finite numbers"), std::string::npos) << runs[0].stderrText;
    EXPECT_EQ(withoutSeconds(runs[1].stderrText), withoutSeconds(runs[0].stderrText));
}

// Refusals before any work: the usual message once, the usual status. One
// test a case, so that no test runs more than a few jobs: under the
// sanitizers every process of a job takes seconds to start and end MPI.
struct RefusalCase {
    const char* name;
    bool withScene;  // the flags follow "-s" and a scene that reads
    std::vector<std::string> flags;
};

void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }

class MpiRefusal : public testing::TestWithParam<RefusalCase> {};

TEST_P(MpiRefusal, IsMadeOnceWithTheStatusOfQv) {
    REQUIRE_MPI();
    std::vector<std::string> args;
    if (GetParam().withScene) args = {"-s", kSource + "/scenes/spheres.ray"};
    args.insert(args.end(), GetParam().flags.begin(), GetParam().flags.end());
    expectSameAsQv(args, {2});
}

INSTANTIATE_TEST_SUITE_P(
    BadFlagsAndDestinations, MpiRefusal,
    testing::Values(RefusalCase{"NegativeDepth", true, {"-r", "-1"}}, RefusalCase{"ZeroWidth", true, {"-z", "0", "5"}},
                    RefusalCase{"UnknownFlag", true, {"-x"}}, RefusalCase{"SizeWithoutHeight", true, {"-z", "10"}},
                    // No -s: the summary, the error, the usage text.
                    RefusalCase{"NoSource", false, {"-d", "x.bmp"}},
                    // Destinations refused before any work: no known
                    // extension, no such directory.
                    RefusalCase{"UnknownExtension", true, {"-d", "out.txt"}},
                    RefusalCase{"NoSuchDirectory", true, {"-d", "nowhere/out.bmp"}}),
    [](const testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

TEST(MpiRun, OnlyTheBatchModeIsOffered) {
    REQUIRE_MPI();
    TempDir dir;
    const RunResult run = runMpi(2, {"-s", kSource + "/scenes/spheres.ray"}, dir.path());
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(run.stderrText, "ERROR: qv-mpi renders in non-interactive mode only: give -I first\n" + kMpiUsage);
    const RunResult help = runMpi(2, {"--help"}, dir.path());
    EXPECT_EQ(help.status, 255);
    EXPECT_EQ(help.stderrText, kMpiUsage);
}

// A scene that cannot be opened, one whose reading writes error lines
// (rendered and saved, and the run fails), and files that open but cannot be
// read, as the scene and as an include: as qv reports them. One test a case,
// as for the refusals.
struct SceneErrorCase {
    const char* name;
    const char* file;  // in the test's directory, unless absolute
    const char* text;  // written to the file; none: the file is left as it is
    std::vector<std::string> size;
    std::vector<int> processCounts;
};

void PrintTo(const SceneErrorCase& c, std::ostream* out) { *out << c.name; }

class MpiSceneError : public testing::TestWithParam<SceneErrorCase> {};

TEST_P(MpiSceneError, IsReportedOnceAsQvReportsIt) {
    REQUIRE_MPI();
    const SceneErrorCase& c = GetParam();
    TempDir dir;
    const std::string scene =
        c.text != nullptr ? dir.write(c.file, c.text) : c.file[0] == '/' ? c.file : dir.file(c.file);
    std::vector<std::string> args = {"-s", scene, "-z"};
    args.insert(args.end(), c.size.begin(), c.size.end());
    expectSameAsQv(args, c.processCounts);
}

INSTANTIATE_TEST_SUITE_P(
    SceneErrors, MpiSceneError,
    testing::Values(SceneErrorCase{"Missing", "missing.ray", nullptr, {"8", "8"}, {1, 4}},
                    // No version line: nothing rendered.
                    SceneErrorCase{"NoVersionLine", "notes.txt", "not a scene\n", {"8", "8"}, {4}},
                    SceneErrorCase{"ReadWithErrors", "broken.ray",
                                   "#version QRBKX417FALL2005\n"
                                   "#sphere -m nowhere -- 0 0 0 1\n"
                                   "#rayfile_end\n",
                                   {"16", "12"},
                                   {1, 4}},
                    SceneErrorCase{"UnreadableScene", "/proc/self/mem", nullptr, {"8", "8"}, {2}},
                    SceneErrorCase{"UnreadableInclude", "memory.ray",
                                   "#version QRBKX417FALL2002\n#rayfile_include -n m -f /proc/self/mem --\n",
                                   {"8", "8"},
                                   {2}}),
    [](const testing::TestParamInfo<SceneErrorCase>& info) { return std::string(info.param.name); });

// Rank 1 alone cannot open its scene (its command line names another file):
// rank 0 tells rank 1's message once, nothing is rendered or written, and
// the job fails.
TEST(MpiRun, ASceneFailingOnOneProcessFailsTheJob) {
    REQUIRE_MPI();
    TempDir dir;
    const std::string scene = kSource + "/scenes/spheres.ray";
    const std::string old = dir.write("out.bmp", "the old picture");
    const std::vector<std::string> args = {
        "-q", "--oversubscribe", "--bind-to", "none",  // rank 0, then rank 1:
        "-np", "1", kMpiBinary, "-I", "-s", scene, "-d", "out.bmp", "-z", "8", "8",
        ":", "-np", "1", kMpiBinary, "-I", "-s", dir.file("missing.ray"), "-d", "out.bmp", "-z", "8", "8"};
    const RunResult run = runProgram(kMpirun, args, "", dir.path(), 0, mpiEnvironment());
    EXPECT_EQ(run.status, 255);
    const std::string summary = "              source: " + scene +
                                "\n         destination: out.bmp\n          image size: 8 x 8\n"
                                "     recursive depth: 0\n  contribution limit: 0\n" + defaultThreadsLine() +
                                "\n";
    EXPECT_EQ(run.stderrText, summary + "ERROR: couldn't open file " + dir.file("missing.ray") +
                                  "\n     : No such file or directory\n");
    EXPECT_EQ(readFileBytes(old), "the old picture");
}

// A process that dies mid-job (rank 1 aborts as soon as it is given its
// first block, while rank 0 waits for that block) ends the whole job with a
// non-zero status, and the old destination is left as it was.
TEST(MpiRun, AProcessThatDiesEndsTheJobAndSparesTheDestination) {
    REQUIRE_MPI();
    for (const int processes : {2, 4}) {
        SCOPED_TRACE(std::to_string(processes) + " processes");
        TempDir dir;
        const std::string old = dir.write("out.bmp", "the old picture");
        const RunResult run = runMpi(processes,
                                     {"-I", "-s", kSource + "/scenes/example.ray", "-d", "out.bmp", "-z", "64", "64",
                                      "-t", "2"},
                                     dir.path(), {"QV_MPI_ABORT_RANK=1"});
        EXPECT_NE(run.status, 0);
        EXPECT_EQ(run.stderrText.find("Writing BMP"), std::string::npos) << run.stderrText;
        EXPECT_EQ(readFileBytes(old), "the old picture");
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
            names.push_back(entry.path().filename().string());
        EXPECT_EQ(names, std::vector<std::string>{"out.bmp"});
    }
}

// Rank 0 looks at the destination again when it saves: made a link to the
// scene's texture during the render, it is refused and the texture keeps
// its bytes, as with qv.
TEST(MpiRun, ADestinationThatBecomesAnInputDuringTheRenderIsNotWritten) {
    REQUIRE_MPI();
    TempDir dir;
    const std::string texture = readFileBytes(kSource + "/tests/model/fixtures/grey200_2x2.bmp");
    ASSERT_FALSE(texture.empty());
    dir.write("tex.bmp", texture);
    dir.write("scene.ray",
              "#version QRBKX417FALL2002\n#camera 0 0 5  0 0 -1  0 1 0  30\n#light_point -- 1 1 1  0 5 5  1 0 0\n"
              "#material -n t -t tex.bmp -- 0.2 0.2 0.2  0.8 0.8 0.8  0 0 0  0 0 0  0.5 0 1\n"
              "#sphere -m t -t -- 0 0 0 1\n#rayfile_end\n");
    bool replaced = false;
    // At the first progress dot, after the summary's empty line, out.bmp
    // becomes the link in one rename.
    const auto replaceDestination = [&](pid_t, const std::string& text) {
        const std::size_t summaryEnd = text.find("\n\n");
        if (replaced || summaryEnd == std::string::npos || text.find('.', summaryEnd) == std::string::npos) return;
        replaced = true;
        std::filesystem::create_symlink("tex.bmp", dir.file("link.bmp"));
        std::filesystem::rename(dir.file("link.bmp"), dir.file("out.bmp"));
    };
    const RunResult run =
        runProgram(kMpirun, mpirunArgs(2, {"-I", "-s", "scene.ray", "-d", "out.bmp", "-z", "400", "400", "-j", "3"}),
                   "", dir.path(), 0, mpiEnvironment(), {}, replaceDestination);
    EXPECT_TRUE(replaced);
    EXPECT_EQ(run.status, 255);
    const std::string ending =
        "Writing BMP out.bmp\nERROR: couldn't save image to out.bmp\n  the same file as the texture ./tex.bmp\n";
    ASSERT_GE(run.stderrText.size(), ending.size()) << run.stderrText;
    EXPECT_EQ(run.stderrText.substr(run.stderrText.size() - ending.size()), ending) << run.stderrText;
    EXPECT_EQ(readFileBytes(dir.file("tex.bmp")), texture);
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("out.bmp")));
}

// On a terminal the progress stays the dots of a run into a pipe: the line
// redrawn in place is qv's alone. Under mpirun a process's standard error
// reaches the terminal through the launcher; started alone (a job of one
// process) its standard error is the terminal itself.
TEST(MpiRun, OnATerminalTheProgressStaysTheDots) {
    REQUIRE_MPI();
    TempDir dir;
    dir.write("flat.ray", "#version QRBKX417FALL2002\n#background 0.5 0.5 0.5\n#rayfile_end\n");
    const std::vector<std::string> flags = {"-I", "-s", "flat.ray", "-d", "out.bmp", "-z", "3", "300"};
    const RunResult piped = runQv(flags, "", dir.path());
    ASSERT_EQ(piped.status, 0) << piped.stderrText;
    ASSERT_NE(piped.stderrText.find("\n...."), std::string::npos) << piped.stderrText;
    const std::vector<std::string> screen = screenLines(withoutSeconds(piped.stderrText));
    const struct Case {
        const char* what;
        std::string program;
        std::vector<std::string> args;
    } cases[] = {
        {"started alone", kMpiBinary, flags},
        {"under mpirun", kMpirun, mpirunArgs(2, flags)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RunResult run = runOnTerminal(c.program, c.args, dir.path(), mpiEnvironment());
        EXPECT_EQ(run.status, 0) << run.stderrText;
        EXPECT_EQ(run.stderrText.find("% done"), std::string::npos) << run.stderrText;
        EXPECT_EQ(screenLines(withoutSeconds(run.stderrText)), screen) << run.stderrText;
    }
}

}  // namespace
