// The process-wide render settings, the command-line grammar shared by the
// batch and the interactive mode, the usage text and the settings summary.
#pragma once

#include <array>
#include <cstddef>
#include <iosfwd>

struct RenderOptions {
    // Capacity of the path fields, terminating NUL included.
    static constexpr std::size_t kPathCapacity = 1024;

    int width = 300;
    int height = 300;
    int jitterRays = 0;
    int shadowRays = 0;
    int recursiveDepth = 0;
    double contributionLimit = 0.0;
    std::array<char, kPathCapacity> source{};
    std::array<char, kPathCapacity> destination{};
    bool progressiveDisplay = true;
    bool lights = true;
    bool transforms = true;
    bool textures = true;
    bool bumpMaps = false;
    bool transparency = true;
    bool backfaceCulling = false;
    bool quiet = false;
};

// Set by initRenderOptions; lives until the process ends.
extern RenderOptions* renderOptions;

// Creates the record (or resets it) with every default.
void initRenderOptions();

// Reads flags from argv[1] to argv[argc - 1] into the record. Usage errors
// and invalid values print their message and end the process with -1.
void parseOptions(int argc, char** argv);

// Writes the usage text and ends the process with status -1.
[[noreturn]] void printUsage();

// Writes the five-line settings summary.
std::ostream& printOptions(std::ostream& out);

// Copies path into a path field. Returns false, leaving the field
// unchanged, when path does not fit (kPathCapacity - 1 characters at most).
bool setOptionPath(std::array<char, RenderOptions::kPathCapacity>& field, const char* path);
