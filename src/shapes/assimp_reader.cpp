#include "shapes/assimp_reader.h"

#include <assimp/BaseImporter.h>
#include <assimp/GltfMaterial.h>
#include <assimp/IOStream.hpp>
#include <assimp/IOSystem.hpp>
#include <assimp/Importer.hpp>
#include <assimp/MemoryIOWrapper.h>
#include <assimp/material.h>
#include <assimp/importerdesc.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <istream>
#include <limits>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "lexer/paths.h"
#include "lexer/report.h"
#include "lexer/source_file.h"
#include "model/image_cache.h"
#include "model/material.h"
#include "shapes/collada_check.h"
#include "shapes/mesh_triangles.h"
#include "shapes/polygon_split.h"

namespace {

// The extension of path in lower case, without its dot; empty without one.
std::string extensionOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    std::string extension = path.substr(dot + 1);
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

// The bytes of a file assimp asked for, handed to it from memory.
class HeldStream : public Assimp::IOStream {
public:
    explicit HeldStream(std::string bytes) : bytes_(std::move(bytes)) {}
    std::size_t Read(void* buffer, std::size_t size, std::size_t count) override {
        if (size == 0 || count == 0 || at_ >= bytes_.size()) return 0;
        const std::size_t whole = std::min(count, (bytes_.size() - at_) / size);
        std::memcpy(buffer, bytes_.data() + at_, whole * size);
        at_ += whole * size;
        return whole;
    }
    std::size_t Write(const void* /*buffer*/, std::size_t /*size*/, std::size_t /*count*/) override { return 0; }
    aiReturn Seek(std::size_t offset, aiOrigin origin) override {
        const std::size_t from = origin == aiOrigin_SET ? 0 : origin == aiOrigin_CUR ? at_ : bytes_.size();
        if (origin == aiOrigin_END) {
            if (offset > bytes_.size()) return aiReturn_FAILURE;
            at_ = bytes_.size() - offset;
            return aiReturn_SUCCESS;
        }
        if (offset > bytes_.size() - from) return aiReturn_FAILURE;
        at_ = from + offset;
        return aiReturn_SUCCESS;
    }
    std::size_t Tell() const override { return at_; }
    std::size_t FileSize() const override { return bytes_.size(); }
    void Flush() override {}

private:
    std::string bytes_;
    std::size_t at_ = 0;
};

// The files assimp sees besides the file in memory: the ones the file
// refers to (a glTF file's buffers), relative to its directory, each read
// whole through SourceFile::open (regular files only, listed among the
// scene's inputs as meshes) within what is left of the mesh budget. Without
// a directory nothing else is opened. The first file that could not be
// given is kept for the message.
class ReferredFiles : public Assimp::IOSystem {
public:
    ReferredFiles(const std::string* directory, std::size_t most) : directory_(directory), most_(most) {}
    bool Exists(const char* file) const override {
        std::string wanted;
        return directory_ != nullptr && file != nullptr && !findReferencedFile(*directory_, file, wanted).empty();
    }
    char getOsSeparator() const override { return '/'; }
    Assimp::IOStream* Open(const char* file, const char* mode) override {
        if (file == nullptr) return nullptr;
        std::string reason = "No such file or directory";
        std::string wanted = file;
        std::string bytes;
        if (mode != nullptr && std::strchr(mode, 'w') == nullptr && std::strchr(mode, 'a') == nullptr &&
            directory_ != nullptr && read(file, wanted, bytes, reason))
            return new HeldStream(std::move(bytes));
        if (failed_.empty()) {
            failed_ = wanted;
            reason_ = directory_ == nullptr ? "other files are not read here" : reason;
        }
        return nullptr;
    }
    void Close(Assimp::IOStream* stream) override { delete stream; }
    // The first file refused and why; empty when none was.
    const std::string& failed() const { return failed_; }
    const std::string& reason() const { return reason_; }
    // The bytes of the files given.
    std::size_t held() const { return held_; }

private:
    bool read(const char* file, std::string& wanted, std::string& bytes, std::string& reason) {
        const std::string path = findReferencedFile(*directory_, file, wanted);
        if (path.empty()) return false;
        wanted = path;
        SourceFile source;
        if (!source.open(path.c_str(), SourceKind::Regular, reason, "mesh")) return false;
        const std::size_t left = most_ - std::min(most_, held_);
        if (source.size() > left || source.size() > kMaxObjBytes) {
            reason = "larger than the mesh budget leaves room for";
            return false;
        }
        bytes.resize(static_cast<std::size_t>(source.size()));
        source.stream().read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        bytes.resize(static_cast<std::size_t>(source.stream().gcount()));
        held_ += bytes.size();
        return true;
    }

