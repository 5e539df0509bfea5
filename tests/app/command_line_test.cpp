// The command line of the real qv binary: mode words, flags, value checks,
// the settings summary and the batch run's messages and exit statuses.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/run_qv.h"
#include "support/summary_lines.h"
#include "support/temp_dir.h"

namespace {

// Runs the qv binary in a temporary directory and compares its standard error text, exit status
// and files with what the arguments call for. A parameterised table covers runs that end with
// status 255 and leave nothing behind; the CommandLineBatch tests cover runs that render, and
// destinations that must be refused or left alone. Expected texts are put together from shared
// pieces: this usage text, firstLines for the start of the settings summary, and
// defaultThreadsLine for the thread count. Comparisons are exact, so a change of wording or
// spacing in the program has to be repeated here.
const std::string kUsage =
    "usage: ./qv [ -H | --help ]\n"
    "\n"
    "    interactive-mode\n"
    "       ./qv [ -s source ]\n"
    "            [ -z width height ]\n"
    "            [ -r recursive depth ]\n"
    "            [ -c contribution limit ]\n"
    "            [ -j jitter rays ]\n"
    "            [ -a adaptive threshold ]\n"
    "            [ -p ]\n"
    "            [ -h shadow rays ]\n"
    "            [ -t threads ]\n"
    "            [ -f ]\n"
    "            [ -l ]\n"
    "            [ -g ]\n"
    "\n"
    "    non-interactive-mode\n"
    "       ./qv [ -I | --noninteractive\n"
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

// The five lines every summary starts with.
std::string firstLines(const std::string& source, const std::string& destination, const std::string& size = "300 x 300",
                       const std::string& depth = "0", const std::string& limit = "0") {
    // Labels are padded on the left to 20 characters, so the colons line up. The default arguments
    // are the values printed when -z, -r and -c are not given.
    return "              source: " + source + "\n" + "         destination: " + destination + "\n" +
           "          image size: " + size + "\n" + "     recursive depth: " + depth + "\n" +
           "  contribution limit: " + limit + "\n";
}

// The summary of a run with no flag that adds a line but -t's.
std::string summary(const std::string& source, const std::string& destination, const std::string& size = "300 x 300") {
    // The empty line at the end closes the summary; an error or the writing message comes after
    // it.
    return firstLines(source, destination, size) + defaultThreadsLine() + "\n";
}

// The render loop's progress dots run into the next line; they are not what
// these tests are about.
std::string withoutProgressDots(std::string text) {
    // Text without a writing message, such as that of a failed run, comes back unchanged.
    const std::size_t writing = text.find("Writing BMP ");
    if (writing == std::string::npos) return text;
    // Steps back over the dots that touch the message and stops at any other character.
    // "...Writing BMP out.bmp" gives dots = 0 and writing = 3, so three characters go; the dots in
    // "0.001" or "out.bmp" stay.
    std::size_t dots = writing;
    while (dots > 0 && text[dots - 1] == '.') --dots;
    return text.erase(dots, writing - dots);
}

// "elapsed time " and a whole number of seconds, then "s" and a newline.
bool isElapsedTimeLine(const std::string& line) {
    const std::string head = "elapsed time ";
    // The three extra characters are one digit, "s" and the newline. Without this minimum an empty
    // digit string would pass the check below, because find_first_not_of finds nothing in it, and
    // the length computed for substr could wrap around.
    if (line.compare(0, head.size(), head) != 0 || line.size() < head.size() + 3) return false;
    // For "elapsed time 12s\n" the size is 17 and the head 13, so 17 - 13 - 2 leaves the two
    // characters "12".
    const std::string digits = line.substr(head.size(), line.size() - head.size() - 2);
    return digits.find_first_not_of("0123456789") == std::string::npos && line.compare(line.size() - 2, 2, "s\n") == 0;
}

// Expected when an argument after the first begins with -I or --noninteractive. A late --help is
// also an unrecognized flag but gets no hint.
const std::string kModeHint = "     : -I and --noninteractive choose batch mode only as the first argument\n";

// No objects and a black background, so a rendered picture is black throughout and its bytes can
// be predicted.
const char* const kEmptyScene = "#version QRBKX417FALL2002\n#background 0 0 0\n#rayfile_end\n";

struct Case {
    // Becomes the last part of the test's name, so it must be unique in the table and made of
    // letters, digits and underscores; GoogleTest rejects anything else when it registers the
    // tests.
    const char* label;
    std::vector<std::string> args;
    // The whole of standard error, not a part of it. A missing value or an unknown flag is
    // followed by the usage text; a value that is present but invalid gets its one error line
    // alone.
    std::string expectedStderr;
};

// GoogleTest wants one fixture class per suite name, so the plain TESTs further down need a
// different one, CommandLineBatch.
class CommandLine : public testing::TestWithParam<Case> {};

TEST_P(CommandLine, PrintsExactlyAndExitsWithMinusOne) {
    const Case& c = GetParam();
    TempDir dir;
    // Present in all cases, so those that name it get past opening the source and reach later
    // failures, such as an image that is too large or an unknown file extension.
    dir.write("scene.ray", kEmptyScene);
    const RunResult r = runQv(c.args, "", dir.path());
    EXPECT_EQ(r.signal, 0);
    // The program's -1 is seen as 255 because an exit status keeps eight bits. Asking for help
    // ends this way too.
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.stderrText, c.expectedStderr);
    EXPECT_EQ(r.stdoutText, "");
    // Nothing is written besides the scene the test put there.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        names.push_back(entry.path().filename().string());
    // Also catches an out.bmp created early and left behind when the run then failed.
    EXPECT_EQ(names, std::vector<std::string>{"scene.ray"});
}

