// OBJ text to triangles: tinyobjloader parses the statements and hands each
// vertex, normal, texture coordinate and face to the callbacks here, which
// check them, resolve the indices and store the triangles. The library keeps
// nothing of its own, so nothing is left to free after loading.
#include "shapes/obj_reader.h"

#include <sys/stat.h>

#include <tbb/parallel_for.h>
#include <tiny_obj_loader.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iostream>
#include <new>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "shapes/mesh_triangles.h"

namespace {

// The OBJ statement keywords; a file whose first statement is none of these
// is not taken for an OBJ file.
constexpr const char* kKeywords[] = {
    "v",     "vt",    "vn",   "vp",       "f",        "fo",       "l",        "p",      "g",     "o",      "s",
    "mg",    "mtllib", "usemtl", "usemap", "maplib", "cstype", "deg",   "bmat",   "step",  "curv",  "curv2",
    "surf",  "parm",  "trim", "hole",     "scrv",     "sp",       "end",      "con",    "lod",   "bevel",
    "c_interp", "d_interp", "shadow_obj", "trace_obj", "ctech", "stech", "call", "csh", "vw"};

bool isLineEnd(char c) { return c == '\n' || c == '\r'; }
bool isBlank(char c) { return c == ' ' || c == '\t'; }

// A read-only stream buffer over the text, so the callbacks can tell how far
// the library has read: it has always just finished the line it reports.
class TextBuffer : public std::streambuf {
public:
    // The characters [begin, end) of text; positions count from the start of text.
    TextBuffer(const std::string& text, std::size_t begin, std::size_t end) : start_(begin) {
        char* base = const_cast<char*>(text.data());  // never written through
        setg(base + begin, base + begin, base + end);
    }
    std::size_t consumed() const { return start_ + static_cast<std::size_t>(gptr() - eback()); }
    // Makes the library see the end of the input after the current line.
    void stop() { setg(eback(), egptr(), egptr()); }

private:
    std::size_t start_;
};

// What one piece of the file gave: its positions, normals and texture
// coordinates, its triangles (three position, normal and texture indices
// each, into the whole file's tables), and its first fault.
struct Piece {
    std::size_t begin = 0;  // the characters of the file it covers
    std::size_t end = 0;
    // Statements before the piece and in it, counted ahead of the parse,
    // so that negative indices resolve as in a read of the whole file.
    std::size_t verticesBefore = 0, normalsBefore = 0, texCoordsBefore = 0;
    std::size_t vertexCount = 0, normalCount = 0, texCoordCount = 0;

    std::vector<float> positions, normals, texCoords;
    std::vector<std::uint32_t> corners, normalCorners, texCorners;

    bool failed = false;
    std::size_t faultAt = 0;  // the start of the line at fault
    std::string fault;
    // The largest positive index of each kind and where the library stood
    // after its face's line: positive indices may name entries defined
    // further on, so they are checked against the totals at the end.
    struct Largest {
        std::uint64_t index = 0;
        std::size_t consumed = 0;
    };
    Largest largestVertex, largestNormal, largestTexCoord;
};

// The 1-based number of the line that starts at begin ("\r\n", "\n" and a
// lone "\r" each end a line, as the library reads them).
std::size_t lineNumber(const std::string& text, std::size_t begin) {
    std::size_t line = 1;
    for (std::size_t k = 0; k < begin; ++k)
        if (text[k] == '\n' || (text[k] == '\r' && (k + 1 >= text.size() || text[k + 1] != '\n'))) ++line;
    return line;
}

// The state of the read of one piece, shared by the callbacks.
struct ObjRead {
    using Largest = Piece::Largest;

    const std::string& text;
    TextBuffer& buffer;
    Piece& piece;
    bool failed = false;
    // Entries read so far, the pieces before included.
    std::size_t vertices = 0;
    std::size_t normals = 0;
    std::size_t texCoords = 0;
    std::vector<std::array<std::uint32_t, 3>> corners;  // one face's corners, reused