    const std::string* directory_;
    std::size_t most_;
    std::size_t held_ = 0;
    std::string failed_, reason_;
};

// The material assimp's 3DS reader makes up for faces without one.
constexpr const char* k3dsDefaultMaterial = "%%%DEFAULT";

// Takes out of importer every reader whose extensions do not include hint,
// into others: assimp would otherwise hand a file that its format's reader
// declines to whichever other reader claims it by its content, and the
// readers of formats qv does not read were never meant to see it.
void keepOnlyReadersOf(Assimp::Importer& importer, const std::string& hint,
                       std::vector<std::unique_ptr<Assimp::BaseImporter>>& others) {
    for (std::size_t i = importer.GetImporterCount(); i-- > 0;) {
        const aiImporterDesc* description = importer.GetImporterInfo(i);
        bool reads = false;
        if (description != nullptr && description->mFileExtensions != nullptr) {
            const std::string extensions = std::string(" ") + description->mFileExtensions + " ";
            reads = extensions.find(" " + hint + " ") != std::string::npos;
        }
        if (reads) continue;
        Assimp::BaseImporter* other = importer.GetImporter(i);
        if (other != nullptr && importer.UnregisterLoader(other) == AI_SUCCESS) others.emplace_back(other);
    }
}

// One placement of one of the scene's meshes: the mesh under a node's
// transform.
struct Placed {
    const aiMesh* mesh = nullptr;
    aiMatrix4x4 transform;
};

// The deepest node hierarchy followed; deeper nodes are left out.
constexpr std::size_t kMaxNodeDepth = 1024;

// Every mesh placement of the scene, in the order of the node hierarchy
// (depth first, children in order), walked without recursion.
std::vector<Placed> placements(const aiScene& scene) {
    std::vector<Placed> out;
    if (scene.mRootNode == nullptr) return out;
    struct Step {
        const aiNode* node;
        aiMatrix4x4 parent;
        std::size_t depth;
    };
    std::vector<Step> stack{{scene.mRootNode, aiMatrix4x4(), 0}};
    while (!stack.empty()) {
        const Step step = stack.back();
        stack.pop_back();
        const aiMatrix4x4 transform = step.parent * step.node->mTransformation;
        for (unsigned int i = 0; i < step.node->mNumMeshes; ++i) {
            const unsigned int index = step.node->mMeshes[i];
            if (index < scene.mNumMeshes && scene.mMeshes[index] != nullptr)
                out.push_back({scene.mMeshes[index], transform});
        }
        if (step.depth + 1 >= kMaxNodeDepth) continue;
        for (unsigned int i = step.node->mNumChildren; i-- > 0;)
            if (step.node->mChildren[i] != nullptr) stack.push_back({step.node->mChildren[i], transform, step.depth + 1});
    }
    return out;
}

// The triangles a face gives: its corners minus two, for a polygon whose
// every corner is a vertex of the mesh; none for points, lines and faces
// with a corner past the vertices.
std::size_t trianglesOf(const aiFace& face, const aiMesh& mesh) {
    if (face.mNumIndices < 3 || face.mIndices == nullptr) return 0;
    for (unsigned int j = 0; j < face.mNumIndices; ++j)
        if (face.mIndices[j] >= mesh.mNumVertices) return 0;
    return face.mNumIndices - 2;
}

bool finite(const aiVector3D& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

Color3 colorOr(const aiMaterial& m, const char* key, unsigned int type, unsigned int index, const Color3& otherwise,
               bool* found = nullptr) {
    aiColor4D c;
    if (m.Get(key, type, index, c) == AI_SUCCESS && std::isfinite(c.r) && std::isfinite(c.g) && std::isfinite(c.b)) {
        if (found != nullptr) *found = true;
        return Color3(c.r, c.g, c.b);
    }
    return otherwise;
}

double numberOr(const aiMaterial& m, const char* key, unsigned int type, unsigned int index, double otherwise,
                bool* found = nullptr) {
    ai_real value = 0;
    if (m.Get(key, type, index, value) == AI_SUCCESS && std::isfinite(value)) {
        if (found != nullptr) *found = true;
        return static_cast<double>(value);
    }
    return otherwise;
}

double clamped(double x) { return std::min(1.0, std::max(0.0, x)); }

// The qv terms of an assimp material (see the header).
Material::Terms termsOf(const aiMaterial& m) {
    Material::Terms t;
    bool base = false;
    const Color3 baseColor = colorOr(m, AI_MATKEY_BASE_COLOR, Color3(), &base);
    t.diffuse = base ? baseColor : colorOr(m, AI_MATKEY_COLOR_DIFFUSE, Color3(0.8, 0.8, 0.8));
    t.ambient = colorOr(m, AI_MATKEY_COLOR_AMBIENT, Color3());
    t.specular = colorOr(m, AI_MATKEY_COLOR_SPECULAR, Color3());
    t.emissive = colorOr(m, AI_MATKEY_COLOR_EMISSIVE, Color3()) * numberOr(m, AI_MATKEY_EMISSIVE_INTENSITY, 1.0);
    bool metallicRoughness = false;
    const double metallic = clamped(numberOr(m, AI_MATKEY_METALLIC_FACTOR, 1.0, &metallicRoughness));
    if (metallicRoughness) {
        // A metal reflects in its base colour and has no diffuse colour;
        // anything else reflects 4 % of the light, uncoloured.
        const double roughness = clamped(numberOr(m, AI_MATKEY_ROUGHNESS_FACTOR, 1.0));
        t.diffuse = baseColor * (1.0 - metallic);
        t.specular = baseColor * metallic + Color3(0.04, 0.04, 0.04) * (1.0 - metallic);
        // The Phong exponent of a highlight as wide as the roughness's
        // (2 / r^4 - 2), on kshine's scale of 128 per unit.
        const double r4 = roughness * roughness * roughness * roughness;
        t.shine = r4 > 0.0 ? clamped((2.0 / r4 - 2.0) / 128.0) : 1.0;
    } else {
        // A Phong exponent, scaled by its strength where the file gives one.
        t.specular = t.specular * numberOr(m, AI_MATKEY_SHININESS_STRENGTH, 1.0);
        t.shine = clamped(numberOr(m, AI_MATKEY_SHININESS, 0.0) / 128.0);
    }
    ai_real opacity = 1;
    if (m.Get(AI_MATKEY_OPACITY, opacity) == AI_SUCCESS && std::isfinite(opacity))
        t.ktrans = clamped(1.0 - static_cast<double>(opacity));
    return t;
}

// The texture of one of the types a material names (the first type it has),
// as the file names it: "*N" or a name for a picture the file holds, else a
// path.
std::string textureOf(const aiMaterial& m, std::initializer_list<aiTextureType> types) {
    aiString path;
    for (const aiTextureType type : types)
        if (m.GetTextureCount(type) > 0 && m.GetTexture(type, 0, &path) == AI_SUCCESS && path.length > 0)
            return path.C_Str();
    return "";
}

// A picture the file holds as a file's bytes: compressed ones (PNG, JPEG,
// ...) as they are, an array of texels as an uncompressed 32-bit TGA file.
// Empty when it cannot be (a size over limit bytes).
std::string pictureBytes(const aiTexture& texture, std::size_t limit) {
    if (texture.pcData == nullptr) return "";
    if (texture.mHeight == 0) {
        if (texture.mWidth > limit) return "";
        return std::string(reinterpret_cast<const char*>(texture.pcData), texture.mWidth);
    }
    const std::uint64_t texels = std::uint64_t(texture.mWidth) * texture.mHeight;
    if (texture.mWidth > 65535 || texture.mHeight > 65535 || texels * 4 + 18 > limit) return "";
    std::string out(18, '\0');
    out[2] = 2;  // uncompressed true colour
    out[12] = static_cast<char>(texture.mWidth & 0xff);
    out[13] = static_cast<char>(texture.mWidth >> 8);
    out[14] = static_cast<char>(texture.mHeight & 0xff);
    out[15] = static_cast<char>(texture.mHeight >> 8);
    out[16] = 32;
    out[17] = 0x28;  // eight alpha bits, the first row at the top
    static_assert(sizeof(aiTexel) == 4, "texels are b, g, r, a bytes");
    out.append(reinterpret_cast<const char*>(texture.pcData), static_cast<std::size_t>(texels * 4));
    return out;
}

void refuse(const std::string& name, std::string reason) {
    while (!reason.empty() && std::isspace(static_cast<unsigned char>(reason.back()))) reason.pop_back();
    for (char& c : reason)
        if (c == '\n' || c == '\r') c = ' ';
    report::error(report::here(), "Mesh: ", name, ": not an OBJ file (", reason, ")");
}

// Why a PLY file's header is refused before assimp sees it, or empty when it
// is sound: every line one of the header's statements, in printable ASCII,
// and no element counting more entries than the file has bytes. (assimp
// takes some broken headers and counts at their word, and then works for
// minutes or gathers memory without end.)
std::string plyHeaderFault(const std::string& bytes) {
    static const std::string types[] = {"char",  "uchar", "short",  "ushort", "int",    "uint",   "float",
                                        "double", "int8", "uint8",  "int16",  "uint16", "int32",  "uint32",
                                        "float32", "float64"};
    const auto isType = [](const std::string& word) {
        return std::find(std::begin(types), std::end(types), word) != std::end(types);
    };
    std::size_t at = 0;
    for (std::size_t line = 1;; ++line) {
        const std::size_t end = bytes.find('\n', at);
        if (end == std::string::npos) return "PLY header without end_header";
        std::string text = bytes.substr(at, end - at);
        at = end + 1;
        if (!text.empty() && text.back() == '\r') text.pop_back();
        for (const char c : text)
            if ((c < ' ' || c > '~') && c != '\t') return "PLY header line " + std::to_string(line) + " is not text";
        std::vector<std::string> words;
        std::size_t i = 0;
        while (i < text.size()) {
            while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
            const std::size_t start = i;
            while (i < text.size() && text[i] != ' ' && text[i] != '\t') ++i;
            if (i > start) words.push_back(text.substr(start, i - start));
        }
        const std::string bad = "PLY header line " + std::to_string(line) + " is not a header statement";
        if (line == 1) {
            if (words.size() != 1 || words[0] != "ply") return "no PLY header";
            continue;
        }
        if (words.empty()) return bad;
        const std::string& w = words[0];
        if (w == "end_header") return "";
        if (w == "comment" || w == "obj_info") continue;
        if (w == "format") {
            if (words.size() != 3 ||
                (words[1] != "ascii" && words[1] != "binary_little_endian" && words[1] != "binary_big_endian"))
                return bad;
        } else if (w == "element") {
            if (words.size() != 3 || words[2].size() > 19 ||
                !std::all_of(words[2].begin(), words[2].end(), [](char c) { return c >= '0' && c <= '9'; }))
                return bad;
            if (std::stoull(words[2]) > bytes.size())
                return "PLY element " + words[1] + " of " + words[2] + " entries is larger than the file";
        } else if (w == "property") {
            const bool scalar = words.size() == 3 && isType(words[1]);
            const bool list = words.size() == 5 && words[1] == "list" && isType(words[2]) && isType(words[3]);
            if (!scalar && !list) return bad;
        } else {
            return bad;
        }
    }
}

// Why a binary glTF file is refused before assimp sees it, or empty when it
// is sound: its length and each chunk's within the file (assimp allocates
// what a chunk claims before it reads it).
std::string glbFault(const std::string& bytes) {
    const auto word = [&](std::size_t at) {
        std::uint32_t value = 0;
        for (int k = 3; k >= 0; --k) value = (value << 8) | static_cast<unsigned char>(bytes[at + k]);
        return value;
    };
    if (bytes.size() < 12) return "binary glTF file shorter than its header";
    if (word(8) > bytes.size()) return "binary glTF file shorter than its header says";
    const std::size_t length = word(8);
    for (std::size_t at = 12; at < length;) {
        if (length - at < 8) return "binary glTF chunk header past the end of the file";
        const std::size_t chunk = word(at);
        if (chunk > length - at - 8) return "binary glTF chunk longer than the file";
        at += 8 + chunk;
    }
    return "";
}

// Why a glTF file's JSON is refused before assimp sees it, or empty when it
// is sound: every image's media type ("mimeType", and the type of a data:
// URI) has its "/" (assimp reads what follows the "/" without looking for
// it). Only the strings are read, their escapes undone; the rest is left to
// assimp's JSON reader.
std::string gltfJsonFault(const char* json, std::size_t size) {
    std::string previous;  // the last string, when only blanks and a ':' follow it
    bool keyed = false;
    for (std::size_t at = 0; at < size; ++at) {
        const char c = json[at];
        if (c == ':' && !previous.empty()) {
            keyed = true;
            continue;
        }
        if (c != '"') {
            if (!std::isspace(static_cast<unsigned char>(c))) previous.clear(), keyed = false;
            continue;
        }
        std::string text;
        for (++at; at < size && json[at] != '"'; ++at) {
            if (json[at] != '\\' || at + 1 >= size) {
                text += json[at];
                continue;
            }
            const char e = json[++at];
            if (e == 'u' && at + 4 < size) {
                const unsigned long code = std::strtoul(std::string(json + at + 1, 4).c_str(), nullptr, 16);
                at += 4;
                text += code < 0x80 ? static_cast<char>(code) : '?';
            } else {
                text += e == 'n' ? '\n' : e == 't' ? '\t' : e == 'r' ? '\r' : e == 'b' ? '\b' : e == 'f' ? '\f' : e;
            }
        }
        const bool value = keyed;
        const std::string key = previous;
        keyed = false;
        previous = value ? std::string() : text;
        if (value && key == "mimeType" && text.find('/') == std::string::npos)
            return "glTF image media type \"" + text + "\" without a \"/\"";
        if (text.compare(0, 5, "data:") == 0) {
            const std::size_t end = text.find_first_of(";,");
            if (text.find('/') >= end) return "glTF data: URI without a media type";
        }
    }
    return "";
}

// The JSON of a binary glTF file (its first chunk, when that is JSON); null
// when it has none. Its length and chunks were checked (glbFault).
const char* glbJson(const std::string& bytes, std::size_t& size) {
    if (bytes.size() < 20 || bytes.compare(16, 4, "JSON") != 0) return nullptr;
    std::uint32_t length = 0;
    for (int k = 3; k >= 0; --k) length = (length << 8) | static_cast<unsigned char>(bytes[12 + k]);
    size = std::min<std::size_t>(length, bytes.size() - 20);
    return bytes.data() + 20;
}

// A little-endian number of bytes bytes at at (within the file).
std::uint64_t littleEndian(const std::string& bytes, std::size_t at, int count) {
    std::uint64_t value = 0;
    for (int k = count - 1; k >= 0; --k) value = (value << 8) | static_cast<unsigned char>(bytes[at + k]);
    return value;
}

// Why a 3DS file is refused before assimp sees it, or empty when it is
// sound: no key track (of the keyframer's nodes) counts more keys than its
// chunk has bytes (assimp makes room for as many as it says). The chunks
// are walked without recursion, each within the one it is in.
std::string threeDsFault(const std::string& bytes) {
    struct Span {
        std::size_t at, end;
    };
    std::vector<Span> stack{{0, bytes.size()}};
    while (!stack.empty()) {
        Span& span = stack.back();
        if (span.end - span.at < 6) {
            stack.pop_back();
            continue;
        }
        const std::size_t at = span.at;
        const auto id = static_cast<std::uint16_t>(littleEndian(bytes, at, 2));
        const std::uint64_t length = littleEndian(bytes, at + 2, 4);
        if (length < 6) {
            stack.pop_back();
            continue;
        }
        const std::size_t end = length > span.end - at ? span.end : at + static_cast<std::size_t>(length);
        span.at = end;
        const bool container = id == 0x4d4d || id == 0x3d3d || id == 0xb000 || (id >= 0xb001 && id <= 0xb007);
        if (container) {
            stack.push_back({at + 6, end});
        } else if (id >= 0xb020 && id <= 0xb029 && end - at >= 20) {
            // Flags (2 bytes), 8 bytes unused, then the count of keys.
            const std::uint64_t keys = littleEndian(bytes, at + 16, 4);
            if (keys > end - at)
                return "3DS key track of " + std::to_string(keys) + " keys is longer than its chunk";
        }
    }
    return "";
}

// The deepest nesting of an FBX file's scopes taken (assimp's reader
// follows them by recursion, which a deep enough file runs off the stack).
constexpr std::size_t kMaxFbxDepth = 128;

// Whether the object connections ("OO": a child, then its parent) of an FBX
// file run in a cycle, an object its own ancestor (assimp follows them by
// recursion and never returns).
bool connectedInCycle(const std::vector<std::pair<std::string, std::string>>& links) {
    std::map<std::string, std::vector<std::string>> parents;
    for (const auto& [child, parent] : links) parents[child].push_back(parent);
    // 0: not seen, 1: on the path being walked, 2: done.
    std::map<std::string, int> state;
    for (const auto& start : parents) {
        if (state[start.first] != 0) continue;
        std::vector<std::pair<std::string, std::size_t>> path{{start.first, 0}};
        state[start.first] = 1;
        while (!path.empty()) {
            auto& [node, next] = path.back();
            const auto up = parents.find(node);
            if (up == parents.end() || next >= up->second.size()) {
                state[node] = 2;
                path.pop_back();
                continue;
            }
            const std::string parent = up->second[next++];
            int& seen = state[parent];
            if (seen == 1) return true;
            if (seen == 0) {
                seen = 1;
                path.emplace_back(parent, 0);
            }
        }
    }
    return false;
}

// The "OO" connections of a text FBX file: the values after each key "C:"
// (tokens split at blanks and commas, quoted strings whole, ";" starting a
// comment, as assimp's reader splits them) that begin with "OO".
std::vector<std::pair<std::string, std::string>> textFbxLinks(const std::string& bytes) {
    std::vector<std::pair<std::string, std::string>> links;
    std::vector<std::string> values;
    bool connection = false;
    const auto close = [&] {
        if (connection && values.size() >= 3 && values[0] == "OO") links.emplace_back(values[1], values[2]);
        connection = false;
        values.clear();
    };
    for (std::size_t at = 0; at < bytes.size();) {
        const char c = bytes[at];
        if (std::isspace(static_cast<unsigned char>(c)) || c == ',') {
            ++at;
        } else if (c == ';') {
            while (at < bytes.size() && bytes[at] != '\n') ++at;
        } else if (c == '{' || c == '}') {
            close();
            ++at;
        } else if (c == '"') {
            const std::size_t end = bytes.find('"', at + 1);
            const std::size_t stop = end == std::string::npos ? bytes.size() : end;
            values.push_back(bytes.substr(at + 1, stop - at - 1));
            at = stop + 1;
        } else {
            const std::size_t start = at;
            while (at < bytes.size() && !std::isspace(static_cast<unsigned char>(bytes[at])) && bytes[at] != ',' &&
                   bytes[at] != '{' && bytes[at] != '}' && bytes[at] != '"' && bytes[at] != ';')
                ++at;
            const std::string token = bytes.substr(start, at - start);
            if (!token.empty() && token.back() == ':') {
                close();
                connection = token == "C:";
            } else {
                values.push_back(token);
            }
        }
    }
    close();
    return links;
}

// Why an FBX file is refused before assimp sees it, or empty when it is
// sound: its scopes ("{ ... }" in a text file, nested records in a binary
// one) no deeper than kMaxFbxDepth, and its objects not connected in a
// cycle.
std::string fbxFault(const std::string& bytes) {
    const std::string tooDeep = "FBX scopes nested deeper than " + std::to_string(kMaxFbxDepth);
    const std::string cycle = "FBX objects connected in a cycle";
    if (bytes.compare(0, 18, "Kaydara FBX Binary") != 0) {
        std::size_t depth = 0;
        bool quoted = false;
        for (std::size_t at = 0; at < bytes.size(); ++at) {
            const char c = bytes[at];
            if (quoted) {
                quoted = c != '"';
            } else if (c == '"') {
                quoted = true;
            } else if (c == ';') {
                while (at < bytes.size() && bytes[at] != '\n') ++at;
            } else if (c == '{') {
                if (++depth > kMaxFbxDepth) return tooDeep;
            } else if (c == '}' && depth > 0) {
                --depth;
            }
        }
        return connectedInCycle(textFbxLinks(bytes)) ? cycle : "";
    }
    // Binary: each record's end offset, its properties' count and length
    // (8 bytes each from version 7500, else 4) and its name's length, then
    // its name and properties, then the records nested in it up to its end.
    if (bytes.size() < 27) return "";
    const bool wide = littleEndian(bytes, 23, 4) >= 7500;
    const std::size_t word = wide ? 8 : 4;
    const std::size_t head = 3 * word + 1;
    std::vector<std::uint64_t> ends{bytes.size()};
    std::uint64_t at = 27;
    std::vector<std::pair<std::string, std::string>> links;
    // A record "C" whose properties are the string "OO" and two numbers
    // (8-byte L or 4-byte I) is a connection.
    const auto readLink = [&](std::uint64_t from, std::uint64_t to) {
        if (to - from < 5 || bytes[from] != 'S') return;
        const std::uint64_t length = littleEndian(bytes, static_cast<std::size_t>(from + 1), 4);
        if (length != 2 || to - from < 7 || bytes.compare(static_cast<std::size_t>(from + 5), 2, "OO") != 0) return;
        std::uint64_t k = from + 7;
        std::string ids[2];
        for (std::string& id : ids) {
            if (k >= to) return;
            const int size = bytes[k] == 'L' ? 8 : bytes[k] == 'I' ? 4 : 0;
            if (size == 0 || to - k - 1 < static_cast<std::uint64_t>(size)) return;
            id = std::to_string(littleEndian(bytes, static_cast<std::size_t>(k + 1), size));
            k += 1 + size;
        }
        links.emplace_back(ids[0], ids[1]);
    };
    while (!ends.empty()) {
        if (at >= ends.back() || ends.back() - at < head) {
            at = ends.back();
            ends.pop_back();
            continue;
        }
        const std::uint64_t end = littleEndian(bytes, static_cast<std::size_t>(at), static_cast<int>(word));
        const std::uint64_t properties = littleEndian(bytes, static_cast<std::size_t>(at + 2 * word), static_cast<int>(word));
        const std::uint64_t nameLength = static_cast<unsigned char>(bytes[static_cast<std::size_t>(at + 3 * word)]);
        if (end == 0) {  // the empty record that closes a list
            at = ends.back();
            ends.pop_back();
            continue;
        }
        // A record not lying ahead within the one it is in is left to
        // assimp, which refuses it.
        if (end <= at || end > ends.back()) return "";
        const std::uint64_t nested = at + head + nameLength + properties;
        if (nameLength == 1 && at + head < end && bytes[static_cast<std::size_t>(at + head)] == 'C' && nested <= end)
            readLink(at + head + 1, nested);
        at = end;
        if (nested < end) {
            if (ends.size() >= kMaxFbxDepth) return tooDeep;
            ends.push_back(end);
            at = nested;
        }
    }
    return connectedInCycle(links) ? cycle : "";
}

// Why an OFF file is refused before assimp sees it, or empty when it is
// sound: its counts of vertices and faces (after the OFF word, comments
// skipped) no larger than the file has bytes. (assimp makes room for as
// many vertices as the header says, however many that is.)
std::string offFault(const std::string& bytes) {
    std::size_t at = 0;
    while (at < bytes.size() && std::isspace(static_cast<unsigned char>(bytes[at]))) ++at;
    while (at < bytes.size() && !std::isspace(static_cast<unsigned char>(bytes[at]))) ++at;
    static const char* const names[] = {"vertex", "face"};
    for (const char* name : names) {
        for (;;) {
            while (at < bytes.size() && std::isspace(static_cast<unsigned char>(bytes[at]))) ++at;
            if (at >= bytes.size() || bytes[at] != '#') break;
            while (at < bytes.size() && bytes[at] != '\n') ++at;
        }
        const std::size_t start = at;
        while (at < bytes.size() && std::isdigit(static_cast<unsigned char>(bytes[at]))) ++at;
        if (at == start) return "";  // not a count: assimp's reader says what is wrong
        const std::string digits = bytes.substr(start, at - start);
        if (digits.size() > 19 || std::stoull(digits) > bytes.size())
            return std::string("OFF ") + name + " count of " + digits + " is larger than the file";
    }
    return "";
}

// UTF-16 text after its byte-order mark as UTF-8 into out; false when it is
// not UTF-16 (an odd length, a surrogate out of its pair).
bool utf8FromUtf16(const std::string& bytes, std::string& out) {
    if (bytes.size() % 2 != 0) return false;
    const bool little = static_cast<unsigned char>(bytes[0]) == 0xff;
    const auto unit = [&](std::size_t at) {
        const unsigned first = static_cast<unsigned char>(bytes[at]), second = static_cast<unsigned char>(bytes[at + 1]);
        return little ? first | second << 8 : first << 8 | second;
    };
    out.clear();
    out.reserve(bytes.size());
    for (std::size_t at = 2; at < bytes.size(); at += 2) {
        std::uint32_t c = unit(at);
        if (c >= 0xdc00 && c < 0xe000) return false;
        if (c >= 0xd800 && c < 0xdc00) {
            if (at + 2 >= bytes.size()) return false;
            const std::uint32_t low = unit(at + 2);
            if (low < 0xdc00 || low >= 0xe000) return false;
            c = 0x10000 + ((c - 0xd800) << 10) + (low - 0xdc00);
            at += 2;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xc0 | c >> 6);
            out += static_cast<char>(0x80 | (c & 0x3f));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xe0 | c >> 12);
            out += static_cast<char>(0x80 | (c >> 6 & 0x3f));
            out += static_cast<char>(0x80 | (c & 0x3f));
        } else {
            out += static_cast<char>(0xf0 | c >> 18);
            out += static_cast<char>(0x80 | (c >> 12 & 0x3f));
            out += static_cast<char>(0x80 | (c >> 6 & 0x3f));
            out += static_cast<char>(0x80 | (c & 0x3f));
        }
    }
    return true;
}

