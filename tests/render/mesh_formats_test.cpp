// End to end: glTF, PLY and STL files written here are read as meshes and
// rendered by the real program; a file none of the readers takes is one
// refusal line with the reason; the mesh budget holds for them as for OBJ files.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "image/image.h"
#include "render/render_testing.h"
#include "shapes/mesh_files.h"
#include "support/capture.h"
#include "support/run_qv.h"
#include "support/temp_dir.h"

namespace {

// The camera looks down -z at a square from (-30, -30) to (30, 30) that
// fills the view, a white light along the view and no ambient light: each
// pixel is the surface's diffuse colour, black where nothing is hit.
std::string scene(const std::string& file) {
    return "#version QRBKX417FALL2005\n"
           "#background 0 0 0\n"
           "#ambient 0 0 0\n"
           "#camera 0 0 5  0 0 -1  0 1 0  30\n"
           "#light_dir -- 1 1 1  0 0 -1\n"
           "#material -n grey -- 0 0 0  0.5 0.5 0.5  0 0 0  0 0 0  0 0 1\n"
           "#mesh -m grey -f " + file + " --\n"
           "#rayfile_end\n";
}

const std::array<int, 3> kGrey{128, 128, 128}, kRed{255, 0, 0}, kBlack{0, 0, 0};

constexpr const char* kPly =
    "ply\nformat ascii 1.0\ncomment a square\nelement vertex 4\nproperty float x\nproperty float y\n"
    "property float z\nelement face 1\nproperty list uchar int vertex_indices\nend_header\n"
    "-30 -30 0\n30 -30 0\n30 30 0\n-30 30 0\n4 0 1 2 3\n";

constexpr const char* kAsciiStl =
    "solid square\n"
    "facet normal 0 0 1\nouter loop\nvertex -30 -30 0\nvertex 30 -30 0\nvertex 30 30 0\nendloop\nendfacet\n"
    "facet normal 0 0 1\nouter loop\nvertex -30 -30 0\nvertex 30 30 0\nvertex -30 30 0\nendloop\nendfacet\n"
    "endsolid square\n";

template <typename T>
void append(std::string& out, const T& value) {
    char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    out.append(bytes, sizeof(T));
}

// The same square as a binary STL file (little-endian, as on this machine).
std::string binaryStl() {
    std::string out(80, ' ');
    out.replace(0, 12, "binary model");
    append(out, std::uint32_t(2));
    const float triangles[2][9] = {{-30, -30, 0, 30, -30, 0, 30, 30, 0}, {-30, -30, 0, 30, 30, 0, -30, 30, 0}};
    for (const auto& t : triangles) {
        for (const float n : {0.0f, 0.0f, 1.0f}) append(out, n);
        for (const float v : t) append(out, v);
        append(out, std::uint16_t(0));
    }
    return out;
}

std::string base64(const std::string& bytes) {
    static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        std::uint32_t n = std::uint32_t(static_cast<unsigned char>(bytes[i])) << 16;
        if (i + 1 < bytes.size()) n |= std::uint32_t(static_cast<unsigned char>(bytes[i + 1])) << 8;
        if (i + 2 < bytes.size()) n |= std::uint32_t(static_cast<unsigned char>(bytes[i + 2]));
        out += digits[(n >> 18) & 63];
        out += digits[(n >> 12) & 63];
        out += i + 1 < bytes.size() ? digits[(n >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? digits[n & 63] : '=';
    }
    return out;
}

// A unit square scaled by its node to fill the view, in the base colour
// given, its buffer a data: URI (or the uri given).
std::string gltf(const std::string& baseColor, const std::string& uri = "") {
    std::string buffer;
    for (const float v : {-1.0f, -1.0f, 0.0f, 1.0f, -1.0f, 0.0f, 1.0f, 1.0f, 0.0f, -1.0f, 1.0f, 0.0f}) append(buffer, v);
    for (const std::uint16_t i : {0, 1, 2, 0, 2, 3}) append(buffer, i);
    return R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],)"
           R"("nodes":[{"children":[1],"scale":[30,1,1]},{"mesh":0,"scale":[1,30,1]}],)"
           R"("meshes":[{"primitives":[{"attributes":{"POSITION":0},"indices":1,"material":0}]}],)"
           R"("materials":[{"name":"paint","pbrMetallicRoughness":{"baseColorFactor":[)" + baseColor + R"(]}}],)"
           R"("buffers":[{"byteLength":60,"uri":")" +
           (uri.empty() ? "data:application/octet-stream;base64," + base64(buffer) : uri) + R"("}],)"
           R"("bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":48},{"buffer":0,"byteOffset":48,"byteLength":12}],)"
           R"("accessors":[{"bufferView":0,"componentType":5126,"count":4,"type":"VEC3","min":[-1,-1,0],"max":[1,1,0]},)"
           R"({"bufferView":1,"componentType":5123,"count":6,"type":"SCALAR"}]})";
}

