// Fuzz target for the scene reader: the input is a ray file, and with it up
// to three files it may include. It is read and linked, written back, and a
// 4 x 4 image is ray traced through it, so the geometry and the shading see
// whatever the reader produced. A scene read without an error must read back
// from what it wrote without one, and write the same scene again (the same
// words, the numbers to the precision they are written with).
//
// An input that begins with "%%" and four more bytes has them choose how the
// picture is sampled, and they are not part of the scene: the jitter side
// (-j: 0, 2 or 3), the shadow rays of lights with a size (-h: 0, 2 or 4),
// the adaptive threshold (-a: none, 0.02 or 0.3), and whether a lens
// ("#lens -- 0.1 4") follows the scene's first "#camera" line (the last
// byte's lowest bit) and the picture is path traced (-p, its next bit), so
// that the path tracer and its emitters meet whatever the reader produced.
//
// The input is cut at every line "%%%%": the first piece is scene.ray, the
// next ones part0.ray, part1.ray and part2.ray (emptied when the input has
// fewer pieces). All are written to a private temporary directory made once
// per process, and scene.ray is read from its file the way the program opens
// the scene it is given, so included files are read from files too.
// The reader finds the files a scene names (textures, bump maps, included
// scenes) relative to the scene's directory; so that they always resolve
// inside that directory, the input is neutralised first: a token that starts
// with "/" (an absolute path; "//" and "/*" open comments and stay) gets "_"
// instead, and the second dot of every ".." becomes "_". The directory holds
// a few files a fuzzed scene may name: tex.bmp (colour), grey.bmp (grey),
// inc.ray (a small scene), loop.ray (includes scene.ray), mesh.obj (a
// small OBJ mesh of one quad and one triangle), and scene.ray
// itself, rewritten with every input, so self-inclusion is reachable too;
// also small stand-ins for the files the example scenes name (textures/*.bmp,
// parts/lamp.ray), so the seed corpus reaches textures and includes; and
// names that are no readable files: dir.ray (a directory), pipe.ray (a named
// pipe no one writes), random.ray (a link to /dev/urandom), zero.ray (to
// /dev/zero) and mem.ray (to /proc/self/mem, which opens but fails every
// read).
//
// Set QV_FUZZ_VERBOSE=1 to keep the reader's messages on standard error.
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "app/options.h"
#include "fuzz_support.h"
#include "image/image.h"
#include "lexer/report.h"
#include "lexer/source_file.h"
#include "render/raytrace.h"
#include "scene/ray_file.h"