// Why the content does not fit the format its extension names, or empty
// when it does: a glTF file is JSON (an object) or binary glTF, a PLY file
// starts with its header, an STL file is ASCII ("solid") or exactly as long
// as its triangle count says, an FBX file binary FBX or text, a COLLADA
// file XML with a COLLADA element, a 3DS file starts with its main chunk
// and an OFF file with its "OFF" word. Only that format's reader then sees
// it.
std::string contentFault(const std::string& bytes, const std::string& hint) {
    if (hint == "gltf" || hint == "glb") {
        std::size_t at = bytes.compare(0, 3, "\xef\xbb\xbf") == 0 ? 3 : 0;
        while (at < bytes.size() && std::isspace(static_cast<unsigned char>(bytes[at]))) ++at;
        if (bytes.compare(0, 4, "glTF") == 0 || (at < bytes.size() && bytes[at] == '{')) return "";
        return "not a glTF file";
    }
    if (hint == "ply") return bytes.compare(0, 3, "ply") == 0 ? "" : "not a PLY file";
    if (hint == "stl") {
        if (bytes.compare(0, 5, "solid") == 0) return "";
        if (bytes.size() >= 84) {
            std::uint32_t count = 0;
            for (int k = 3; k >= 0; --k) count = (count << 8) | static_cast<unsigned char>(bytes[80 + k]);
            if (bytes.size() == 84 + 50 * std::uint64_t(count)) return "";
        }
        return "not an STL file";
    }
    std::size_t at = bytes.compare(0, 3, "\xef\xbb\xbf") == 0 ? 3 : 0;
    while (at < bytes.size() && std::isspace(static_cast<unsigned char>(bytes[at]))) ++at;
    if (hint == "fbx") {
        if (bytes.compare(0, 18, "Kaydara FBX Binary") == 0) return "";
        // A text file begins with a comment or a name.
        if (at < bytes.size() && (bytes[at] == ';' || std::isalpha(static_cast<unsigned char>(bytes[at])))) return "";
        return "not an FBX file";
    }
    if (hint == "dae") {
        if (bytes.compare(at, 1, "<") == 0 && bytes.find("<COLLADA") != std::string::npos) return "";
        return "not a COLLADA file";
    }
    if (hint == "3ds") {
        // The main chunk (4D4D), as long as the file at most.
        if (bytes.size() >= 6 && static_cast<unsigned char>(bytes[0]) == 0x4d &&
            static_cast<unsigned char>(bytes[1]) == 0x4d) {
            std::uint32_t length = 0;
            for (int k = 5; k >= 2; --k) length = (length << 8) | static_cast<unsigned char>(bytes[k]);
            if (length >= 6 && length <= bytes.size()) return "";
        }
        return "not a 3DS file";
    }
    if (hint == "off") {
        std::size_t end = at;
        while (end < bytes.size() && std::isalnum(static_cast<unsigned char>(bytes[end]))) ++end;
        const std::string word = bytes.substr(at, end - at);
        if (word.size() >= 3 && word.size() <= 8 && word.compare(word.size() - 3, 3, "OFF") == 0) return "";
        return "not an OFF file";
    }
    return "";
}

}  // namespace