// One character more than the longest path accepted. The case with 1023 characters passes the
// length check and fails later, in the system, because a single file name may not be that long.
const std::string kLong1024(1024, 'a');

// Arguments are taken from left to right and the first problem ends the run: "-r -1 -x" reports
// the depth and never reaches -x, and "-z 0" reports the width although the height is missing too.
// Flags match by their beginning, so -sfoo acts as -s and still needs a separate value. Several
// overflow values would look valid if cut to 32 bits: 4294967297 would become 1 and 4294967296
// would become 0. The missing -s or -d is noticed after the summary is printed, unless -Q appears
// anywhere.
INSTANTIATE_TEST_SUITE_P(
    Failures, CommandLine,
    testing::Values(
        Case{"help", {"-H"}, kUsage}, Case{"help_long", {"--help"}, kUsage}, Case{"help_prefix", {"-Hx", "-I"}, kUsage},
        Case{"help_long_prefix", {"--helpme"}, kUsage},
        Case{"second_mode_flag", {"-I", "-I"}, "ERROR: unrecognized flag: -I\n" + kModeHint + kUsage},
        Case{"second_mode_flag_long",
             {"-I", "-Q", "--noninteractive"},
             "ERROR: unrecognized flag: --noninteractive\n" + kModeHint + kUsage},
        Case{"mode_flag_prefix_later", {"-I", "-Ixyz"}, "ERROR: unrecognized flag: -Ixyz\n" + kModeHint + kUsage},
        Case{"second_help", {"-I", "-Q", "--help"}, "ERROR: unrecognized flag: --help\n" + kUsage},
        Case{"lone_dash", {"-I", "-"}, "ERROR: unrecognized flag: -\n" + kUsage},
        Case{"unknown_letter", {"-I", "-x"}, "ERROR: unrecognized flag: -x\n" + kUsage},
        Case{"quiet_capital", {"-I", "--Quiet"}, "ERROR: unrecognized flag: --Quiet\n" + kUsage},
        Case{"quiet_one_dash", {"-I", "-quiet"}, "ERROR: unrecognized flag: -quiet\n" + kUsage},
        Case{"no_dash", {"-I", "scene.ray"}, kUsage}, Case{"empty_argument", {"-I", ""}, kUsage},
        Case{"missing_path", {"-I", "-s"}, "ERROR: -s lacks its value: source path\n" + kUsage},
        Case{"missing_destination", {"-I", "-Q", "-dfoo"}, "ERROR: -d lacks its value: destination path\n" + kUsage},
        Case{"missing_height", {"-I", "-z", "100"}, "ERROR: -z lacks its value: height\n" + kUsage},
        Case{"missing_width", {"-I", "-z"}, "ERROR: -z lacks its value: width\n" + kUsage},
        Case{"missing_depth", {"-I", "-r"}, "ERROR: -r lacks its value: recursive depth\n" + kUsage},
        Case{"missing_limit", {"-I", "-c"}, "ERROR: -c lacks its value: contribution limit\n" + kUsage},
        Case{"missing_jitter", {"-I", "-j"}, "ERROR: -j lacks its value: jitter rays\n" + kUsage},
        Case{"missing_threshold", {"-I", "-a"}, "ERROR: -a lacks its value: adaptive threshold\n" + kUsage},
        Case{"missing_shadow", {"-I", "-h"}, "ERROR: -h lacks its value: shadow rays\n" + kUsage},
        Case{"missing_threads", {"-I", "-t"}, "ERROR: -t lacks its value: threads\n" + kUsage},
        Case{"zero_width_before_height", {"-I", "-z", "0"}, "ERROR: invalid value for -z (width): \"0\" is out of range (1 to 2147483647)\n"},
        Case{"zero_width", {"-I", "-z", "0", "100"}, "ERROR: invalid value for -z (width): \"0\" is out of range (1 to 2147483647)\n"},
        Case{"text_width", {"-I", "-z", "abc", "10"}, "ERROR: invalid value for -z (width): \"abc\" is not a whole number\n"},
        Case{"width_overflow",
             {"-I", "-z", "4294967297", "1"},
             "ERROR: invalid value for -z (width): \"4294967297\" is out of range (1 to 2147483647)\n"},
        Case{"width_exponent",
             {"-I", "-z", "2.5e3", "10"},
             "ERROR: invalid value for -z (width): \"2.5e3\" is not a whole number\n"},
        Case{"width_trailing_text",
             {"-I", "-z", "10px", "10"},
             "ERROR: invalid value for -z (width): \"10px\" is not a whole number\n"},
        Case{"width_leading_blank",
             {"-I", "-z", " 10", "10"},
             "ERROR: invalid value for -z (width): \" 10\" is not a whole number\n"},
        Case{"width_empty", {"-I", "-z", "", "10"}, "ERROR: invalid value for -z (width): \"\" is not a whole number\n"},
        Case{"width_negative_overflow", {"-I", "-z", "-99999999999999999999", "10"},
             "ERROR: invalid value for -z (width): \"-99999999999999999999\" is out of range (1 to 2147483647)\n"},
        Case{"height_text", {"-I", "-z", "10", "1.0"}, "ERROR: invalid value for -z (height): \"1.0\" is not a whole number\n"},
        Case{"height_overflow",
             {"-I", "-z", "10", "2147483648"},
             "ERROR: invalid value for -z (height): \"2147483648\" is out of range (1 to 2147483647)\n"},
        Case{"depth_overflow",
             {"-I", "-r", "4294967296"},
             "ERROR: invalid value for -r (recursive depth): \"4294967296\" is out of range (0 to 2147483647)\n"},
        Case{"depth_text", {"-I", "-r", "deep"}, "ERROR: invalid value for -r (recursive depth): \"deep\" is not a whole number\n"},
        Case{"limit_nan", {"-I", "-c", "nan"}, "ERROR: invalid value for -c (contribution limit): \"nan\" is not a finite number\n"},
        Case{"limit_infinite", {"-I", "-c", "inf"}, "ERROR: invalid value for -c (contribution limit): \"inf\" is not a finite number\n"},
        Case{"limit_overflow", {"-I", "-c", "1e999"}, "ERROR: invalid value for -c (contribution limit): \"1e999\" is not a finite number\n"},
        Case{"limit_hex", {"-I", "-c", "0x10"}, "ERROR: invalid value for -c (contribution limit): \"0x10\" is not a decimal number\n"},
        Case{"limit_text", {"-I", "-c", "0.1%"}, "ERROR: invalid value for -c (contribution limit): \"0.1%\" is not a decimal number\n"},
        Case{"jitter_text", {"-I", "-j", "many"}, "ERROR: invalid value for -j (jitter rays): \"many\" is not a whole number\n"},
        Case{"jitter_overflow", {"-I", "-j", "-2147483649"},
             "ERROR: invalid value for -j (jitter rays): \"-2147483649\" is out of range (0 to 64)\n"},
        Case{"threshold_zero", {"-I", "-a", "0"}, "ERROR: invalid value for -a (adaptive threshold): \"0\" is not above 0\n"},
        Case{"threshold_negative_zero", {"-I", "-a", "-0"}, "ERROR: invalid value for -a (adaptive threshold): \"-0\" is not above 0\n"},
        Case{"threshold_negative", {"-I", "-a", "-0.1"}, "ERROR: invalid value for -a (adaptive threshold): \"-0.1\" is not above 0\n"},
        Case{"threshold_nan", {"-I", "-a", "nan"}, "ERROR: invalid value for -a (adaptive threshold): \"nan\" is not a finite number\n"},
        Case{"threshold_infinite", {"-I", "-a", "inf"}, "ERROR: invalid value for -a (adaptive threshold): \"inf\" is not a finite number\n"},
        Case{"threshold_overflow", {"-I", "-a", "1e999"}, "ERROR: invalid value for -a (adaptive threshold): \"1e999\" is not a finite number\n"},
        Case{"threshold_hex", {"-I", "-a", "0x10"}, "ERROR: invalid value for -a (adaptive threshold): \"0x10\" is not a decimal number\n"},
        Case{"long_flag_as_typed", {"-I", "--jitter", "8"}, "ERROR: unrecognized flag: --jitter\n" + kUsage},
        Case{"capital_letter_as_typed", {"-I", "-J", "4"}, "ERROR: unrecognized flag: -J\n" + kUsage},
        Case{"jitter_far_above_cap", {"-I", "-j", "100"}, "ERROR: invalid value for -j (jitter rays): \"100\" is out of range (0 to 64)\n"},
        Case{"negative_threads", {"-I", "-t", "-3"}, "ERROR: invalid value for -t (threads): \"-3\" is out of range (1 to 2147483647)\n"},
        Case{"negative_infinite_limit", {"-I", "-c", "-inf"}, "ERROR: invalid value for -c (contribution limit): \"-inf\" is not a finite number\n"},
        Case{"threshold_text", {"-I", "-a", "0.05x"}, "ERROR: invalid value for -a (adaptive threshold): \"0.05x\" is not a decimal number\n"},
        Case{"shadow_overflow",
             {"-I", "-h", "2147483648"},
             "ERROR: invalid value for -h (shadow rays): \"2147483648\" is out of range (-2147483648 to 2147483647)\n"},
        Case{"shadow_fraction", {"-I", "-h", "1.5"}, "ERROR: invalid value for -h (shadow rays): \"1.5\" is not a whole number\n"},
        Case{"zero_height", {"-I", "-z", "10", "0"}, "ERROR: invalid value for -z (height): \"0\" is out of range (1 to 2147483647)\n"},
        Case{"negative_depth", {"-I", "-r", "-1"}, "ERROR: invalid value for -r (recursive depth): \"-1\" is out of range (0 to 2147483647)\n"},
        Case{"negative_limit", {"-I", "-c", "-0.5"}, "ERROR: invalid value for -c (contribution limit): \"-0.5\" is below 0\n"},
        Case{"check_before_later_flags", {"-I", "-r", "-1", "-x"},
             "ERROR: invalid value for -r (recursive depth): \"-1\" is out of range (0 to 2147483647)\n"},
        Case{"negative_jitter", {"-I", "-j", "-2"}, "ERROR: invalid value for -j (jitter rays): \"-2\" is out of range (0 to 64)\n"},
        Case{"jitter_above_cap", {"-I", "-j", "65"}, "ERROR: invalid value for -j (jitter rays): \"65\" is out of range (0 to 64)\n"},
        Case{"huge_jitter", {"-I", "-Q", "-s", "scene.ray", "-j", "100000"},
             "ERROR: invalid value for -j (jitter rays): \"100000\" is out of range (0 to 64)\n"},
        Case{"no_source", {"-I"}, summary("", "") + "ERROR: non-interactive mode requires -s flag\n" + kUsage},
        Case{"no_source_quiet",
             {"-I", "-d", "out.bmp", "-Q"},
             "ERROR: non-interactive mode requires -s flag\n" + kUsage},
        Case{"no_destination",
             {"--noninteractive", "-s", "scene.ray", "-z", "4", "5"},
             summary("scene.ray", "", "4 x 5") + "ERROR: non-interactive mode requires -d flag\n" + kUsage},
        Case{"mode_prefix",
             {"-Ixyz", "--quiet", "-s", "scene.ray"},
             "ERROR: non-interactive mode requires -d flag\n" + kUsage},
        Case{"source_missing",
             {"-I", "-Q", "-s", "missing.ray", "-d", "out.bmp"},
             "ERROR: couldn't open file missing.ray\n     : No such file or directory\n"},
        Case{"source_directory",
             {"-I", "-Q", "-s", ".", "-d", "out.bmp"},
             "ERROR: couldn't open file .\n     : Is a directory\n"},
        Case{"source_directory_slash",
             {"-I", "-Q", "-s", "./", "-d", "out.bmp"},
             "ERROR: couldn't open file ./\n     : Is a directory\n"},
        Case{"flag_letter_only",
             {"-I", "-Q", "-sfoo", "missing.ray", "-dbar", "out.bmp"},
             "ERROR: couldn't open file missing.ray\n     : No such file or directory\n"},
        Case{"source_too_long",
             {"-I", "-Q", "-s", kLong1024, "-d", "out.bmp"},
             "ERROR: the path given to -s is too long (at most 1023 characters)\n"},
        Case{"destination_too_long",
             {"-I", "-Q", "-s", "scene.ray", "-d", kLong1024 + ".bmp"},
             "ERROR: the path given to -d is too long (at most 1023 characters)\n"},
        Case{"longest_source",
             {"-I", "-Q", "-s", std::string(1023, 'a'), "-d", "out.bmp"},
             "ERROR: couldn't open file " + std::string(1023, 'a') + "\n     : File name too long\n"},
        Case{"image_too_large",
             {"-I", "-Q", "-s", "scene.ray", "-d", "out.bmp", "-z", "100000", "100000"},
             "ERROR: cannot create an image of 100000 x 100000 pixels\n"},
        Case{"unknown_extension",
             {"-I", "-Q", "-s", "scene.ray", "-d", "out.jpg"},
             "ERROR: couldn't save image to out.jpg\n"
             "  unknown image file type: the name must end in .bmp or .png\n"},
        Case{"destination_a_directory",
             {"-I", "-Q", "-s", "scene.ray", "-d", "."},
             "ERROR: couldn't save image to .\n"
             "  unknown image file type: the name must end in .bmp or .png\n"}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.label); });