    ObjRead(const std::string& t, TextBuffer& b, Piece& p)
        : text(t), buffer(b), piece(p), vertices(p.verticesBefore), normals(p.normalsBefore),
          texCoords(p.texCoordsBefore) {}

    // The line that ends at consumed (the library's position after reading
    // it): [begin, end) without its line end.
    void lineBefore(std::size_t consumed, std::size_t& begin, std::size_t& end) const {
        end = consumed;
        if (end > 0 && text[end - 1] == '\n') --end;
        if (end > 0 && text[end - 1] == '\r') --end;
        begin = end;
        while (begin > 0 && !isLineEnd(text[begin - 1])) --begin;
    }
    // The line the library has just read.
    void currentLine(std::size_t& begin, std::size_t& end) const { lineBefore(buffer.consumed(), begin, end); }

    // Notes the piece's first fault and stops its parse.
    void fail(std::size_t lineBegin, const std::string& what) {
        if (failed) return;
        failed = true;
        piece.failed = true;
        piece.faultAt = lineBegin;
        piece.fault = what;
        buffer.stop();
    }
    void failHere(const std::string& what) {
        std::size_t begin = 0;
        std::size_t end = 0;
        currentLine(begin, end);
        fail(begin, what);
    }

    // A coordinate line holds its keyword and numbers only. The library reads
    // a word such as "nan" or "inf" as 0 without a word, so a line that gave
    // a 0 is looked at; numbers too large for single precision come back
    // infinite.
    void checkNumbers(int count, const float* values) {
        bool zero = false;
        bool finite = true;
        for (int i = 0; i < count; ++i) {
            zero = zero || values[i] == 0;
            finite = finite && std::isfinite(values[i]);
        }
        if (!zero && finite) return;
        std::size_t begin = 0;
        std::size_t end = 0;
        currentLine(begin, end);
        std::size_t k = begin;
        while (k < end && isBlank(text[k])) ++k;
        while (k < end && !isBlank(text[k])) ++k;  // the keyword
        for (; k < end && text[k] != '#'; ++k) {
            const char c = text[k];
            const bool numeric = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'e' ||
                                 c == 'E' || isBlank(c);
            if (!numeric) {
                fail(begin, "coordinate is not a number");
                return;
            }
        }
        for (int i = 0; i < count; ++i) {
            if (!std::isfinite(values[i])) {
                fail(begin, "coordinate is not a finite number");
                return;
            }
        }
    }

    // Resolves one index of a face corner into 0-based form. raw is the
    // file's index (negative: counted back from the last one read so far).
    bool resolve(int raw, std::size_t count, Largest& largest, const char* what, std::uint32_t& index) {
        if (raw < 0) {
            const std::uint64_t back = static_cast<std::uint64_t>(-static_cast<std::int64_t>(raw));
            if (back > count) {
                failHere(std::string(what) + " index " + std::to_string(raw) + " out of range (" +
                         std::to_string(count) + " defined before the face)");
                return false;
            }
            index = static_cast<std::uint32_t>(count - back);
            return true;
        }
        if (raw == 0) {
            failHere(std::string(what) + " index 0 out of range (indices count from 1)");
            return false;
        }
        const std::uint64_t position = static_cast<std::uint64_t>(raw);
        if (position > largest.index) {
            largest.index = position;
            largest.consumed = buffer.consumed();
        }
        index = static_cast<std::uint32_t>(position - 1);
        return true;
    }