bool readsThroughAssimp(const std::string& path) {
    const std::string extension = extensionOf(path);
    static const char* const extensions[] = {"gltf", "glb", "ply", "stl", "fbx", "dae", "3ds", "off"};
    return std::find(std::begin(extensions), std::end(extensions), extension) != std::end(extensions);
}

bool readAssimpBytes(const std::string& bytes, const std::string& name, const std::string& hint, MeshTriangles& out,
                     ObjBudget budget, ObjMaterialRefs& refs, MtlMaterials& materials,
                     std::vector<ModelTexture>& textures, bool otherFiles) {
    out.clear();
    refs = ObjMaterialRefs();
    materials = MtlMaterials();
    textures.clear();
    const auto dropAll = [&] {
        out.clear();
        refs = ObjMaterialRefs();
        materials = MtlMaterials();
        textures.clear();
    };
    // A COLLADA file in UTF-16 is read as its UTF-8 text (assimp does not
    // turn text handed over from memory).
    std::string converted;
    const bool utf16 = hint == "dae" && bytes.size() >= 2 &&
                       (bytes.compare(0, 2, "\xff\xfe") == 0 || bytes.compare(0, 2, "\xfe\xff") == 0);
    if (utf16 && !utf8FromUtf16(bytes, converted)) {
        refuse(name, "not UTF-16 text");
        return false;
    }
    if (utf16) {
        const ObjBudget rest{budget.left - std::min(budget.left, bytes.size()), budget.total};
        return readAssimpBytes(converted, name, hint, out, rest, refs, materials, textures, otherFiles);
    }
    const std::string mismatch = contentFault(bytes, hint);
    if (!mismatch.empty()) {
        refuse(name, mismatch);
        return false;
    }
    if (hint == "ply" || bytes.compare(0, 3, "ply") == 0) {
        const std::string fault = plyHeaderFault(bytes);
        if (!fault.empty()) {
            refuse(name, fault);
            return false;
        }
    }
    if (hint == "dae") {
        const std::string fault = colladaFault(bytes);
        if (!fault.empty()) {
            refuse(name, fault);
            return false;
        }
    }
    if (hint == "3ds" || hint == "fbx") {
        const std::string fault = hint == "3ds" ? threeDsFault(bytes) : fbxFault(bytes);
        if (!fault.empty()) {
            refuse(name, fault);
            return false;
        }
    }
    if (hint == "off") {
        const std::string fault = offFault(bytes);
        if (!fault.empty()) {
            refuse(name, fault);
            return false;
        }
    }
    if (bytes.compare(0, 4, "glTF") == 0) {
        std::string fault = glbFault(bytes);
        std::size_t jsonSize = 0;
        const char* json = fault.empty() ? glbJson(bytes, jsonSize) : nullptr;
        if (json != nullptr) fault = gltfJsonFault(json, jsonSize);
        if (!fault.empty()) {
            refuse(name, fault);
            return false;
        }
    } else if (hint == "gltf" || hint == "glb") {
        const std::string fault = gltfJsonFault(bytes.data(), bytes.size());
        if (!fault.empty()) {
            refuse(name, fault);
            return false;
        }
    }
    try {
        // The readers of other formats, kept out of the importer (which no
        // longer owns them) and deleted after it.
        std::vector<std::unique_ptr<Assimp::BaseImporter>> others;
        Assimp::Importer importer;
        keepOnlyReadersOf(importer, hint, others);
        const std::string directory = directoryOfFile(name);
        const std::size_t othersMost = budget.left - std::min(budget.left, bytes.size());
        auto* files = new ReferredFiles(otherFiles ? &directory : nullptr, othersMost);
        importer.SetIOHandler(files);  // the importer owns it
        // Polygons are split here rather than by assimp's step, which stops
        // the program on some broken faces.
        const unsigned int steps = aiProcess_ValidateDataStructure;
        const aiScene* scene = importer.ReadFileFromMemory(bytes.data(), bytes.size(), steps, hint.c_str());
        if (scene == nullptr && !files->failed().empty()) {
            report::error(report::here(), "Mesh: ", name, ": the file ", files->failed(),
                          " it refers to was not read (", files->reason(), ")");
            return false;
        }
        if (scene == nullptr) {
            // assimp names the bytes it was handed by a made-up file name;
            // the reason names the file.
            std::string reason = importer.GetErrorString();
            const std::string madeUp = std::string(AI_MEMORYIO_MAGIC_FILENAME) + "." + hint;
            for (std::size_t at = reason.find(madeUp); at != std::string::npos; at = reason.find(madeUp, at + name.size()))
                reason.replace(at, madeUp.size(), name);
            refuse(name, reason.empty() ? "not a mesh file that can be read" : reason);
            return false;
        }

        // Counted first, so that a mesh over the budget is refused before it
        // is built.
        const std::vector<Placed> placed = placements(*scene);
        std::size_t positions = 0, normals = 0, texCoords = 0, triangles = 0;
        constexpr std::size_t kMaxCount = std::size_t(MeshTriangles::kNone) - 1;
        for (const Placed& p : placed) {
            positions += p.mesh->mNumVertices;
            if (p.mesh->mNormals != nullptr) normals += p.mesh->mNumVertices;
            if (p.mesh->mTextureCoords[0] != nullptr) texCoords += p.mesh->mNumVertices;
            for (unsigned int f = 0; f < p.mesh->mNumFaces; ++f) triangles += trianglesOf(p.mesh->mFaces[f], *p.mesh);
            if (positions > kMaxCount || triangles > kMaxCount) {
                refuse(name, "more vertices or triangles than a mesh can hold");
                return false;
            }
        }
        if (triangles == 0) {
            refuse(name, "the file has no triangles");
            return false;
        }
        const std::size_t needed = bytes.size() + files->held() + estimatedMeshBytes(positions, normals, texCoords, triangles,
                                                                     normals > 0, texCoords > 0) +
                                   sizeof(std::uint16_t) * triangles;
        if (needed > budget.left) {
            reportMeshOverBudget(name, needed, budget);
            return false;
        }

        // The file's materials, numbered in the order triangles first use them.
        // PLY, STL and OFF files carry no materials of their own (assimp
        // makes up a white one): their triangles take the mesh's.
        const bool ownMaterials = hint != "ply" && hint != "stl" && hint != "off";
        std::size_t pictureRoom = budget.left - std::min(budget.left, needed);
        std::map<unsigned int, std::uint16_t> numberOf;
        materials.byNumber.push_back(nullptr);
        const auto materialNumber = [&](unsigned int index) -> std::uint16_t {
            const auto known = numberOf.find(index);
            if (known != numberOf.end()) return known->second;
            std::uint16_t number = 0;
            const aiMaterial* m = index < scene->mNumMaterials ? scene->mMaterials[index] : nullptr;
            aiString materialName;
            if (m != nullptr) m->Get(AI_MATKEY_NAME, materialName);
            const std::string text = materialName.C_Str();
            if (ownMaterials && m != nullptr && text != AI_DEFAULT_MATERIAL_NAME && text != k3dsDefaultMaterial && refs.materials.size() < kMaxObjMaterials) {
                const std::string shown = text.empty() ? "material " + std::to_string(index) : text;
                auto material = std::make_unique<Material>();
                material->define(shown.c_str(), termsOf(*m));
                refs.materials.push_back({shown, 0});
                materials.byNumber.push_back(material.get());
                materials.owned.push_back(std::move(material));
                materials.bytes += sizeof(Material) + shown.size();
                number = static_cast<std::uint16_t>(refs.materials.size());
                // The base colour (or diffuse) texture; a glTF file's normal
                // texture (its scale kept), as a normal map.
                const bool gltf = hint == "gltf" || hint == "glb";
                for (const ModelTexture::Kind kind : {ModelTexture::Kind::Texture, ModelTexture::Kind::NormalMap}) {
                    if (kind == ModelTexture::Kind::NormalMap && !gltf) break;
                    ModelTexture texture;
                    texture.kind = kind;
                    texture.material = materials.owned.size() - 1;
                    texture.name = kind == ModelTexture::Kind::Texture
                                       ? textureOf(*m, {aiTextureType_BASE_COLOR, aiTextureType_DIFFUSE})
                                       : textureOf(*m, {aiTextureType_NORMALS});
                    if (texture.name.empty()) continue;
                    if (kind == ModelTexture::Kind::NormalMap)
                        texture.scale = numberOr(*m, AI_MATKEY_GLTF_TEXTURE_SCALE(aiTextureType_NORMALS, 0), 1.0);
                    const aiTexture* held = scene->GetEmbeddedTexture(texture.name.c_str());
                    if (held != nullptr) {
                        // The picture's bytes are kept until the textures
                        // are loaded, within the mesh budget.
                        texture.held = true;
                        texture.bytes = pictureBytes(*held, pictureRoom);
                        pictureRoom -= texture.bytes.size();
                    }
                    textures.push_back(std::move(texture));
                }
            }
            numberOf.emplace(index, number);
            return number;
        };

        out.reserve(positions, normals, texCoords, triangles);
        PolygonSplitter splitter;
        std::vector<std::uint32_t> split;
        std::vector<std::uint16_t> numbers;
        numbers.reserve(triangles);
        for (const Placed& p : placed) {
            const aiMesh& mesh = *p.mesh;
            const auto base = static_cast<std::uint32_t>(out.positionCount());
            const auto normalBase = static_cast<std::uint32_t>(out.normalCount());
            const auto texBase = static_cast<std::uint32_t>(out.texCoordCount());
            for (unsigned int v = 0; v < mesh.mNumVertices; ++v) {
                const aiVector3D q = p.transform * mesh.mVertices[v];
                if (!finite(q) || std::abs(q.x) > std::numeric_limits<float>::max() ||
                    std::abs(q.y) > std::numeric_limits<float>::max() ||
                    std::abs(q.z) > std::numeric_limits<float>::max()) {
                    dropAll();
                    refuse(name, "a vertex position is not a finite number");
                    return false;
                }
                out.addPosition(q.x, q.y, q.z);
            }
            if (mesh.mNormals != nullptr) {
                // Normals go by the inverse transpose of the transform's
                // linear part.
                aiMatrix3x3 normalMatrix(p.transform);
                normalMatrix.Inverse().Transpose();
                for (unsigned int v = 0; v < mesh.mNumVertices; ++v) {
                    aiVector3D n = normalMatrix * mesh.mNormals[v];
                    const ai_real length = n.Length();
                    n = finite(n) && length > 0 && std::isfinite(length) ? n / length : aiVector3D();
                    out.addNormal(n.x, n.y, n.z);
                }
            }
            if (mesh.mTextureCoords[0] != nullptr)
                for (unsigned int v = 0; v < mesh.mNumVertices; ++v) {
                    const aiVector3D& t = mesh.mTextureCoords[0][v];
                    out.addTexCoord(std::isfinite(t.x) ? t.x : 0.0f, std::isfinite(t.y) ? t.y : 0.0f);
                }
            const std::uint16_t number = materialNumber(mesh.mMaterialIndex);
            for (unsigned int f = 0; f < mesh.mNumFaces; ++f) {
                const aiFace& face = mesh.mFaces[f];
                if (trianglesOf(face, mesh) == 0) continue;
                // Polygons are split in their own plane, as the OBJ reader
                // splits them (the file's positions, before the transform).
                split.clear();
                if (face.mNumIndices == 3) {
                    split = {0, 1, 2};
                } else {
                    static_assert(sizeof(aiVector3D) == 3 * sizeof(float), "positions are x, y, z floats");
                    splitter.split(reinterpret_cast<const float*>(mesh.mVertices), face.mIndices, face.mNumIndices,
                                   split);
                }
                for (std::size_t k = 0; k + 2 < split.size(); k += 3) {
                    std::array<std::uint32_t, 3> corners{}, normalCorners{}, texCorners{};
                    for (int j = 0; j < 3; ++j) {
                        const std::uint32_t vertex = face.mIndices[split[k + j]];
                        corners[j] = base + vertex;
                        normalCorners[j] = mesh.mNormals != nullptr ? normalBase + vertex : MeshTriangles::kNone;
                        texCorners[j] = mesh.mTextureCoords[0] != nullptr ? texBase + vertex : MeshTriangles::kNone;
                    }
                    out.addTriangle(corners, normalCorners, texCorners);
                    numbers.push_back(number);
                }
            }
        }
        if (std::any_of(numbers.begin(), numbers.end(), [](std::uint16_t n) { return n != 0; }))
            out.setMaterials(std::move(numbers));
        out.finish();
        return true;
    } catch (const std::bad_alloc&) {
        dropAll();
        report::error(report::here(), "Mesh: ", name, ": not enough memory to read the mesh");
        return false;
    } catch (const std::exception& e) {
        dropAll();
        refuse(name, e.what());
        return false;
    }
}

