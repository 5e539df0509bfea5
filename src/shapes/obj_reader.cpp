// OBJ text to triangles. The file is cut into pieces at line ends; the
// vertex, normal and texture coordinate statements of every piece are
// counted first (so that every index can be checked and resolved where it
// stands), then the pieces are parsed at once and their faces split into
// triangles, on at most the threads the settings allow.
#include "shapes/obj_reader.h"



#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <istream>
#include <limits>
#include <new>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "lexer/report.h"
#include "lexer/source_file.h"
#include "model/allowed_threads.h"
#include "shapes/mesh_triangles.h"
#include "shapes/polygon_split.h"
#include "util/parallel_loop.h"

namespace {

constexpr std::uint32_t kNone = MeshTriangles::kNone;

// The OBJ statement keywords; a file whose first statement is none of these
// is not taken for an OBJ file.
constexpr const char* kKeywords[] = {
    "v",     "vt",    "vn",   "vp",       "f",        "fo",       "l",        "p",      "g",     "o",      "s",
    "mg",    "mtllib", "usemtl", "usemap", "maplib", "cstype", "deg",   "bmat",   "step",  "curv",  "curv2",
    "surf",  "parm",  "trim", "hole",     "scrv",     "sp",       "end",      "con",    "lod",   "bevel",
    "c_interp", "d_interp", "shadow_obj", "trace_obj", "ctech", "stech", "call", "csh", "vw"};

// How much of a word of the file a message shows.
constexpr std::size_t kShownChars = 32;

bool isLineEnd(char c) { return c == '\n' || c == '\r'; }
bool isBlank(char c) { return c == ' ' || c == '\t'; }

// A word of the file as a message shows it: at most kShownChars characters,
// anything but printable ASCII as "?", and "..." after a word that was cut.
std::string shown(const char* begin, const char* end) {
    std::string out;
    const char* c = begin;
    for (; c < end && out.size() < kShownChars; ++c) out += (*c >= 32 && *c < 127) ? *c : '?';
    if (c < end) out += "...";
    return out;
}

// The start of the line after the one starting at k ("\r\n", "\n" and a lone
// "\r" each end a line), and in contentEnd the end of its text.
std::size_t nextLine(const std::string& text, std::size_t k, std::size_t end, std::size_t& contentEnd) {
    const char* start = text.data() + k;
    const char* stop = text.data() + end;
    const char* c = start;
    while (c < stop && !isLineEnd(*c)) ++c;
    contentEnd = static_cast<std::size_t>(c - text.data());
    if (c < stop && *c == '\r' && c + 1 < stop && c[1] == '\n') ++c;
    if (c < stop) ++c;
    return static_cast<std::size_t>(c - text.data());
}

// The 1-based number of the line that starts at begin.
std::size_t lineNumber(const std::string& text, std::size_t begin) {
    std::size_t line = 1;
    for (std::size_t k = 0; k < begin; ++k)
        if (text[k] == '\n' || (text[k] == '\r' && (k + 1 >= text.size() || text[k + 1] != '\n'))) ++line;
    return line;
}

enum class Kind { Other, Vertex, Normal, TexCoord, Face, UseMaterial, MaterialLibrary };

// One line's statement: its kind and the words after its keyword, [rest,
// end), a comment ("#" to the line end) cut off.
struct Statement {
    Kind kind = Kind::Other;
    const char* rest = nullptr;
    const char* end = nullptr;
};

Statement statementOf(const char* begin, const char* end) {
    Statement s;
    const char* hash = static_cast<const char*>(std::memchr(begin, '#', static_cast<std::size_t>(end - begin)));
    if (hash != nullptr) end = hash;
    while (begin < end && isBlank(*begin)) ++begin;
    const char* word = begin;
    while (begin < end && !isBlank(*begin)) ++begin;
    const std::size_t length = static_cast<std::size_t>(begin - word);
    s.rest = begin;
    s.end = end;
    if (length == 1 && word[0] == 'v') s.kind = Kind::Vertex;
    else if (length == 1 && word[0] == 'f') s.kind = Kind::Face;
    else if (length == 2 && word[0] == 'v' && word[1] == 'n') s.kind = Kind::Normal;
    else if (length == 2 && word[0] == 'v' && word[1] == 't') s.kind = Kind::TexCoord;
    else if (length == 6 && std::memcmp(word, "usemtl", 6) == 0) s.kind = Kind::UseMaterial;
    else if (length == 6 && std::memcmp(word, "mtllib", 6) == 0) s.kind = Kind::MaterialLibrary;
    return s;
}

// The next word of [at, end), or false when only blanks are left.
bool nextWord(const char*& at, const char* end, const char*& word, const char*& wordEnd) {
    while (at < end && isBlank(*at)) ++at;
    if (at == end) return false;
    word = at;
    while (at < end && !isBlank(*at)) ++at;
    wordEnd = at;
    return true;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

enum class Number { Good, NotANumber, NotFinite };

// A coordinate: [+-] (digits [. [digits]] | . digits) [(e|E) [+-] digits],
// the whole word, read to the nearest single-precision value.
Number readCoordinate(const char* begin, const char* end, float& value) {
    const char* c = begin;
    if (c < end && (*c == '+' || *c == '-')) ++c;
    const char* digits = c;
    std::size_t mantissaDigits = 0;
    while (c < end && isDigit(*c)) ++c, ++mantissaDigits;
    if (c < end && *c == '.') {
        ++c;
        while (c < end && isDigit(*c)) ++c, ++mantissaDigits;
    }
    if (mantissaDigits == 0) return Number::NotANumber;
    if (c < end && (*c == 'e' || *c == 'E')) {
        ++c;
        if (c < end && (*c == '+' || *c == '-')) ++c;
        const char* exponent = c;
        while (c < end && isDigit(*c)) ++c;
        if (c == exponent) return Number::NotANumber;
    }
    if (c != end) return Number::NotANumber;
    const std::from_chars_result r = std::from_chars(digits, end, value, std::chars_format::general);
    if (r.ec == std::errc::result_out_of_range) {
        // Past the range either way: too large is not finite, too small is 0.
        const std::string copy(digits, end);
        const float near = std::strtof(copy.c_str(), nullptr);
        if (std::isinf(near)) return Number::NotFinite;
        value = near;
    } else if (r.ec != std::errc() || r.ptr != end) {
        return Number::NotANumber;
    }
    if (!std::isfinite(value)) return Number::NotFinite;
    if (*begin == '-') value = -value;
    return Number::Good;
}

// The counts of one kind of entry: how many the whole file has, how many
// come before the face being read, and what the messages call it.
struct Table {
    const char* what;
    std::size_t total = 0;
    std::size_t before = 0;
};

// Appends a column of indices that is kNone until its first real entry, so
// that a mesh without normals or texture coordinates keeps no table of
// them. rows is the length the column has when it is kept.
struct SparseColumn {
    std::vector<std::uint32_t> values;
    bool kept = false;
    void push(std::uint32_t value, std::size_t rows) {
        if (!kept) {
            if (value == kNone) return;
            values.assign(rows, kNone);
            kept = true;
        }
        values.push_back(value);
    }
    std::uint32_t at(std::size_t row) const { return kept ? values[row] : kNone; }
};

// What one piece of the file gives: its positions, normals and texture
// coordinates, its faces (the corners of each, in order), then the
// triangles they split into, and its first fault.
struct Piece {
    std::size_t begin = 0;  // the characters of the file it covers
    std::size_t end = 0;
    // Counted ahead of the parse.
    std::size_t vertexCount = 0, normalCount = 0, texCoordCount = 0;
    std::size_t vertexBefore = 0, normalBefore = 0, texCoordBefore = 0;
    std::size_t faceCount = 0, cornerCount = 0, useCount = 0;

    std::vector<float> positions, normals, texCoords;
    std::vector<std::uint32_t> faceSizes;
    std::vector<std::uint32_t> facePositions;
    SparseColumn faceNormals, faceTexCoords;

    std::vector<std::uint32_t> corners;
    SparseColumn normalCorners, texCorners;

    // Materials: the names usemtl gives in this piece (each once, with the
    // start of the line it first stands on), where the faces change to one
    // of them (kNone: back to the mesh's own), first by face and then by
    // triangle, and the material libraries with their line starts. Faces
    // before the piece's first change keep the material the piece before
    // ended with.
    std::vector<std::string> useNames;
    std::vector<std::size_t> useAt;
    std::vector<std::pair<std::size_t, std::uint32_t>> faceSwitches;
    std::vector<std::pair<std::size_t, std::uint32_t>> triangleSwitches;
    std::vector<std::pair<std::string, std::size_t>> libraries;

    bool failed = false;
    std::size_t faultAt = 0;  // the start of the line at fault
    std::string fault;
    // The first face kept as a fan because it is too large to clip.
    std::size_t fanFace = SIZE_MAX;
    std::uint32_t fanCorners = 0;
};

// Counts the statements of each kind in the piece, as the parse tells them.
void countStatements(const std::string& text, Piece& piece) {
    for (std::size_t k = piece.begin; k < piece.end;) {
        std::size_t contentEnd = 0;
        const std::size_t next = nextLine(text, k, piece.end, contentEnd);
        const Statement s = statementOf(text.data() + k, text.data() + contentEnd);
        switch (s.kind) {
        case Kind::Vertex: ++piece.vertexCount; break;
        case Kind::Normal: ++piece.normalCount; break;
        case Kind::TexCoord: ++piece.texCoordCount; break;
        case Kind::UseMaterial: ++piece.useCount; break;
        case Kind::Face: {
            ++piece.faceCount;
            const char* at = s.rest;
            const char* word = nullptr;
            const char* wordEnd = nullptr;
            while (nextWord(at, s.end, word, wordEnd)) ++piece.cornerCount;
            break;
        }
        default: break;
        }
        k = next;
    }
}

// Reads the parts of a statement into the piece; an empty string or the
// fault.
class PieceParser {
public:
    explicit PieceParser(Piece& piece)
        : piece_(piece),
          vertices_{"vertex"},
          normals_{"normal"},
          texCoords_{"texture coordinate"} {
        vertices_.before = piece.vertexBefore;
        normals_.before = piece.normalBefore;
        texCoords_.before = piece.texCoordBefore;
    }
    void setTotals(std::size_t vertices, std::size_t normals, std::size_t texCoords) {
        vertices_.total = vertices;
        normals_.total = normals;
        texCoords_.total = texCoords;
    }

    std::string statement(const Statement& s) {
        switch (s.kind) {
        case Kind::Vertex: {
            std::string fault = coordinates(s, "v", 3, 3, piece_.positions);
            ++vertices_.before;
            return fault;
        }
        case Kind::Normal: {
            std::string fault = coordinates(s, "vn", 3, 3, piece_.normals);
            ++normals_.before;
            return fault;
        }
        case Kind::TexCoord: {
            std::string fault = coordinates(s, "vt", 1, 2, piece_.texCoords);
            ++texCoords_.before;
            return fault;
        }
        case Kind::Face: return face(s);
        case Kind::UseMaterial: useMaterial(s); return std::string();
        case Kind::MaterialLibrary: library(s); return std::string();
        default: return std::string();
        }
    }

    // The start of the line being parsed.
    std::size_t lineAt = 0;

private:
    // At least `least` numbers, every one a finite coordinate; the first
    // `kept` are stored (missing ones as 0).
    std::string coordinates(const Statement& s, const char* keyword, int least, int kept, std::vector<float>& out) {
        float values[3] = {0, 0, 0};
        int count = 0;
        const char* at = s.rest;
        const char* word = nullptr;
        const char* wordEnd = nullptr;
        while (nextWord(at, s.end, word, wordEnd)) {
            float value = 0;
            const Number n = readCoordinate(word, wordEnd, value);
            if (n == Number::NotANumber) return "coordinate is not a number";
            if (n == Number::NotFinite) return "coordinate is not a finite number";
            if (count < kept) values[count] = value;
            ++count;
        }
        if (count < least)
            return std::string(keyword) + " with " + std::to_string(count) + (count == 1 ? " coordinate" : " coordinates") +
                   " (at least " + std::to_string(least) + " needed)";
        out.insert(out.end(), values, values + kept);
        return std::string();
    }

    // One index of a corner, [begin, end), into 0-based form.
    std::string index(const char* begin, const char* end, const Table& table, std::uint32_t& out) {
        const char* c = begin;
        const bool negative = c < end && *c == '-';
        if (c < end && (*c == '+' || *c == '-')) ++c;
        if (c == end) return std::string(table.what) + " index \"" + shown(begin, end) + "\" is not a whole number";
        std::uint64_t magnitude = 0;
        bool huge = false;
        for (const char* d = c; d < end; ++d) {
            if (!isDigit(*d)) return std::string(table.what) + " index \"" + shown(begin, end) + "\" is not a whole number";
            if (magnitude > (std::numeric_limits<std::uint64_t>::max() - 9) / 10) huge = true;
            else magnitude = magnitude * 10 + static_cast<std::uint64_t>(*d - '0');
        }
        // The index as the message shows it.
        const auto written = [&]() {
            if (huge) return (negative ? "-" : "") + shown(c, end);
            return (negative && magnitude != 0 ? "-" : "") + std::to_string(magnitude);
        };
        if (magnitude == 0 && !huge) return std::string(table.what) + " index 0 out of range (indices count from 1)";
        if (negative) {
            if (huge || magnitude > table.before)
                return std::string(table.what) + " index " + written() + " out of range (" +
                       std::to_string(table.before) + " defined before the face)";
            out = static_cast<std::uint32_t>(table.before - magnitude);
            return std::string();
        }
        if (huge || magnitude > table.total)
            return std::string(table.what) + " index " + written() + " out of range (" + std::to_string(table.total) +
                   " in the file)";
        out = static_cast<std::uint32_t>(magnitude - 1);
        return std::string();
    }

    std::string face(const Statement& s) {
        const std::size_t first = piece_.facePositions.size();
        bool withNormals = true;
        bool withTexCoords = true;
        std::uint32_t count = 0;
        cornerNormals_ = SparseColumn();
        cornerTexCoords_ = SparseColumn();
        const char* at = s.rest;
        const char* word = nullptr;
        const char* wordEnd = nullptr;
        std::string fault;
        while (fault.empty() && nextWord(at, s.end, word, wordEnd)) {
            // v, v/vt, v//vn or v/vt/vn; an empty vt or vn is absent.
            const char* parts[3] = {word, nullptr, nullptr};
            const char* partEnds[3] = {wordEnd, nullptr, nullptr};
            int partCount = 1;
            for (const char* c = word; c < wordEnd; ++c) {
                if (*c != '/') continue;
                if (partCount == 3) {
                    fault = "face corner \"" + shown(word, wordEnd) + "\" has more than three indices";
                    break;
                }
                partEnds[partCount - 1] = c;
                parts[partCount] = c + 1;
                partEnds[partCount] = wordEnd;
                ++partCount;
            }
            if (!fault.empty()) break;
            std::uint32_t position = 0;
            fault = index(parts[0], partEnds[0], vertices_, position);
            if (!fault.empty()) break;
            std::uint32_t texCoord = kNone;
            std::uint32_t normal = kNone;
            if (partCount > 1 && parts[1] != partEnds[1]) fault = index(parts[1], partEnds[1], texCoords_, texCoord);
            if (!fault.empty()) break;
            if (partCount > 2 && parts[2] != partEnds[2]) fault = index(parts[2], partEnds[2], normals_, normal);
            if (!fault.empty()) break;
            withTexCoords = withTexCoords && texCoord != kNone;
            withNormals = withNormals && normal != kNone;
            piece_.facePositions.push_back(position);
            cornerNormals_.push(normal, count);
            cornerTexCoords_.push(texCoord, count);
            ++count;
        }
        if (fault.empty() && count < 3)
            fault = "face with " + std::to_string(count) + (count == 1 ? " corner" : " corners") + " (at least 3 needed)";
        if (!fault.empty()) {
            piece_.facePositions.resize(first);
            return fault;
        }
        piece_.faceSizes.push_back(count);
        if (withNormals || piece_.faceNormals.kept)
            for (std::uint32_t k = 0; k < count; ++k)
                piece_.faceNormals.push(withNormals ? cornerNormals_.at(k) : kNone, first + k);
        if (withTexCoords || piece_.faceTexCoords.kept)
            for (std::uint32_t k = 0; k < count; ++k)
                piece_.faceTexCoords.push(withTexCoords ? cornerTexCoords_.at(k) : kNone, first + k);
        return std::string();
    }

    // The name is the rest of the line, blanks around it cut off; an empty
    // one goes back to the mesh's own material.
    void useMaterial(const Statement& s) {
        const char* begin = s.rest;
        const char* end = s.end;
        while (begin < end && isBlank(*begin)) ++begin;
        while (end > begin && isBlank(end[-1])) --end;
        std::uint32_t local = kNone;
        if (begin < end) {
            std::string name(begin, end);
            const auto known = localNames_.find(name);
            if (known != localNames_.end()) {
                local = known->second;
            } else {
                local = static_cast<std::uint32_t>(piece_.useNames.size());
                localNames_.emplace(name, local);
                piece_.useNames.push_back(std::move(name));
                piece_.useAt.push_back(lineAt);
            }
        }
        const std::size_t face = piece_.faceSizes.size();
        if (!piece_.faceSwitches.empty() && piece_.faceSwitches.back().first == face)
            piece_.faceSwitches.back().second = local;
        else
            piece_.faceSwitches.emplace_back(face, local);
    }

    // Each word names one library.
    void library(const Statement& s) {
        const char* at = s.rest;
        const char* word = nullptr;
        const char* wordEnd = nullptr;
        while (nextWord(at, s.end, word, wordEnd)) piece_.libraries.emplace_back(std::string(word, wordEnd), lineAt);
    }

    Piece& piece_;
    Table vertices_, normals_, texCoords_;
    SparseColumn cornerNormals_, cornerTexCoords_;  // one face's
    std::unordered_map<std::string, std::uint32_t> localNames_;
};

void parsePiece(const std::string& text, Piece& piece, std::size_t vertices, std::size_t normals,
                std::size_t texCoords) {
    PieceParser parser(piece);
    parser.setTotals(vertices, normals, texCoords);
    for (std::size_t k = piece.begin; k < piece.end;) {
        std::size_t contentEnd = 0;
        const std::size_t next = nextLine(text, k, piece.end, contentEnd);
        parser.lineAt = k;
        const std::string fault = parser.statement(statementOf(text.data() + k, text.data() + contentEnd));
        if (!fault.empty()) {
            piece.failed = true;
            piece.faultAt = k;
            piece.fault = fault;
            return;
        }
        k = next;
    }
}

// Splits the piece's faces into triangles over the file's positions.
void splitFaces(Piece& piece, const std::vector<float>& positions) {
    std::size_t triangleCount = 0;
    for (const std::uint32_t count : piece.faceSizes) triangleCount += count - 2;
    piece.corners.reserve(3 * triangleCount);
    PolygonSplitter splitter;
    std::size_t first = 0;
    std::size_t nextSwitch = 0;
    for (std::size_t f = 0; f < piece.faceSizes.size(); ++f) {
        for (; nextSwitch < piece.faceSwitches.size() && piece.faceSwitches[nextSwitch].first == f; ++nextSwitch)
            piece.triangleSwitches.emplace_back(piece.corners.size() / 3, piece.faceSwitches[nextSwitch].second);
        const std::uint32_t count = piece.faceSizes[f];
        const std::uint32_t* corners = piece.facePositions.data() + first;
        // The face's corner numbers go into the table of triangles, then
        // become the indices they stand for.
        const std::size_t start = piece.corners.size();
        if (!splitter.split(positions.data(), corners, count, piece.corners) && piece.fanFace == SIZE_MAX) {
            piece.fanFace = f;
            piece.fanCorners = count;
        }
        for (std::size_t row = start; row < piece.corners.size(); ++row) {
            const std::uint32_t c = piece.corners[row];
            piece.corners[row] = corners[c];
            piece.normalCorners.push(piece.faceNormals.at(first + c), row);
            piece.texCorners.push(piece.faceTexCoords.at(first + c), row);
        }
        first += count;
    }
    // The faces' memory goes as soon as they are split.
    piece.faceSizes = std::vector<std::uint32_t>();
    piece.facePositions = std::vector<std::uint32_t>();
    piece.faceNormals = SparseColumn();
    piece.faceTexCoords = SparseColumn();
    // Changes after the last face still count for the pieces after it.
    for (; nextSwitch < piece.faceSwitches.size(); ++nextSwitch)
        piece.triangleSwitches.emplace_back(piece.corners.size() / 3, piece.faceSwitches[nextSwitch].second);
}

// The start of the line of face number face of the piece.
std::size_t faceLine(const std::string& text, const Piece& piece, std::size_t face) {
    std::size_t seen = 0;
    for (std::size_t k = piece.begin; k < piece.end;) {
        std::size_t contentEnd = 0;
        const std::size_t next = nextLine(text, k, piece.end, contentEnd);
        if (statementOf(text.data() + k, text.data() + contentEnd).kind == Kind::Face && seen++ == face) return k;
        k = next;
    }
    return piece.begin;
}

// Hands the piece's triangles to out, with kNone columns where the piece
// kept none.
void addTriangles(const Piece& piece, MeshTriangles& out) {
    static const std::vector<std::uint32_t> none(3 * 4096, kNone);
    const std::size_t count = piece.corners.size() / 3;
    for (std::size_t done = 0; done < count;) {
        const std::size_t n = std::min(count - done, none.size() / 3);
        const std::uint32_t* normals = piece.normalCorners.kept ? piece.normalCorners.values.data() + 3 * done : none.data();
        const std::uint32_t* texCoords = piece.texCorners.kept ? piece.texCorners.values.data() + 3 * done : none.data();
        out.addTriangles(piece.corners.data() + 3 * done, normals, texCoords, n);
        done += n;
    }
}

// The 1-based line numbers of the lines starting at offsets, in one pass
// over the text.
std::vector<std::size_t> lineNumbers(const std::string& text, const std::vector<std::size_t>& offsets) {
    std::vector<std::size_t> order(offsets.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return offsets[a] < offsets[b]; });
    std::vector<std::size_t> lines(offsets.size());
    std::size_t line = 1;
    std::size_t k = 0;
    for (const std::size_t i : order) {
        for (; k < offsets[i]; ++k)
            if (text[k] == '\n' || (text[k] == '\r' && (k + 1 >= text.size() || text[k + 1] != '\n'))) ++line;
        lines[i] = line;
    }
    return lines;
}

// Numbers the material names of all pieces in the order they first appear,
// fills refs with them and the libraries, and returns each triangle's
// material number (empty when every triangle has the mesh's own).
std::vector<std::uint16_t> gatherMaterials(const std::string& text, const std::vector<Piece>& pieces,
                                           std::size_t triangles, const std::string& name, ObjMaterialRefs& refs) {
    std::unordered_map<std::string, std::uint16_t> numbers;
    std::vector<std::size_t> offsets;
    std::vector<std::pair<std::size_t, std::uint16_t>> switches;
    bool overflow = false;
    std::size_t base = 0;
    for (const Piece& piece : pieces) {
        std::vector<std::uint16_t> global(piece.useNames.size(), 0);
        for (std::size_t i = 0; i < piece.useNames.size(); ++i) {
            const auto known = numbers.find(piece.useNames[i]);
            if (known != numbers.end()) {
                global[i] = known->second;
            } else if (refs.materials.size() < kMaxObjMaterials) {
                refs.materials.push_back({piece.useNames[i], 0});
                offsets.push_back(piece.useAt[i]);
                global[i] = static_cast<std::uint16_t>(refs.materials.size());
                numbers.emplace(piece.useNames[i], global[i]);
            } else {
                overflow = true;
            }
        }
        for (const auto& change : piece.triangleSwitches)
            switches.emplace_back(base + change.first, change.second == kNone ? 0 : global[change.second]);
        base += piece.corners.size() / 3;
    }
    const std::size_t libraryStart = offsets.size();
    for (const Piece& piece : pieces)
        for (const auto& library : piece.libraries) {
            refs.libraries.push_back({library.first, 0});
            offsets.push_back(library.second);
        }
    const std::vector<std::size_t> lines = lineNumbers(text, offsets);
    for (std::size_t i = 0; i < refs.materials.size(); ++i) refs.materials[i].line = lines[i];
    for (std::size_t i = 0; i < refs.libraries.size(); ++i) refs.libraries[i].line = lines[libraryStart + i];
    if (overflow)
        report::warning(report::here(), "Mesh: ", name, ": more than ", kMaxObjMaterials,
                        " material names; faces under the later ones take the mesh's material");

    std::vector<std::uint16_t> materials;
    bool any = false;
    for (const auto& change : switches) any = any || change.second != 0;
    if (!any) return materials;
    materials.assign(triangles, 0);
    for (std::size_t i = 0; i < switches.size(); ++i) {
        const std::size_t end = i + 1 < switches.size() ? switches[i + 1].first : triangles;
        std::fill(materials.begin() + static_cast<std::ptrdiff_t>(switches[i].first),
                  materials.begin() + static_cast<std::ptrdiff_t>(std::max(end, switches[i].first)), switches[i].second);
    }
    return materials;
}

// Names the text of a file in another encoding than UTF-8 or ASCII: UTF-16
// or UTF-32 with their byte-order marks, or ASCII characters among NULs.
const char* wideEncoding(const std::string& text) {
    const auto at = [&](std::size_t k) { return k < text.size() ? static_cast<unsigned char>(text[k]) : 256u; };
    if (at(0) == 0xff && at(1) == 0xfe && at(2) == 0 && at(3) == 0) return "UTF-32";
    if (at(0) == 0 && at(1) == 0 && at(2) == 0xfe && at(3) == 0xff) return "UTF-32";
    if ((at(0) == 0xff && at(1) == 0xfe) || (at(0) == 0xfe && at(1) == 0xff)) return "UTF-16";
    if (text.size() >= 4) {
        const bool first = at(0) != 0 && at(1) == 0 && at(2) == 0 && at(3) == 0;
        const bool last = at(0) == 0 && at(1) == 0 && at(2) == 0 && at(3) != 0;
        if (first || last) return "UTF-32";
        if ((at(0) != 0 && at(1) == 0 && at(2) != 0 && at(3) == 0) ||
            (at(0) == 0 && at(1) != 0 && at(2) == 0 && at(3) != 0))
            return "UTF-16";
    }
    return nullptr;
}

// The first statement must be an OBJ keyword. Writes the message and
// returns false otherwise.
bool looksLikeObj(const std::string& text, std::size_t start, const std::string& name) {
    std::size_t line = 1;
    for (std::size_t k = start; k < text.size(); ++line) {
        std::size_t contentEnd = 0;
        const std::size_t next = nextLine(text, k, text.size(), contentEnd);
        const char* s = text.data() + k;
        const char* e = text.data() + contentEnd;
        while (s < e && isBlank(*s)) ++s;
        if (s < e && *s != '#') {
            const char* w = s;
            while (w < e && !isBlank(*w)) ++w;
            const std::string word(s, w);
            for (const char* keyword : kKeywords)
                if (word == keyword) return true;
            report::error(report::here(), "Mesh: ", name, ":", line, ": not an OBJ file (unknown statement \"",
                          shown(s, w), "\")");
            return false;
        }
        k = next;
    }
    return true;  // only blank lines and comments: no faces, reported by the caller
}

// Splits [start, size) after line ends into pieces of about chunk characters.
std::vector<Piece> splitIntoPieces(const std::string& text, std::size_t start, std::size_t chunk) {
    std::vector<Piece> pieces;
    std::size_t begin = start;
    while (begin < text.size()) {
        std::size_t end = text.size();
        if (text.size() - begin > chunk) {
            // After the first line end past the chunk.
            std::size_t contentEnd = 0;
            end = nextLine(text, begin + chunk, text.size(), contentEnd);
        }
        Piece piece;
        piece.begin = begin;
        piece.end = end;
        pieces.push_back(std::move(piece));
        begin = end;
    }
    return pieces;
}

// The hierarchy and its building per triangle, with room: the build holds
// a box and a number per triangle (32 bytes) while it makes the four-wide
// nodes (about 16 to 20 bytes per triangle), and keeps the nodes and the
// numbers (20 to 24).
constexpr std::size_t kHierarchyBytesPerTriangle = 64;

// Runs work(i) for each of count pieces, on the threads -t allows.
template <class Work>
void forEachPiece(std::size_t count, const Work& work) {
    runOnAllowedThreads([&] {
        parallel::forEach(std::size_t(0), count, std::size_t(1), work);
    });
}

}  // namespace

