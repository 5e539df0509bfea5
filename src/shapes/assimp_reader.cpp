#include "shapes/assimp_reader.h"

#include <assimp/IOStream.hpp>
#include <assimp/IOSystem.hpp>
#include <assimp/Importer.hpp>
#include <assimp/material.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <limits>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "model/material.h"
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

// The file system assimp sees besides the file in memory: none. The first
// file it asks for is kept for the message.
class NoOtherFiles : public Assimp::IOSystem {
public:
    bool Exists(const char* /*file*/) const override { return false; }
    char getOsSeparator() const override { return '/'; }
    Assimp::IOStream* Open(const char* file, const char* /*mode*/) override {
        if (asked_.empty() && file != nullptr) asked_ = file;
        return nullptr;
    }
    void Close(Assimp::IOStream* stream) override { delete stream; }
    const std::string& asked() const { return asked_; }

private:
    std::string asked_;
};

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

// The qv terms of an assimp material (see the header).
Material::Terms termsOf(const aiMaterial& m) {
    Material::Terms t;
    bool base = false;
    const Color3 baseColor = colorOr(m, AI_MATKEY_BASE_COLOR, Color3(), &base);
    t.diffuse = base ? baseColor : colorOr(m, AI_MATKEY_COLOR_DIFFUSE, Color3(0.8, 0.8, 0.8));
    t.ambient = colorOr(m, AI_MATKEY_COLOR_AMBIENT, Color3());
    t.specular = colorOr(m, AI_MATKEY_COLOR_SPECULAR, Color3());
    t.emissive = colorOr(m, AI_MATKEY_COLOR_EMISSIVE, Color3());
    ai_real opacity = 1;
    if (m.Get(AI_MATKEY_OPACITY, opacity) == AI_SUCCESS && std::isfinite(opacity))
        t.ktrans = std::min(1.0, std::max(0.0, 1.0 - static_cast<double>(opacity)));
    return t;
}

void refuse(const std::string& name, std::string reason) {
    while (!reason.empty() && std::isspace(static_cast<unsigned char>(reason.back()))) reason.pop_back();
    for (char& c : reason)
        if (c == '\n' || c == '\r') c = ' ';
    std::cerr << "ERROR: Mesh: " << name << ": not an OBJ file (" << reason << ")" << std::endl;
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

// Why the content does not fit the format its extension names, or empty
// when it does: a glTF file is JSON (an object) or binary glTF, a PLY file
// starts with its header and an STL file is ASCII ("solid") or exactly as
// long as its triangle count says. Only that format's reader then sees it.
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
    return "";
}

}  // namespace

bool readsThroughAssimp(const std::string& path) {
    const std::string extension = extensionOf(path);
    return extension == "gltf" || extension == "glb" || extension == "ply" || extension == "stl";
}

bool readAssimpBytes(const std::string& bytes, const std::string& name, const std::string& hint, MeshTriangles& out,
                     ObjBudget budget, ObjMaterialRefs& refs, MtlMaterials& materials) {
    out.clear();
    refs = ObjMaterialRefs();
    materials = MtlMaterials();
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
    if (bytes.compare(0, 4, "glTF") == 0) {
        const std::string fault = glbFault(bytes);
        if (!fault.empty()) {
            refuse(name, fault);
            return false;
        }
    }
    try {
        Assimp::Importer importer;
        auto* files = new NoOtherFiles;
        importer.SetIOHandler(files);  // the importer owns it
        // Polygons are split here rather than by assimp's step, which stops
        // the program on some broken faces.
        const unsigned int steps = aiProcess_ValidateDataStructure;
        const aiScene* scene = importer.ReadFileFromMemory(bytes.data(), bytes.size(), steps, hint.c_str());
        if (!files->asked().empty()) {
            std::cerr << "ERROR: Mesh: " << name << ": refers to the file " << files->asked()
                      << "; only mesh files that hold all their data are read (buffers as data: URIs, or a .glb)"
                      << std::endl;
            return false;
        }
        if (scene == nullptr) {
            const std::string reason = importer.GetErrorString();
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
        const std::size_t needed = bytes.size() + estimatedMeshBytes(positions, normals, texCoords, triangles,
                                                                     normals > 0, texCoords > 0) +
                                   sizeof(std::uint16_t) * triangles;
        if (needed > budget.left) {
            reportMeshOverBudget(name, needed, budget);
            return false;
        }

        // The file's materials, numbered in the order triangles first use them.
        // PLY and STL files carry no materials of their own (assimp makes up
        // a white one): their triangles take the mesh's.
        const bool ownMaterials = hint == "gltf" || hint == "glb";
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
            if (ownMaterials && m != nullptr && text != AI_DEFAULT_MATERIAL_NAME && refs.materials.size() < kMaxObjMaterials) {
                const std::string shown = text.empty() ? "material " + std::to_string(index) : text;
                auto material = std::make_unique<Material>();
                material->define(shown.c_str(), termsOf(*m));
                refs.materials.push_back({shown, 0});
                materials.byNumber.push_back(material.get());
                materials.owned.push_back(std::move(material));
                materials.bytes += sizeof(Material) + shown.size();
                number = static_cast<std::uint16_t>(refs.materials.size());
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
                    out.clear();
                    refs = ObjMaterialRefs();
                    materials = MtlMaterials();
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
        out.clear();
        refs = ObjMaterialRefs();
        materials = MtlMaterials();
        std::cerr << "ERROR: Mesh: " << name << ": not enough memory to read the mesh" << std::endl;
        return false;
    } catch (const std::exception& e) {
        out.clear();
        refs = ObjMaterialRefs();
        materials = MtlMaterials();
        refuse(name, e.what());
        return false;
    }
}

bool readAssimpFile(const std::string& path, MeshTriangles& out, ObjBudget budget, ObjMaterialRefs& refs,
                    MtlMaterials& materials) {
    out.clear();
    std::string bytes;
    if (!readMeshFileBytes(path, budget, bytes)) return false;
    return readAssimpBytes(bytes, path, extensionOf(path), out, budget, refs, materials);
}