using Rendered = HalvesRun;

Rendered render(const TempDir& dir, const std::string& file, bool quiet = true) {
    return renderHalves(dir, scene(file), quiet);
}

TEST(MeshFormats, EachFormatRendersItsTrianglesInItsColours) {
    const struct {
        const char* file;
        std::string content;
        std::array<int, 3> colour;
    } cases[] = {
        {"square.ply", kPly, kGrey},
        {"square.stl", kAsciiStl, kGrey},
        {"binary.STL", binaryStl(), kGrey},
        {"square.gltf", gltf("1,0,0,1"), kRed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        TempDir dir;
        dir.write(c.file, c.content);
        const Rendered run = render(dir, c.file);
        ASSERT_EQ(run.result.status, 0) << run.result.stderrText;
        EXPECT_EQ(run.result.stderrText, "Writing PNG out.png\n");
        EXPECT_EQ(run.left, c.colour);
        EXPECT_EQ(run.right, c.colour);
    }
}

TEST(MeshFormats, TheSummaryCountsTheFilesMaterials) {
    TempDir dir;
    dir.write("square.gltf", gltf("0,1,0,1"));
    const Rendered run = render(dir, "square.gltf", false);
    EXPECT_NE(run.result.stderrText.find(
                  "mesh: ./square.gltf: 2 triangles, from (-30, -30, 0) to (30, 30, 0), 1 material, 0 textures\n"),
              std::string::npos)
        << run.result.stderrText;
}

TEST(MeshFormats, AFileThatCannotBeReadIsRefusedWithTheReason) {
    const struct {
        const char* label;
        const char* file;
        std::string content;
        std::string head;  // how the line starts, after the file name
    } cases[] = {
        {"corrupt_ply", "bad.ply", "ply\nformat ascii 1.0\nelement vertex 3\nend_header\nnonsense\n", ""},
        {"not_a_mesh", "bad.stl", "hello", "not an OBJ file ("},
        // PLY headers assimp would take at their word, and then work for
        // minutes on, are refused first.
        {"huge_count", "big.ply", "ply\nformat ascii 1.0\nelement vertex 99999999999\nproperty float x\nend_header\n",
         "not an OBJ file (PLY element vertex of 99999999999 entries is larger than the file"},
        {"broken_header", "brk.ply", "ply\nformat ascii 1.0\nelement vertex 1\nproper\xff\xfft float x\nend_header\n0\n",
         "not an OBJ file (PLY header line 4 is not text"},
        {"unknown_statement", "unk.ply", "ply\nformat ascii 1.0\nelement vertex 1\nproperty float x y\nend_header\n",
         "not an OBJ file (PLY header line 4 is not a header statement"},
        {"external_buffer", "ex.gltf", gltf("1,0,0,1", "square.bin"),
         "refers to the file square.bin; only mesh files that hold all their data are read"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        dir.write(c.file, c.content);
        dir.write("square.bin", std::string(60, '\0'));
        const Rendered run = render(dir, c.file);
        // The one refusal, in its place; a scene with errors renders nothing.
        const std::string& text = run.result.stderrText;
        const std::string head = std::string("ERROR: Mesh: ./") + c.file + ": " + c.head;
        ASSERT_EQ(text.substr(0, head.size()), head) << text;
        const std::size_t end = text.find('\n');
        EXPECT_GE(end, head.size() + 1) << text;
        EXPECT_EQ(text.substr(end),
                  "\n  --> s.ray:7:26\nERROR: the scene has errors; nothing was rendered and out.png was not written\n");
        EXPECT_NE(run.result.status, 0);
    }
}

TEST(MeshFormats, TheMeshBudgetHoldsForEveryFormat) {
    for (const auto& [file, content] : std::vector<std::pair<std::string, std::string>>{
             {"square.ply", kPly}, {"square.stl", binaryStl()}, {"square.glb.gltf", gltf("1,0,0,1")}}) {
        SCOPED_TRACE(file);
        TempDir dir;
        dir.write(file, content);
        // Room for the file's bytes, not for its triangles as well.
        MeshFiles tight(content.size() + 16);
        CaptureStderr capture;
        EXPECT_TRUE(tight.load(dir.file(file))->triangles().empty());
        EXPECT_NE(capture.text().find(": the mesh would take about "), std::string::npos) << capture.text();
        EXPECT_EQ(tight.bytesHeld(), 0u);
        MeshFiles roomy;
        EXPECT_EQ(roomy.load(dir.file(file))->triangles().triangleCount(), 2u);
        EXPECT_GT(roomy.bytesHeld(), 0u);
    }
}

}  // namespace