std::size_t estimatedMeshBytes(std::size_t positions, std::size_t normals, std::size_t texCoords,
                               std::size_t triangles, bool normalIndices, bool texIndices) {
    const std::size_t perTriangle = 12 * (1 + (normalIndices ? 1 : 0) + (texIndices ? 1 : 0)) + kHierarchyBytesPerTriangle;
    return 12 * positions + 12 * normals + 8 * texCoords + perTriangle * triangles;
}

std::size_t ObjMaterialRefs::bytes() const {
    std::size_t total = sizeof(*this) + (libraries.capacity() + materials.capacity()) * sizeof(Named);
    for (const Named& n : libraries) total += n.name.capacity();
    for (const Named& n : materials) total += n.name.capacity();
    return total;
}

std::size_t readingMeshBytes(std::size_t textBytes, std::size_t positions, std::size_t normals,
                             std::size_t texCoords, std::size_t triangles, bool normalIndices, bool texIndices) {
    // While the pieces are gathered into the mesh, they still hold their own
    // copy of every value and corner.
    const std::size_t pieces = 12 * positions + 12 * normals + 8 * texCoords +
                               12 * (1 + (normalIndices ? 1 : 0) + (texIndices ? 1 : 0)) * triangles;
    return textBytes + pieces + estimatedMeshBytes(positions, normals, texCoords, triangles, normalIndices, texIndices);
}