bool readAssimpFile(const std::string& path, MeshTriangles& out, ObjBudget budget, ObjMaterialRefs& refs,
                    MtlMaterials& materials, std::vector<ModelTexture>& textures) {
    out.clear();
    std::string bytes;
    if (!readMeshFileBytes(path, budget, bytes)) return false;
    return readAssimpBytes(bytes, path, extensionOf(path), out, budget, refs, materials, textures);
}

void readModelTextures(const std::string& path, const std::vector<ModelTexture>& textures, ImageCache& images,
                       MtlMaterials& materials) {
    const std::string directory = directoryOfFile(path);
    const std::string identity = fileIdentity(path);
    for (const ModelTexture& texture : textures) {
        if (texture.material >= materials.owned.size()) continue;
        Material& material = *materials.owned[texture.material];
        std::string shown, wanted;
        ImageCache::Result loaded;
        const bool normalMap = texture.kind == ModelTexture::Kind::NormalMap;
        // A normal map's palette gives its colours, as a normal map file's does.
        const Image::PaletteUse palette = normalMap ? Image::PaletteUse::Colours : Image::PaletteUse::RedWithWarning;
        if (texture.held) {
            shown = path + " (picture " + texture.name + ")";
            if (!texture.bytes.empty())
                loaded = images.loadBytes(identity + " " + texture.name, texture.bytes, shown, palette);
        } else {
            shown = findReferencedFile(directory, texture.name, wanted);
            if (shown.empty()) {
                // A path on the machine the model was made on (a drive
                // letter's, /home/...): the file by its name alone beside the model.
                std::string name = texture.name, ignored;
                std::replace(name.begin(), name.end(), '\\', '/');
                if (name.find('/') != std::string::npos)
                    shown = findReferencedFile(directory, name.substr(name.rfind('/') + 1), ignored);
            }
            if (!shown.empty()) loaded = images.load(shown, normalMap ? "normal map" : "texture", palette);
        }
        const ImageCache::Outcome outcome =
            normalMap ? material.setNormalMap(loaded, texture.scale) : material.setTexture(loaded, shown);
        if (outcome == ImageCache::Outcome::Loaded) {
            ++materials.textures;
            continue;
        }
        report::warning(
            report::here(), "Mesh: ", path, ": ", (normalMap ? "normal map " : "texture "),
            (shown.empty() ? wanted : shown), " of material ", material.name(), " ",
            (shown.empty()                                ? "not found"
             : outcome == ImageCache::Outcome::OverBudget ? "does not fit in the budget for textures and bump maps"
                                                          : "could not be read"),
            "; the material is used without it");
    }
}