TEST(CommandLineBatch, RendersSavesAndReportsTheSettings) {
    TempDir dir;
    dir.write("scene.ray", kEmptyScene);
    // -z is given twice to show that the later one replaces the earlier. -h takes a negative
    // count, which the summary prints as it was given.
    const RunResult r = runQv({"-I", "-s", "scene.ray", "-d", "out.bmp", "-z", "5",  "5",  "-z", "3",
                               "2",  "-r", "2",         "-c", "0.001",   "-j", "3",  "-h", "-3", "-b"},
                              "", dir.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.stdoutText, "");
    // How many dots appear is left open here; with them removed the rest can be compared exactly.
    const std::string text = withoutProgressDots(r.stderrText);
    // The summary's lines come in the program's own order, and the empty line after "bump maps"
    // ends it before the writing message.
    const std::string head = firstLines("scene.ray", "out.bmp", "3 x 2", "2", "0.001") +
                             "         jitter rays: 3\n         shadow rays: -3\n" + defaultThreadsLine() +
                             "           bump maps: on\n\nWriting BMP out.bmp\n";
    // Has to be an ASSERT: substr with a start beyond the end throws, so a text shorter than head
    // must stop the test before the next check cuts at head.size(). The substr here just returns
    // what there is.
    ASSERT_EQ(text.substr(0, head.size()), head);
    // The number of seconds varies from run to run, so the form of the line is checked and not its
    // value.
    EXPECT_TRUE(isElapsedTimeLine(text.substr(head.size())))
        << text.substr(head.size());
    // The last -z wins: a 3 x 2 black image is 78 bytes.
    const std::string bmp = readFileBytes(dir.file("out.bmp"));
    // A BMP row is padded to a multiple of four bytes: 3 pixels take 9 bytes, padded to 12, and
    // two rows make 24 after the 54 bytes of headers. The first -z, 5 x 5, would give 54 + 5 * 16
    // = 134. Stopping here on a wrong size also keeps the next substr within the string.
    ASSERT_EQ(bmp.size(), 78u);
    // Covers the padding as well as the pixels. The count is needed because a literal made of null
    // characters would be taken as empty.
    EXPECT_EQ(bmp.substr(54), std::string(24, '\0'));
}

