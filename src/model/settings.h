// The process-wide render settings: one plain record that the command line,
// the menus and the prompts fill and that every part of the tracer reads.
#pragma once

#include <array>
#include <cstddef>

struct RenderOptions {
    // Capacity of the path fields, terminating NUL included.
    static constexpr std::size_t kPathCapacity = 1024;

    int width = 300;
    int height = 300;
    int jitterRays = 0;
    int shadowRays = 0;
    // The adaptive threshold (-a): above 0, pixels and lights with a size
    // stop after their first samples where those agree; 0 takes them all.
    double threshold = 0.0;
    // The recursion depth (-r); with path tracing the most bounces of a path.
    int recursiveDepth = 0;
    double contributionLimit = 0.0;
    // Render threads; 0 means every hardware thread.
    int threads = 0;
    // Whether -j and -h were given on the command line (-t was when threads
    // is above 0): the settings summary has their lines only then.
    bool jitterRaysGiven = false;
    bool shadowRaysGiven = false;
    // Whether -r was given: path tracing takes its own longest path without it.
    bool recursiveDepthGiven = false;
    // -p: the picture is path traced (PathIntegrator) instead of ray traced.
    bool pathTracing = false;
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
    // Batch progress as one line redrawn in place (standard error is a
    // terminal) instead of the dots.
    bool progressLine = false;
    // The window shows the live traced view instead of the OpenGL preview.
    bool liveView = false;
    // -g: pictures hold the sRGB encoding of the linear colours, and
    // textures are decoded from sRGB to linear when they are sampled.
    bool srgb = false;
    // -f: texture and bump-map lookups are filtered over the part of the
    // texture a pixel covers (mip-mapped levels chosen by ray differentials).
    bool filterTextures = false;
};

// Set by initRenderOptions; lives until the process ends. Null until then,
// and readers treat null as every default.
extern RenderOptions* renderOptions;

// Creates the record (or resets it) with every default.
void initRenderOptions();
