// Successful parses in-process: defaults, values, repetition and the summary.
#include "app/options.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/summary_lines.h"

namespace {

// The tests parse argument lists inside the test process and read the outcome from the global
// renderOptions. Because they all share it, initRenderOptions comes before each parse or direct
// use; otherwise values set by one test could reach the next. The arguments are taken by value so
// that argv can point into writable strings that live until parseOptions returns.
void parse(std::vector<std::string> args) {
    std::vector<char*> argv;
    // The loop variable must be a reference: pointers into a copy would dangle after each step.
    for (std::string& a : args) argv.push_back(a.data());
    initRenderOptions();
    parseOptions(static_cast<int>(argv.size()), argv.data());
}

TEST(RenderOptions, DefaultsAfterInit) {
    parse({"-I"});
    const RenderOptions& o = *renderOptions;
    EXPECT_EQ(o.width, 300);
    EXPECT_EQ(o.height, 300);
    EXPECT_EQ(o.jitterRays, 0);
    EXPECT_EQ(o.shadowRays, 0);
    EXPECT_EQ(o.recursiveDepth, 0);
    EXPECT_EQ(o.contributionLimit, 0.0);
    // Both path fields are compared as whole arrays, so every character must be zero and not just
    // the first.
    EXPECT_EQ(o.source, (std::array<char, RenderOptions::kPathCapacity>{}));
    EXPECT_EQ(o.destination, (std::array<char, RenderOptions::kPathCapacity>{}));
    EXPECT_TRUE(o.progressiveDisplay);
    EXPECT_TRUE(o.lights);
    EXPECT_TRUE(o.transforms);
    EXPECT_TRUE(o.textures);
    EXPECT_FALSE(o.bumpMaps);
    EXPECT_TRUE(o.transparency);
    EXPECT_FALSE(o.backfaceCulling);
    EXPECT_FALSE(o.quiet);
}

// -s, -z and -r are given twice. The second -r sets 0, which is also the default, so this shows
// that a repeated flag overwrites the 3 even then.
TEST(RenderOptions, FlagsSetTheirFieldsAndTheLastOccurrenceWins) {
    parse({"-I",    "-s",      "a-long-first-name.ray",
           "-s",    "b.ray",   "-d",
           "o.bmp", "-z",      "7",
           "9",     "-r",      "3",
           "-c",    "0.25",    "-j",
           "3",     "-h",      "-4",
           "-b",    "--quiet", "-z",
           "2",     "5",       "-r",
           "0"});
    const RenderOptions& o = *renderOptions;
    // The shorter second path leaves no tail of the first one behind.
    EXPECT_EQ(std::string(o.source.data(), 22), std::string("b.ray") + std::string(17, '\0'));
    EXPECT_STREQ(o.destination.data(), "o.bmp");
    EXPECT_EQ(o.width, 2);
    EXPECT_EQ(o.height, 5);
    EXPECT_EQ(o.recursiveDepth, 0);
    EXPECT_EQ(o.contributionLimit, 0.25);
    EXPECT_EQ(o.jitterRays, 3);
    EXPECT_EQ(o.shadowRays, -4);  // accepted; counts below 2 cast one shadow ray
    EXPECT_TRUE(o.bumpMaps);
    EXPECT_TRUE(o.quiet);
}

TEST(RenderOptions, PathFieldsTakeAtMost1023Characters) {
    initRenderOptions();
    // A reference is needed here, since a plain auto would copy the array and the checks would
    // read the copy.
    auto& field = renderOptions->source;
    EXPECT_TRUE(setOptionPath(field, std::string(1023, 'p').c_str()));
    EXPECT_EQ(std::string(field.data()), std::string(1023, 'p'));
    EXPECT_FALSE(setOptionPath(field, std::string(1024, 'q').c_str()));
    // A refused path changes nothing: the field still holds the 1023 characters accepted before.
    EXPECT_EQ(std::string(field.data()), std::string(1023, 'p'));
}

// Labels are right-aligned to 20 columns and followed by a colon and a blank, which puts the
// values in column 23.
TEST(RenderOptions, SummaryValuesStartInColumn23) {
    parse({"-I", "-s", "in.ray", "-d", "out.bmp", "-z", "640", "480", "-r", "5", "-c", "0.001"});
    std::ostringstream out;
    // Comparing addresses shows that the stream passed in is the one returned, so calls can be
    // chained.
    EXPECT_EQ(&printOptions(out), &out);
    EXPECT_EQ(out.str(),
              "              source: in.ray\n"
              "         destination: out.bmp\n"
              "          image size: 640 x 480\n"
              "     recursive depth: 5\n"
              "  contribution limit: 0.001\n" +
                  defaultThreadsLine());
}

}  // namespace