// A line appears because its flag was given, not because its value is unusual: -j 0 still prints
// "jitter rays: 0". The threads line is there even without -t, then with the default count. The
// order of lines does not follow the order of flags, as the case starting with -t 9 shows, and of
// its two -j values the last, 2, is printed.
TEST(CommandLineBatch, TheSummaryHasALineForEachSamplingFlagGivenAndTheThreadsUsed) {
    TempDir dir;
    dir.write("scene.ray", kEmptyScene);
    const std::string threads = defaultThreadsLine();
    const struct {
        std::vector<std::string> flags;
        std::string lines;  // after the five lines every summary has
        // Comes last and has a default so that a case may leave it out. With -p and no -r the
        // depth shown is 8; with -r 3 it is 3, even though -p comes after it.
        std::string depth = "0";
    } cases[] = {
        {{}, threads},
        {{"-j", "0"}, "         jitter rays: 0\n" + threads},
        {{"-h", "1"}, "         shadow rays: 1\n" + threads},
        {{"-t", "2"}, "             threads: 2\n"},
        {{"-t", "9", "-h", "5000", "-a", "0.1", "-j", "4", "-j", "2"},
         "         jitter rays: 2\n  adaptive threshold: 0.1\n         shadow rays: 5000\n             threads: 9\n"},
        {{"-g"}, threads + "         sRGB output: on\n"},
        // Path tracing: its line, and its own longest path unless -r names one.
        {{"-p"}, "        path tracing: on\n" + threads, "8"},
        {{"-r", "3", "-p", "-h", "2"}, "        path tracing: on\n         shadow rays: 2\n" + threads, "3"},
        {{"-g", "-t", "1", "-b"}, "             threads: 1\n           bump maps: on\n         sRGB output: on\n"},
    };
    // The cases share one directory, so from the second run on out.bmp already exists and is
    // overwritten; an existing picture that is not an input is no obstacle.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines);
        std::vector<std::string> args = {"-I", "-s", "scene.ray", "-d", "out.bmp", "-z", "2", "2"};
        args.insert(args.end(), c.flags.begin(), c.flags.end());
        const RunResult r = runQv(args, "", dir.path());
        EXPECT_EQ(r.status, 0) << r.stderrText;
        // The empty line at the end matters: it proves that the summary stops there and has no
        // line the case does not list.
        const std::string expected = firstLines("scene.ray", "out.bmp", "2 x 2", c.depth) + c.lines + "\n";
        // Compares the beginning alone, since progress dots, the writing message and the elapsed
        // time follow.
        EXPECT_EQ(r.stderrText.substr(0, expected.size()), expected);
    }
}