    void face(const tinyobj::index_t* indices, int count) {
        if (failed) return;
        if (count < 3) {
            failHere("face with " + std::to_string(count) + (count == 1 ? " corner" : " corners") +
                     " (at least 3 needed)");
            return;
        }
        corners.clear();
        bool withNormals = true;
        bool withTexCoords = true;
        for (int c = 0; c < count; ++c) {
            std::array<std::uint32_t, 3> corner{0, MeshTriangles::kNone, MeshTriangles::kNone};
            if (!resolve(indices[c].vertex_index, vertices, piece.largestVertex, "vertex", corner[0])) return;
            if (indices[c].texcoord_index == 0) {
                withTexCoords = false;
            } else if (!resolve(indices[c].texcoord_index, texCoords, piece.largestTexCoord, "texture coordinate",
                                corner[1])) {
                return;
            }
            if (indices[c].normal_index == 0) {
                withNormals = false;
            } else if (!resolve(indices[c].normal_index, normals, piece.largestNormal, "normal", corner[2])) {
                return;
            }
            corners.push_back(corner);
        }
        // A fan around the first corner, in the face's winding.
        for (int k = 1; k + 1 < count; ++k) {
            const std::array<std::uint32_t, 3>& a = corners[0];
            const std::array<std::uint32_t, 3>& b = corners[k];
            const std::array<std::uint32_t, 3>& c = corners[k + 1];
            const std::uint32_t none = MeshTriangles::kNone;
            piece.corners.insert(piece.corners.end(), {a[0], b[0], c[0]});
            if (withNormals)
                piece.normalCorners.insert(piece.normalCorners.end(), {a[2], b[2], c[2]});
            else
                piece.normalCorners.insert(piece.normalCorners.end(), {none, none, none});
            if (withTexCoords)
                piece.texCorners.insert(piece.texCorners.end(), {a[1], b[1], c[1]});
            else
                piece.texCorners.insert(piece.texCorners.end(), {none, none, none});
        }
    }

};

void onVertex(void* data, tinyobj::real_t x, tinyobj::real_t y, tinyobj::real_t z, tinyobj::real_t) {
    ObjRead& read = *static_cast<ObjRead*>(data);
    if (read.failed) return;
    const float values[3] = {x, y, z};
    read.checkNumbers(3, values);
    if (read.failed) return;
    read.piece.positions.insert(read.piece.positions.end(), {x, y, z});
    ++read.vertices;
}

void onNormal(void* data, tinyobj::real_t x, tinyobj::real_t y, tinyobj::real_t z) {
    ObjRead& read = *static_cast<ObjRead*>(data);
    if (read.failed) return;
    const float values[3] = {x, y, z};
    read.checkNumbers(3, values);
    if (read.failed) return;
    read.piece.normals.insert(read.piece.normals.end(), {x, y, z});
    ++read.normals;
}

void onTexCoord(void* data, tinyobj::real_t u, tinyobj::real_t v, tinyobj::real_t w) {
    ObjRead& read = *static_cast<ObjRead*>(data);
    if (read.failed) return;
    // The third coordinate is not used (and is 0 when the line has none).
    (void)w;
    const float values[2] = {u, v};
    read.checkNumbers(2, values);
    if (read.failed) return;
    read.piece.texCoords.insert(read.piece.texCoords.end(), {u, v});
    ++read.texCoords;
}

void onFace(void* data, tinyobj::index_t* indices, int count) {
    static_cast<ObjRead*>(data)->face(indices, count);
}

// The first statement must be an OBJ keyword; the text must hold no NUL.
// Writes the message and returns false otherwise.
bool looksLikeObj(const std::string& text, const std::string& name) {
    std::size_t line = 1;
    std::size_t k = 0;
    while (k < text.size()) {
        // One line: skip leading blanks; blank lines and comments go by.
        std::size_t begin = k;
        while (k < text.size() && !isLineEnd(text[k])) ++k;
        std::size_t s = begin;
        while (s < k && isBlank(text[s])) ++s;
        if (s < k && text[s] != '#') {
            std::size_t e = s;
            while (e < k && !isBlank(text[e])) ++e;
            const std::string word = text.substr(s, e - s);
            for (const char* keyword : kKeywords)
                if (word == keyword) return true;
            std::string shown;
            for (char c : word.substr(0, 40)) shown += (c >= 32 && c < 127) ? c : '?';
            std::cerr << "ERROR: Mesh: " << name << ":" << line << ": not an OBJ file (unknown statement \"" << shown
                      << "\")" << std::endl;
            return false;
        }
        // The line end: "\r\n" counts once.
        if (k < text.size() && text[k] == '\r' && k + 1 < text.size() && text[k + 1] == '\n') ++k;
        if (k < text.size()) ++k;
        ++line;
    }
    return true;  // only blank lines and comments: no faces, reported by the caller
}

// Counts the vertex, normal and texture coordinate statements of [begin,
// end) as the library tells them apart: a line (ended by "\n", "\r" or
// "\r\n") whose first word after blanks is "v", "vn" or "vt".
void countStatements(const std::string& text, Piece& piece) {
    std::size_t k = piece.begin;
    while (k < piece.end) {
        while (k < piece.end && isBlank(text[k])) ++k;
        if (k + 1 < piece.end && text[k] == 'v') {
            const char second = text[k + 1];
            if (isBlank(second))
                ++piece.vertexCount;
            else if (second == 'n' && k + 2 < piece.end && isBlank(text[k + 2]))
                ++piece.normalCount;
            else if (second == 't' && k + 2 < piece.end && isBlank(text[k + 2]))
                ++piece.texCoordCount;
        }
        while (k < piece.end && !isLineEnd(text[k])) ++k;
        if (k < piece.end && text[k] == '\r' && k + 1 < piece.end && text[k + 1] == '\n') ++k;
        if (k < piece.end) ++k;
    }
}

void parsePiece(const std::string& text, Piece& piece) {
    TextBuffer buffer(text, piece.begin, piece.end);
    std::istream in(&buffer);
    ObjRead read(text, buffer, piece);
    tinyobj::callback_t callbacks;
    callbacks.vertex_cb = onVertex;
    callbacks.normal_cb = onNormal;
    callbacks.texcoord_cb = onTexCoord;
    callbacks.index_cb = onFace;
    std::string errors;
    const bool ok = tinyobj::LoadObjWithCallback(in, callbacks, &read, nullptr, nullptr, &errors);
    if (!piece.failed && (!ok || !errors.empty())) {
        const std::string first = errors.substr(0, errors.find('\n'));
        piece.failed = true;
        piece.faultAt = piece.begin;
        piece.fault = first.empty() ? "unreadable OBJ file" : first;
    }
}

// Splits [0, size) after line ends into pieces of about chunk characters.
std::vector<Piece> splitIntoPieces(const std::string& text, std::size_t chunk) {
    std::vector<Piece> pieces;
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t end = text.size();
        if (text.size() - begin > chunk) {
            const void* lineEnd = std::memchr(text.data() + begin + chunk, '\n', text.size() - begin - chunk);
            if (lineEnd != nullptr) end = static_cast<std::size_t>(static_cast<const char*>(lineEnd) - text.data()) + 1;
        }
        Piece piece;
        piece.begin = begin;
        piece.end = end;
        pieces.push_back(std::move(piece));
        begin = end;
    }
    return pieces;
}

}  // namespace