namespace {

void reportOverBudget(const std::string& name, std::size_t needed, const ObjBudget& budget) {
    report::error(report::here(), "Mesh: ", name, ": the mesh would take about ", needed, " bytes, more than the ",
                  budget.left, " bytes left of the ", budget.total, " that all meshes of a scene may take");
}

}  // namespace

std::size_t estimatedMeshBytes(const MeshTriangles& mesh) {
    return estimatedMeshBytes(mesh.positionCount(), mesh.normalCount(), mesh.texCoordCount(), mesh.triangleCount(),
                              mesh.normalCount() > 0, mesh.texCoordCount() > 0) +
           (mesh.hasMaterials() ? sizeof(std::uint16_t) * mesh.triangleCount() : 0);
}

bool readObjText(const std::string& text, const std::string& name, MeshTriangles& out, std::size_t pieceSize,
                 ObjBudget budget, ObjMaterialRefs* refs) {
    out.clear();
    if (refs != nullptr) *refs = ObjMaterialRefs();
    if (const char* encoding = wideEncoding(text)) {
        report::error(report::here(), "Mesh: ", name, ": not an OBJ file (", encoding,
                      " text; OBJ files are read as UTF-8)");
        return false;
    }
    if (const void* nul = std::memchr(text.data(), '\0', text.size())) {
        const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(nul) - text.data());
        std::size_t begin = at;
        while (begin > 0 && !isLineEnd(text[begin - 1])) --begin;
        report::error(report::here(), "Mesh: ", name, ":", lineNumber(text, begin), ": not an OBJ file (binary data)");
        return false;
    }
    // A UTF-8 byte-order mark is no part of the first line.
    const std::size_t start = text.compare(0, 3, "\xef\xbb\xbf") == 0 ? 3 : 0;
    if (!looksLikeObj(text, start, name)) return false;

    try {
        if (pieceSize == 0) pieceSize = kObjPieceSize;
        std::vector<Piece> pieces = splitIntoPieces(text, start, pieceSize);
        forEachPiece(pieces.size(), [&](std::size_t i) { countStatements(text, pieces[i]); });
        std::size_t vertices = 0, normals = 0, texCoords = 0, faceCount = 0, cornerCount = 0, useCount = 0;
        for (Piece& piece : pieces) {
            faceCount += piece.faceCount;
            useCount += piece.useCount;
            cornerCount += piece.cornerCount;
            piece.vertexBefore = vertices;
            piece.normalBefore = normals;
            piece.texCoordBefore = texCoords;
            vertices += piece.vertexCount;
            normals += piece.normalCount;
            texCoords += piece.texCoordCount;
        }
        // The budget is checked before anything is stored, against all that
        // reading holds at once, the text included: a face of n corners
        // gives n - 2 triangles.
        const std::size_t most = cornerCount > 2 * faceCount ? cornerCount - 2 * faceCount : 0;
        // Faces under materials take a material number each.
        const std::size_t needed =
            readingMeshBytes(text.size(), vertices, normals, texCoords, most, normals > 0, texCoords > 0) +
            (useCount > 0 ? sizeof(std::uint16_t) * most : 0);
        if (needed > budget.left) {
            reportOverBudget(name, needed, budget);
            return false;
        }
        forEachPiece(pieces.size(),
                     [&](std::size_t i) { parsePiece(text, pieces[i], vertices, normals, texCoords); });

        // Each piece stopped at its first fault: the first piece's is the
        // file's first.
        std::size_t faces = 0;
        for (const Piece& piece : pieces) {
            if (piece.failed) {
                report::error(report::here(), "Mesh: ", name, ":", lineNumber(text, piece.faultAt), ": ", piece.fault);
                return false;
            }
            faces += piece.faceSizes.size();
        }
        if (faces == 0) {
            report::error(report::here(), "Mesh: ", name, ": no faces");
            return false;
        }

        std::vector<float> positions;
        positions.reserve(3 * vertices);
        for (Piece& piece : pieces) {
            positions.insert(positions.end(), piece.positions.begin(), piece.positions.end());
            piece.positions = std::vector<float>();
        }
        forEachPiece(pieces.size(), [&](std::size_t i) { splitFaces(pieces[i], positions); });
        for (const Piece& piece : pieces) {
            if (piece.fanFace == SIZE_MAX) continue;
            report::warning(report::here(), "Mesh: ", name, ":", lineNumber(text, faceLine(text, piece, piece.fanFace)),
                            ": face of ", piece.fanCorners,
                            " corners split as a fan although it is not convex (too large or too tangled to clip)");
            break;
        }

        std::size_t triangles = 0;
        for (const Piece& piece : pieces) triangles += piece.corners.size() / 3;
        ObjMaterialRefs own;
        std::vector<std::uint16_t> materials =
            gatherMaterials(text, pieces, triangles, name, refs != nullptr ? *refs : own);
        out.reserve(vertices, normals, texCoords, triangles);
        out.addPositions(positions.data(), positions.size() / 3);
        positions = std::vector<float>();
        for (Piece& piece : pieces) {
            out.addNormals(piece.normals.data(), piece.normals.size() / 3);
            out.addTexCoords(piece.texCoords.data(), piece.texCoords.size() / 2);
            addTriangles(piece, out);
            piece = Piece();  // its memory goes as soon as it is copied
        }
        out.setMaterials(std::move(materials));
        out.finish();
        return true;
    } catch (const std::bad_alloc&) {
        out.clear();
        if (refs != nullptr) *refs = ObjMaterialRefs();
        report::error(report::here(), "Mesh: ", name, ": not enough memory to read the mesh");
        return false;
    }
}