// The settings are printed before the scene is read, so the lens cannot stand among them: it
// follows in a block of its own, after the empty line that ends the summary and with another empty
// line behind it.
TEST(CommandLineBatch, TheSummaryNamesTheLensOfTheSceneOnceItIsRead) {
    TempDir dir;
    dir.write("scene.ray",
              "#version QRBKX417FALL2005\n#camera 0 0 5  0 0 -1  0 1 0  30\n#lens -- 0.125 7.5\n#rayfile_end\n");
    const RunResult r = runQv({"-I", "-s", "scene.ray", "-d", "out.bmp", "-z", "2", "2", "-j", "2"}, "", dir.path());
    EXPECT_EQ(r.status, 0) << r.stderrText;
    // The jitter line comes before the threads line, and the lens block after both.
    const std::string expected = firstLines("scene.ray", "out.bmp", "2 x 2") + "         jitter rays: 2\n" +
                                 defaultThreadsLine() + "\n                lens: aperture 0.125, focal distance 7.5\n\n";
    EXPECT_EQ(r.stderrText.substr(0, expected.size()), expected);
}

// Tries the flag right after the mode word, at the very end and in the middle, the last time as
// -Qxyz to show that its beginning is enough.
TEST(CommandLineBatch, QuietAnywhereLeavesOnlyTheWritingLine) {
    TempDir dir;
    dir.write("scene.ray", kEmptyScene);
    for (const auto& args :
         std::vector<std::vector<std::string>>{{"-I", "--quiet", "-s", "scene.ray", "-d", "out.bmp", "-z", "2", "2"},
                                               {"-I", "-s", "scene.ray", "-z", "2", "2", "-d", "out.bmp", "-Q"},
                                               {"-I", "-s", "scene.ray", "-Qxyz", "-d", "out.bmp", "-z", "2", "2"}}) {
        // Without this the size check could pass on the picture left by the previous round.
        std::filesystem::remove(dir.file("out.bmp"));
        const RunResult r = runQv(args, "", dir.path());
        EXPECT_EQ(r.status, 0);
        // An exact match, so quiet mode has to drop the progress dots and the elapsed time along
        // with the summary.
        EXPECT_EQ(r.stderrText, "Writing BMP out.bmp\n");
        EXPECT_EQ(r.stdoutText, "");
        // Two pixels take 6 bytes, padded to 8, and there are two rows: 54 + 16 = 70 bytes.
        EXPECT_EQ(readFileBytes(dir.file("out.bmp")).size(), 54u + 2 * 8);
    }
}

