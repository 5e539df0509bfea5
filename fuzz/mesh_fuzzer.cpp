// Fuzz target for the mesh reader: the input is an OBJ file. It is read from
// memory with readObjText, whole and in small pieces (which must give the
// same triangles and message), and, when that succeeds, the hierarchy is built
// and rays are cast at the triangles from fixed points around their box
// (through its centre, its corners and a few grazing directions), so the
// watertight test and the walk see whatever the reader produced. A valid
// mesh must hold finite corners, and the walk must find the distance that
// testing every triangle finds. Every triangle of an accepted file must also
// agree with an independent strict reading of the text (strtof and strtoll,
// which must take each whole word): its corners carry the position, normal and texture coordinate of
// corners of their face, bit for bit, and each face gives its corners minus
// two triangles.
//
// Set QV_FUZZ_VERBOSE=1 to keep the reader's messages on standard error.
#include <array>
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "mesh_rays.h"
#include "model/ray.h"
#include "model/settings.h"
#include "shapes/mesh_triangles.h"
#include "shapes/obj_reader.h"

namespace {

bool setUp() {
    fuzz::silenceMessagesUnlessVerbose();
    // The pieces are read one after another: the sanitizers here see no
    // races, and threads would only slow each run down.
    initRenderOptions();
    renderOptions->threads = 1;
    return true;
}

// Reads the text in pieces of pieceSize characters, with the message kept.
bool readCapturing(const std::string& text, std::size_t pieceSize, MeshTriangles& out, std::string& message) {
    std::ostringstream captured;
    std::streambuf* const previous = std::cerr.rdbuf(captured.rdbuf());
    const bool read = readObjText(text, "input.obj", out, pieceSize);
    std::cerr.rdbuf(previous);
    message = captured.str();
    if (std::getenv("QV_FUZZ_VERBOSE") != nullptr) std::cerr << message;
    return read;
}

// The file read again, strictly and plainly: the entries of each table and
// every face's corners, as indices into them (-1 for none).
struct Reading {
    std::vector<std::array<float, 3>> positions, normals;
    std::vector<std::array<float, 2>> texCoords;
    std::vector<std::vector<std::array<long long, 3>>> faces;
};

std::vector<std::string> words(const std::string& line) {
    std::vector<std::string> out;
    std::string word;
    for (const char c : line + " ") {
        if (c == ' ' || c == '\t') {
            if (!word.empty()) out.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    return out;
}

// strtof must take the whole word, as a decimal number: no hexadecimal,
// infinity or not-a-number forms.
float strictNumber(const std::string& word) {
    if (word.find_first_of("xXpPiInN") != std::string::npos) std::abort();
    char* end = nullptr;
    const float value = std::strtof(word.c_str(), &end);
    if (word.empty() || end != word.c_str() + word.size() || !std::isfinite(value)) std::abort();
    return value;
}

// A 1-based or negative index of a table of count entries so far (total in
// the whole file for positive ones).
long long strictIndex(const std::string& word, std::size_t before, std::size_t total) {
    // Leading zeros make a long word of a small number: only the value's
    // range is bounded.
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(word.c_str(), &end, 10);
    if (word.empty() || errno == ERANGE || end != word.c_str() + word.size()) std::abort();
    if (value > 0 && static_cast<std::size_t>(value) <= total) return value - 1;
    if (value < 0 && static_cast<std::size_t>(-value) <= before) return static_cast<long long>(before) + value;
    std::abort();
}

Reading readStrictly(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    for (std::size_t k = text.compare(0, 3, "\xef\xbb\xbf") == 0 ? 3 : 0; k < text.size(); ++k) {
        if (text[k] == '\r' || text[k] == '\n') {
            if (text[k] == '\r' && k + 1 < text.size() && text[k + 1] == '\n') ++k;
            lines.push_back(line);
            line.clear();
        } else {
            line += text[k];
        }
    }
    lines.push_back(line);
    std::size_t totals[3] = {0, 0, 0};
    for (std::string& l : lines) {
        l = l.substr(0, l.find('#'));
        const std::vector<std::string> w = words(l);
        if (w.empty()) continue;
        totals[0] += w[0] == "v";
        totals[1] += w[0] == "vn";
        totals[2] += w[0] == "vt";
    }
    Reading r;
    for (const std::string& l : lines) {
        const std::vector<std::string> w = words(l);
        if (w.empty()) continue;
        if (w[0] == "v" || w[0] == "vn") {
            if (w.size() < 4) std::abort();
            std::array<float, 3> p{};
            for (std::size_t k = 1; k < w.size(); ++k) {
                const float value = strictNumber(w[k]);
                if (k <= 3) p[k - 1] = value;
            }
            (w[0] == "v" ? r.positions : r.normals).push_back(p);
        } else if (w[0] == "vt") {
            if (w.size() < 2) std::abort();
            std::array<float, 2> t{};
            for (std::size_t k = 1; k < w.size(); ++k) {
                const float value = strictNumber(w[k]);
                if (k <= 2) t[k - 1] = value;
            }
            r.texCoords.push_back(t);
        } else if (w[0] == "f") {
            if (w.size() < 4) std::abort();
            std::vector<std::array<long long, 3>> face;
            bool withTex = true, withNormals = true;
            for (std::size_t k = 1; k < w.size(); ++k) {
                std::vector<std::string> parts(1);
                for (const char c : w[k]) {
                    if (c == '/') parts.emplace_back();
                    else parts.back() += c;
                }
                if (parts.size() > 3) std::abort();
                std::array<long long, 3> corner{-1, -1, -1};
                corner[0] = strictIndex(parts[0], r.positions.size(), totals[0]);
                if (parts.size() > 1 && !parts[1].empty()) corner[1] = strictIndex(parts[1], r.texCoords.size(), totals[2]);
                if (parts.size() > 2 && !parts[2].empty()) corner[2] = strictIndex(parts[2], r.normals.size(), totals[1]);
                withTex = withTex && corner[1] >= 0;
                withNormals = withNormals && corner[2] >= 0;
                face.push_back(corner);
            }
            for (auto& corner : face) {
                if (!withTex) corner[1] = -1;
                if (!withNormals) corner[2] = -1;
            }
            r.faces.push_back(face);
        }
    }
    return r;
}

// The bits of a corner's position, normal and texture coordinate (a marker
// for each that is missing).
std::string cornerKey(const float* position, const float* normal, const float* uv) {
    std::string key(reinterpret_cast<const char*>(position), 12);
    key += normal != nullptr ? std::string(reinterpret_cast<const char*>(normal), 12) : std::string("-");
    key += uv != nullptr ? std::string(reinterpret_cast<const char*>(uv), 8) : std::string("-");
    return key;
}

// The triangles, in file order, against the strict reading.
void compareWithStrictReading(const std::string& text, const MeshTriangles& triangles) {
    const Reading r = readStrictly(text);
    std::size_t next = 0;
    for (const auto& face : r.faces) {
        std::set<std::string> corners;
        for (const auto& corner : face)
            corners.insert(cornerKey(r.positions[corner[0]].data(), corner[2] < 0 ? nullptr : r.normals[corner[2]].data(),
                                     corner[1] < 0 ? nullptr : r.texCoords[corner[1]].data()));
        for (std::size_t t = 0; t + 2 < face.size(); ++t, ++next) {
            if (next >= triangles.triangleCount()) std::abort();
            for (int j = 0; j < 3; ++j) {
                const std::string key =
                    cornerKey(triangles.position(next, j), triangles.normal(next, j), triangles.texCoordAt(next, j));
                if (corners.count(key) == 0) std::abort();
            }
        }
    }
    if (next != triangles.triangleCount()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ready = setUp();
    (void)ready;

    const std::string text(reinterpret_cast<const char*>(data), size);
    MeshTriangles triangles;
    std::string message;
    const bool read = readCapturing(text, 0, triangles, message);
    // Read in small pieces on all threads, the file must give the same
    // triangles and the same message.
    for (const std::size_t pieceSize : {std::size_t(1), std::size_t(13), std::size_t(200)}) {
        MeshTriangles pieces;
        std::string pieceMessage;
        if (readCapturing(text, pieceSize, pieces, pieceMessage) != read) std::abort();
        if (pieceMessage != message || !pieces.sameTriangles(triangles)) std::abort();
    }
    if (!read) {
        if (!triangles.empty()) std::abort();  // a failed read leaves nothing behind
        return 0;
    }
    for (std::size_t i = 0; i < triangles.triangleCount(); ++i) {
        for (int j = 0; j < 3; ++j) {
            const float* p = triangles.position(i, j);
            if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) std::abort();
            (void)triangles.normal(i, j);
            (void)triangles.texCoordAt(i, j);
        }
    }
    compareWithStrictReading(text, triangles);
    triangles.buildHierarchy();
    fuzz::castRays(triangles);
    return 0;
}