bool readMeshFileBytes(const std::string& path, ObjBudget budget, std::string& text) {
    text.clear();
    // A directory, a pipe or a device would not read as a file, or never end.
    SourceFile file;
    std::string reason;
    if (!file.open(path.c_str(), SourceKind::Regular, reason, "mesh")) {
        if (file.failure() == SourceFile::Failure::NotRegular)
            report::error(report::here(), "Mesh: ", path, " is not a regular file");
        else
            report::error(report::here(), "Mesh: couldn't open mesh file ", path);
        return false;
    }
    if (file.size() > kMaxObjBytes) {
        report::error(report::here(), "Mesh: ", path, " is larger than ", kMaxObjBytes, " bytes");
        return false;
    }
    // The bytes themselves are the first thing reading holds.
    if (file.size() > budget.left) {
        reportOverBudget(path, static_cast<std::size_t>(file.size()), budget);
        return false;
    }
    try {
        text.resize(static_cast<std::size_t>(file.size()));
        file.stream().read(text.data(), static_cast<std::streamsize>(text.size()));
        text.resize(static_cast<std::size_t>(file.stream().gcount()));
    } catch (const std::bad_alloc&) {
        report::error(report::here(), "Mesh: ", path, ": not enough memory to read the mesh");
        return false;
    }
    return true;
}

void reportMeshOverBudget(const std::string& name, std::size_t needed, const ObjBudget& budget) {
    reportOverBudget(name, needed, budget);
}

bool readObjFile(const std::string& path, MeshTriangles& out, ObjBudget budget, ObjMaterialRefs* refs) {
    out.clear();
    std::string text;
    if (!readMeshFileBytes(path, budget, text)) return false;
    return readObjText(text, path, out, 0, budget, refs);
}