TEST(CommandLineBatch, ExistingDestinationSurvivesARunThatFailsBeforeSaving) {
    TempDir dir;
    // Not a picture at all, so opening the file for writing, even without saving, would show as
    // lost or changed bytes.
    const std::string out = dir.write("out.bmp", "keep");
    const RunResult r = runQv({"-I", "-Q", "-s", "missing.ray", "-d", "out.bmp"}, "", dir.path());
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(readFileBytes(out), "keep");
}

TEST(CommandLineBatch, UnwritableDestinationIsRefusedBeforeRendering) {
    TempDir dir;
    // The scene's error message would show if it were read.
    dir.write("scene.ray", "#version QRBKX417FALL2002\n#nonsense\n#rayfile_end\n");
    // The name ends in .bmp so that it passes the extension check; the "." used in the table fails
    // on its extension and never gets as far as being a directory.
    std::filesystem::create_directory(dir.file("folder.bmp"));
    // A regular file, used below as if it were a directory in file/out.png.
    dir.write("file", "");
    const struct {
        const char* destination;
        // The system's own text for the failure: a missing parent, a directory in the file's
        // place, and a parent that is not a directory.
        const char* reason;
    } cases[] = {
        {"no/such/dir/out.bmp", "No such file or directory"},
        {"folder.bmp", "Is a directory"},
        {"file/out.png", "Not a directory"},
    };
    for (const auto& c : cases) {
        // The destination is checked before the scene is read.
        const RunResult r = runQv({"-I", "-Q", "-s", "scene.ray", "-d", c.destination, "-z", "2", "2"}, "", dir.path());
        EXPECT_EQ(r.status, 255) << c.destination;
        // Exact, so a complaint about #nonsense next to the refusal would fail the test.
        EXPECT_EQ(r.stderrText, std::string("ERROR: couldn't save image to ") + c.destination + "\n  " + c.reason + "\n");
    }
}

}  // namespace