bool readObjText(const std::string& text, const std::string& name, MeshTriangles& out, std::size_t pieceSize) {
    out.clear();
    if (const void* nul = std::memchr(text.data(), '\0', text.size())) {
        const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(nul) - text.data());
        std::size_t begin = at;
        while (begin > 0 && !isLineEnd(text[begin - 1])) --begin;
        std::cerr << "ERROR: Mesh: " << name << ":" << lineNumber(text, begin) << ": not an OBJ file (binary data)"
                  << std::endl;
        return false;
    }
    if (!looksLikeObj(text, name)) return false;

    try {
        // Pieces of the file are parsed at once on all threads; each knows
        // how many entries come before it, so the result is that of one
        // read of the whole file.
        if (pieceSize == 0) pieceSize = kObjPieceSize;
        std::vector<Piece> pieces = splitIntoPieces(text, pieceSize);
        tbb::parallel_for(std::size_t(0), pieces.size(), [&](std::size_t i) { countStatements(text, pieces[i]); });
        std::size_t vertices = 0, normals = 0, texCoords = 0;
        for (Piece& piece : pieces) {
            piece.verticesBefore = vertices;
            piece.normalsBefore = normals;
            piece.texCoordsBefore = texCoords;
            vertices += piece.vertexCount;
            normals += piece.normalCount;
            texCoords += piece.texCoordCount;
        }
        tbb::parallel_for(std::size_t(0), pieces.size(), [&](std::size_t i) { parsePiece(text, pieces[i]); });

        // The first fault in the file, as a read of the whole file meets it.
        for (const Piece& piece : pieces) {
            if (piece.failed) {
                std::cerr << "ERROR: Mesh: " << name << ":" << lineNumber(text, piece.faultAt) << ": " << piece.fault
                          << std::endl;
                return false;
            }
            // The counts ahead of the parse must be what the library read.
            if (piece.positions.size() != 3 * piece.vertexCount || piece.normals.size() != 3 * piece.normalCount ||
                piece.texCoords.size() != 2 * piece.texCoordCount) {
                std::cerr << "ERROR: Mesh: " << name << ": unreadable OBJ file" << std::endl;
                return false;
            }
        }
        // Positive indices past the totals: the largest of each kind, at the
        // first face that names it.
        auto checkLargest = [&](Piece::Largest Piece::*member, std::size_t count, const char* what) {
            Piece::Largest largest;
            for (const Piece& piece : pieces)
                if ((piece.*member).index > largest.index) largest = piece.*member;
            if (largest.index <= count) return true;
            std::size_t end = largest.consumed;
            if (end > 0 && text[end - 1] == '\n') --end;
            if (end > 0 && text[end - 1] == '\r') --end;
            std::size_t begin = end;
            while (begin > 0 && !isLineEnd(text[begin - 1])) --begin;
            std::cerr << "ERROR: Mesh: " << name << ":" << lineNumber(text, begin) << ": " << what << " index "
                      << largest.index << " out of range (" << count << " in the file)" << std::endl;
            return false;
        };
        if (!checkLargest(&Piece::largestVertex, vertices, "vertex") ||
            !checkLargest(&Piece::largestTexCoord, texCoords, "texture coordinate") ||
            !checkLargest(&Piece::largestNormal, normals, "normal"))
            return false;

        std::size_t triangles = 0;
        for (const Piece& piece : pieces) triangles += piece.corners.size() / 3;
        if (triangles == 0) {
            std::cerr << "ERROR: Mesh: " << name << ": no faces" << std::endl;
            return false;
        }
        out.reserve(vertices, normals, texCoords, triangles);
        for (Piece& piece : pieces) {
            out.addPositions(piece.positions.data(), piece.positions.size() / 3);
            out.addNormals(piece.normals.data(), piece.normals.size() / 3);
            out.addTexCoords(piece.texCoords.data(), piece.texCoords.size() / 2);
            out.addTriangles(piece.corners.data(), piece.normalCorners.data(), piece.texCorners.data(),
                             piece.corners.size() / 3);
            piece = Piece();  // its memory goes as soon as it is copied
        }
        out.finish();
        return true;
    } catch (const std::bad_alloc&) {
        out.clear();
        std::cerr << "ERROR: Mesh: " << name << ": not enough memory to read the mesh" << std::endl;
        return false;
    }
}

bool readObjFile(const std::string& path, MeshTriangles& out) {
    out.clear();
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        std::cerr << "ERROR: Mesh: couldn't open mesh file " << path << std::endl;
        return false;
    }
    // A directory, a pipe or a device would not read as a file, or never end.
    if (!S_ISREG(info.st_mode)) {
        std::cerr << "ERROR: Mesh: " << path << " is not a regular file" << std::endl;
        return false;
    }
    if (static_cast<std::uint64_t>(info.st_size) > kMaxObjBytes) {
        std::cerr << "ERROR: Mesh: " << path << " is larger than " << kMaxObjBytes << " bytes" << std::endl;
        return false;
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        std::cerr << "ERROR: Mesh: couldn't open mesh file " << path << std::endl;
        return false;
    }
    std::string text;
    try {
        text.resize(static_cast<std::size_t>(info.st_size));
        file.read(text.data(), static_cast<std::streamsize>(text.size()));
        text.resize(static_cast<std::size_t>(file.gcount()));
    } catch (const std::bad_alloc&) {
        std::cerr << "ERROR: Mesh: " << path << ": not enough memory to read the mesh" << std::endl;
        return false;
    }
    return readObjText(text, path, out);
}