namespace {

using fuzz::tempDirectory;

std::string inTemp(const char* name) {
    return tempDirectory() + "/" + name;
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void putLE(std::string& s, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) s.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

// A 2 x 2 uncompressed BMP, 24-bit colour or 8-bit grey with a grey palette.
std::string smallBmp(bool grey) {
    const std::uint32_t palette = grey ? 256 * 4 : 0;
    const std::uint32_t rowSize = 4;  // 2 pixels of 1 or 3 bytes, padded
    const std::uint32_t offset = 54 + palette;
    std::string s = "BM";
    putLE(s, offset + 2 * rowSize, 4);
    putLE(s, 0, 4);
    putLE(s, offset, 4);
    putLE(s, 40, 4);
    putLE(s, 2, 4);
    putLE(s, 2, 4);
    putLE(s, 1, 2);
    putLE(s, grey ? 8 : 24, 2);
    putLE(s, 0, 4);
    putLE(s, 2 * rowSize, 4);
    putLE(s, 2925, 4);
    putLE(s, 2925, 4);
    putLE(s, grey ? 256 : 0, 4);
    putLE(s, 0, 4);
    if (grey) {
        for (std::uint32_t i = 0; i < 256; ++i) putLE(s, 0x01010101u * i, 4);
        s += std::string("\x10\xf0\x00\x00\x80\x40\x00\x00", 8);
    } else {
        s += std::string("\xff\x00\x00\x00\xff\x00\x00\x00", 8);
        s += std::string("\x00\x00\xff\xff\xff\xff\x00\x00", 8);
    }
    return s;
}

bool setUp() {
    fuzz::silenceMessagesUnlessVerbose();
    fuzz::makeTempDirectory("qv-scene-fuzz");

    writeFile(inTemp("tex.bmp"), smallBmp(false));
    writeFile(inTemp("grey.bmp"), smallBmp(true));
    writeFile(inTemp("inc.ray"),
              "#version QRBKX417FALL2005\n"
              "#material -n m -t tex.bmp -- 0.1 0.1 0.1  0.8 0.8 0.8  0.2 0.2 0.2  0 0 0  0.5 0 1\n"
              "#macro_begin -n ball -- #sphere -m m -t -- 0 0 0 1 #macro_end\n"
              "#group_begin -- #translate 0 0 -1 #macro_instance ball #group_end\n"
              "#rayfile_end\n");
    writeFile(inTemp("loop.ray"),
              "#version QRBKX417FALL2002\n"
              "#rayfile_include -n back -f scene.ray --\n"
              "#rayfile_instance back\n");
    writeFile(inTemp("mesh.obj"),
              "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvn 0 0 1\n"
              "f 1/1/1 2/2/1 3/3/1 4/1/1\nf 1 3 -1\n");
    writeFile(inTemp("scene.ray"), "");
    std::filesystem::create_directory(inTemp("dir.ray"));
    mkfifo(inTemp("pipe.ray").c_str(), 0600);
    std::error_code ignored;
    std::filesystem::create_symlink("/dev/urandom", inTemp("random.ray"), ignored);
    std::filesystem::create_symlink("/dev/zero", inTemp("zero.ray"), ignored);
    std::filesystem::create_symlink("/proc/self/mem", inTemp("mem.ray"), ignored);

    mkdir(inTemp("textures").c_str(), 0700);
    writeFile(inTemp("textures/checker.bmp"), smallBmp(false));
    writeFile(inTemp("textures/bands.bmp"), smallBmp(false));
    writeFile(inTemp("textures/wood.bmp"), smallBmp(false));
    writeFile(inTemp("textures/tiles.bmp"), smallBmp(true));
    mkdir(inTemp("parts").c_str(), 0700);
    writeFile(inTemp("parts/lamp.ray"),
              "#version QRBKX417FALL2002\n"
              "#material -n shade -- 0.1 0.1 0 0.9 0.9 0.2 0.2 0.2 0.2 0.3 0.3 0 0.2 0 1\n"
              "#cone -m shade -c -- 0 0 0 0.5 0.6\n");

    initRenderOptions();
    renderOptions->width = 4;
    renderOptions->height = 4;
    renderOptions->recursiveDepth = 3;
    renderOptions->quiet = true;
    renderOptions->progressiveDisplay = false;
    return true;
}

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Keeps every file name the scene can give inside the scene's directory.
void neutralisePaths(std::string& text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool tokenStart = i == 0 || isBlank(text[i - 1]);
        if (tokenStart && text[i] == '/') {
            const char next = i + 1 < text.size() ? text[i + 1] : '\0';
            if (next != '/' && next != '*') text[i] = '_';
        }
        if (text[i] == '.' && i + 1 < text.size() && text[i + 1] == '.') text[i + 1] = '_';
    }
}

// The pieces of an input: the text before the first separator line, then
// the text between separators (at most kParts after the first).
constexpr std::size_t kParts = 3;
std::vector<std::string> pieces(const std::string& text) {
    static const std::string separator = "\n%%%%\n";
    std::vector<std::string> result;
    std::size_t begin = 0;
    while (result.size() < kParts) {
        const std::size_t at = text.find(separator, begin);
        if (at == std::string::npos) break;
        result.push_back(text.substr(begin, at + 1 - begin));
        begin = at + separator.size();
    }
    result.push_back(text.substr(begin));
    return result;
}

// Takes the sampling choices off the front of text, when it has them, into
// the settings; without them the settings are the plain ones.
void chooseSampling(std::string& text) {
    renderOptions->jitterRays = 0;
    renderOptions->shadowRays = 0;
    renderOptions->threshold = 0.0;
    renderOptions->pathTracing = false;
    if (text.size() < 6 || text.compare(0, 2, "%%") != 0) return;
    const auto choice = [&](std::size_t at, int count) { return static_cast<unsigned char>(text[at]) % count; };
    static const int kJitter[] = {0, 2, 3};
    static const int kShadowRays[] = {0, 2, 4};
    static const double kThreshold[] = {0.0, 0.02, 0.3};
    renderOptions->jitterRays = kJitter[choice(2, 3)];
    renderOptions->shadowRays = kShadowRays[choice(3, 3)];
    renderOptions->threshold = kThreshold[choice(4, 3)];
    const bool lens = choice(5, 2) == 1;
    renderOptions->pathTracing = static_cast<unsigned char>(text[5]) / 2 % 2 == 1;
    text.erase(0, 6);
    if (!lens) return;
    const std::size_t camera = text.find("#camera");
    if (camera == std::string::npos) return;
    const std::size_t lineEnd = text.find('\n', camera);
    if (lineEnd == std::string::npos) return;
    text.insert(lineEnd + 1, "#lens -- 0.1 4\n");
}

// Whether two written scenes say the same: the same words, numbers equal to
// the precision they are written with (a direction is written rounded, and
// made of unit length again when it is read back, which may move its last
// digit).
bool sameScene(const std::string& a, const std::string& b) {
    std::istringstream first(a), second(b);
    std::string x, y;
    while (true) {
        const bool more = static_cast<bool>(first >> x);
        if (more != static_cast<bool>(second >> y)) return false;
        if (!more) return true;
        if (x == y) continue;
        char* xEnd = nullptr;
        char* yEnd = nullptr;
        const double u = std::strtod(x.c_str(), &xEnd);
        const double v = std::strtod(y.c_str(), &yEnd);
        if (*xEnd != '\0' || *yEnd != '\0' || xEnd == x.c_str() || yEnd == y.c_str()) return false;
        if (!(std::fabs(u - v) <= 1e-5 * std::max({1.0, std::fabs(u), std::fabs(v)}))) return false;
    }
}

// Reads the scene file at path into scene; whether it read without an error.
bool readScene(const std::string& path, RayFile& scene) {
    SourceFile in;
    std::string reason;
    if (!in.open(path.c_str(), SourceKind::Any, reason)) return false;
    const std::uint64_t errorsBefore = report::errorCount();
    scene.setFileName(path.c_str());
    scene.read(in.stream());
    return report::errorCount() == errorsBefore && scene.version()[0] != '\0';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ready = setUp();
    (void)ready;

    std::string text(reinterpret_cast<const char*>(data), size);
    chooseSampling(text);
    neutralisePaths(text);
    const std::vector<std::string> files = pieces(text);
    const std::string path = inTemp("scene.ray");
    writeFile(path, files[0]);
    for (std::size_t i = 0; i < kParts; ++i)
        writeFile(inTemp(("part" + std::to_string(i) + ".ray").c_str()), i + 1 < files.size() ? files[i + 1] : "");

    RayFile scene;
    const bool clean = readScene(path, scene);

    std::ostringstream out;
    scene.write(out);
    if (clean) {
        // What was written reads back, from a file beside the scene's, as
        // the same scene.
        const std::string back = inTemp("back.ray");
        writeFile(back, out.str());
        RayFile again;
        const bool readBack = readScene(back, again);
        std::ostringstream rewritten;
        again.write(rewritten);
        // Gone before the next input, which could otherwise name it.
        std::remove(back.c_str());
        if (!readBack || !sameScene(rewritten.str(), out.str())) std::abort();
    }

    Image image(renderOptions->width, renderOptions->height);
    raytrace(scene, image);
    return 0;
}
