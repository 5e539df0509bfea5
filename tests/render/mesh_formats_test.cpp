// End to end: glTF, PLY and STL files written here are read as meshes and
// rendered by the real program; a file none of the readers takes is one
// refusal line with the reason; the mesh budget holds for them as for OBJ files.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "image/image.h"
#include "model/material.h"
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
// A texel in a non-metal's texture, with the 4 % the surface reflects of
// the light uncoloured (the highlight of a roughness of 1 is even).
const std::array<int, 3> kBlueTexel{10, 10, 255}, kGreenTexel{10, 255, 10};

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

// The unit square's buffer: its corners, its two triangles and, with
// texCoords, the texture coordinates of its corners (the picture's top left
// at the square's top left).
std::string squareBuffer(bool texCoords) {
    std::string buffer;
    for (const float v : {-1.0f, -1.0f, 0.0f, 1.0f, -1.0f, 0.0f, 1.0f, 1.0f, 0.0f, -1.0f, 1.0f, 0.0f}) append(buffer, v);
    for (const std::uint16_t i : {0, 1, 2, 0, 2, 3}) append(buffer, i);
    if (texCoords)
        for (const float t : {0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f}) append(buffer, t);
    return buffer;
}

std::string dataUri(const std::string& type, const std::string& bytes) {
    return "data:" + type + ";base64," + base64(bytes);
}

// A glTF file of the unit square scaled by its node to fill the view, under
// the material given, its buffer at uri (of length bytes; none for the
// buffer of a binary file); with texCoords
// the square has texture coordinates, and images (JSON) is its one image,
// the material's base colour texture.
std::string gltfWith(const std::string& material, const std::string& uri, std::size_t length, bool texCoords,
                     const std::string& image = "", std::size_t pictureLength = 0) {
    const std::string views = R"({"buffer":0,"byteOffset":0,"byteLength":48},{"buffer":0,"byteOffset":48,"byteLength":12})" +
                              std::string(texCoords ? R"(,{"buffer":0,"byteOffset":60,"byteLength":32})" : "") +
                              (pictureLength > 0 ? R"(,{"buffer":0,"byteOffset":92,"byteLength":)" +
                                                       std::to_string(pictureLength) + "}"
                                                 : "");
    return R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],)"
           R"("nodes":[{"children":[1],"scale":[30,1,1]},{"mesh":0,"scale":[1,30,1]}],)"
           R"("meshes":[{"primitives":[{"attributes":{"POSITION":0)" +
           std::string(texCoords ? R"(,"TEXCOORD_0":2)" : "") + R"(},"indices":1,"material":0}]}],)"
           R"("materials":[)" + material + "]," +
           (image.empty() ? "" : R"("images":[)" + image + R"(],"textures":[{"source":0}],)") +
           R"("buffers":[{"byteLength":)" + std::to_string(length) +
           (uri.empty() ? "" : R"(,"uri":")" + uri + "\"") + "}],"
           R"("bufferViews":[)" + views + "],"
           R"("accessors":[{"bufferView":0,"componentType":5126,"count":4,"type":"VEC3","min":[-1,-1,0],"max":[1,1,0]},)"
           R"({"bufferView":1,"componentType":5123,"count":6,"type":"SCALAR"})" +
           std::string(texCoords ? R"(,{"bufferView":2,"componentType":5126,"count":4,"type":"VEC2"})" : "") + "]}";
}

// The square in the base colour given, its buffer a data: URI (or the uri
// given).
std::string gltf(const std::string& baseColor, const std::string& uri = "") {
    return gltfWith(R"({"name":"paint","pbrMetallicRoughness":{"baseColorFactor":[)" + baseColor + "]}}",
                    uri.empty() ? dataUri("application/octet-stream", squareBuffer(false)) : uri, 60, false);
}

// A non-metal whose base colour is the square's one texture.
constexpr const char* kTexturedPaint =
    R"({"name":"textured","pbrMetallicRoughness":{"baseColorTexture":{"index":0},"metallicFactor":0}})";

// A binary glTF file: the JSON and the buffer (padded as chunks are).
std::string glb(std::string json, std::string buffer) {
    while (json.size() % 4 != 0) json += ' ';
    while (buffer.size() % 4 != 0) buffer += '\0';
    std::string out = "glTF";
    append(out, std::uint32_t(2));
    append(out, std::uint32_t(12 + 8 + json.size() + 8 + buffer.size()));
    append(out, std::uint32_t(json.size()));
    out += "JSON";
    out += json;
    append(out, std::uint32_t(buffer.size()));
    out += std::string("BIN\0", 4);
    out += buffer;
    return out;
}

// The bytes of a PNG picture 64 x 2 pixels, blue on its left half and green
// on its right (the view sees the middle tenth of the square, whose texture
// coordinates run from 0 to 1 across it).
std::string blueGreenPng(const TempDir& dir) {
    Image picture(64, 2);
    const double blue[3] = {0, 0, 1}, green[3] = {0, 1, 0};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 64; ++x) picture.setPixel(x, y, x < 32 ? blue : green);
    CaptureStderr quiet;
    EXPECT_EQ(picture.save(dir.file("made.png").c_str()), 0);
    return readFileBytes(dir.file("made.png"));
}

// A COLLADA file of the square, without materials.
constexpr const char* kCollada =
    R"(<?xml version="1.0" encoding="utf-8"?>
<COLLADA xmlns="http://www.collada.org/2005/11/COLLADASchema" version="1.4.1">
<asset><unit meter="1"/><up_axis>Y_UP</up_axis></asset>
<library_geometries><geometry id="g"><mesh>
<source id="p"><float_array id="pa" count="12">-30 -30 0 30 -30 0 30 30 0 -30 30 0</float_array>
<technique_common><accessor source="#pa" count="4" stride="3"><param name="X" type="float"/>
<param name="Y" type="float"/><param name="Z" type="float"/></accessor></technique_common></source>
<vertices id="v"><input semantic="POSITION" source="#p"/></vertices>
<polylist count="1"><input semantic="VERTEX" source="#v" offset="0"/><vcount>4</vcount><p>0 1 2 3</p></polylist>
</mesh></geometry></library_geometries>
<library_visual_scenes><visual_scene id="s"><node id="n"><instance_geometry url="#g"/></node></visual_scene>
</library_visual_scenes>
<scene><instance_visual_scene url="#s"/></scene>
</COLLADA>
)";

// A text FBX file of the square with texture coordinates, in a material
// whose diffuse texture it names by a Windows path in other letter cases.
constexpr const char* kFbx = R"(; FBX 7.4.0 project file
FBXHeaderExtension:  {
  FBXHeaderVersion: 1003
  FBXVersion: 7400
}
Objects:  {
  Geometry: 1, "Geometry::sq", "Mesh" {
    Vertices: *12 {
      a: -30,-30,0,30,-30,0,30,30,0,-30,30,0
    }
    PolygonVertexIndex: *4 {
      a: 0,1,2,-4
    }
    LayerElementUV: 0 {
      Version: 101
      Name: "uv"
      MappingInformationType: "ByPolygonVertex"
      ReferenceInformationType: "Direct"
      UV: *8 {
        a: 0,0,1,0,1,1,0,1
      }
    }
    LayerElementMaterial: 0 {
      Version: 101
      Name: ""
      MappingInformationType: "AllSame"
      ReferenceInformationType: "IndexToDirect"
      Materials: *1 {
        a: 0
      }
    }
    Layer: 0 {
      Version: 100
      LayerElement:  {
        Type: "LayerElementUV"
        TypedIndex: 0
      }
      LayerElement:  {
        Type: "LayerElementMaterial"
        TypedIndex: 0
      }
    }
  }
  Model: 2, "Model::sq", "Mesh" {
  }
  Material: 3, "Material::paint", "" {
    ShadingModel: "phong"
    Properties70:  {
      P: "DiffuseColor", "Color", "", "A",1,0,0
    }
  }
  Texture: 4, "Texture::tex", "" {
    FileName: "C:\work\Maps\Blue-Green.PNG"
    RelativeFilename: "maps\Blue-Green.PNG"
  }
}
Connections:  {
  C: "OO",1,2
  C: "OO",2,0
  C: "OO",3,2
  C: "OP",4,3, "DiffuseColor"
}
)";

// A 3DS chunk: its id, its length (with the six bytes of its head) and its body.
std::string chunk(std::uint16_t id, const std::string& body) {
    std::string out;
    append(out, id);
    append(out, std::uint32_t(6 + body.size()));
    return out + body;
}

std::string square3ds() {
    std::string vertices;
    append(vertices, std::uint16_t(4));
    // In the x-z plane: a 3DS file's z axis is up, turned onto y as it is read.
    for (const float v : {-30.0f, 0.0f, -30.0f, 30.0f, 0.0f, -30.0f, 30.0f, 0.0f, 30.0f, -30.0f, 0.0f, 30.0f})
        append(vertices, v);
    std::string faces;
    append(faces, std::uint16_t(2));
    for (const std::uint16_t i : {0, 1, 2, 0, 0, 2, 3, 0}) append(faces, i);
    const std::string mesh = chunk(0x4100, chunk(0x4110, vertices) + chunk(0x4120, faces));
    return chunk(0x4d4d, chunk(0x3d3d, chunk(0x4000, std::string("square", 7) + mesh)));
}

// The square in the other formats read through assimp, without materials
// of their own: it takes the mesh's.
constexpr const char* kOff = "OFF\n4 1 0\n-30 -30 0\n30 -30 0\n30 30 0\n-30 30 0\n4 0 1 2 3\n";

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
        {"missing_buffer", "ex.gltf", gltf("1,0,0,1", "gone.bin"),
         "the file ./gone.bin it refers to was not read ("},
        // A media type without its "/", which assimp reads past.
        {"image_type", "im.gltf",
         gltfWith(kTexturedPaint, dataUri("application/octet-stream", squareBuffer(true)), 92, true,
                  R"({"bufferView":0,"mimeType":"image\u002bpng"})"),
         "not an OBJ file (glTF image media type \"image+png\" without a \"/\""},
        // COLLADA geometry assimp would read past: a primitive without its
        // vertices, an array shorter than its count, an index past its source.
        {"no_vertex_input", "nov.dae",
         "<?xml version=\"1.0\"?><COLLADA><library_geometries><geometry><mesh><polylist count=\"1\">"
         "<vcount>3</vcount><p>0 1 2</p></polylist></mesh></geometry></library_geometries></COLLADA>",
         "not an OBJ file (COLLADA mesh without vertices of an id and a POSITION input"},
        {"short_array", "arr.dae",
         [] {
             std::string text = kCollada;
             text.replace(text.find("count=\"12\""), 10, "count=\"13\"");
             return text;
         }(),
         "not an OBJ file (COLLADA float_array of count 13 holds 12 values"},
        {"index_past", "idx.dae",
         [] {
             std::string text = kCollada;
             text.replace(text.find("<p>0 1 2 3</p>"), 14, "<p>0 1 2 4</p>");
             return text;
         }(),
         "not an OBJ file (COLLADA polylist index that is not a whole number below its source's count"},
        // FBX and 3DS files assimp would follow without end or take at
        // their word: an object its own parent, a key track of a billion keys.
        {"fbx_cycle", "cyc.fbx",
         [] {
             std::string text = kFbx;
             text.replace(text.find("C: \"OO\",1,2"), 11, "C: \"OO\",2,2");
             return text;
         }(),
         "not an OBJ file (FBX objects connected in a cycle"},
        {"3ds_keys", "key.3ds",
         [] {
             std::string track(10, '\0');
             append(track, std::uint32_t(1000000000));
             return chunk(0x4d4d, chunk(0xb000, chunk(0xb002, chunk(0xb020, track))));
         }(),
         "not an OBJ file (3DS key track of 1000000000 keys is longer than its chunk"},
        // Text the glTF reader declines is not handed to the readers of
        // other formats (the OBJ reader would take this); the reason names
        // the file.
        {"other_format", "ob.gltf", "{\nmtllib a.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n",
         "not an OBJ file (No suitable reader found for the file format of file \"./ob.gltf\""},
        {"not_off", "bad.off", "OF\n3 1 0\n", "not an OBJ file (not an OFF file"},
        // Counts assimp would make room for at their word.
        {"huge_off", "big.off", "OFF\n# made up\n99999999999 1 0\n0 0 0\n",
         "not an OBJ file (OFF vertex count of 99999999999 is larger than the file"},
        {"short_3ds", "bad.3ds", std::string("MM\xff\0\0\0", 6), "not an OBJ file (not a 3DS file"},
        {"not_collada", "bad.dae", "<?xml version=\"1.0\"?><svg/>", "not an OBJ file (not a COLLADA file"},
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
             {"square.ply", kPly}, {"square.stl", binaryStl()}, {"square.glb.gltf", gltf("1,0,0,1")},
             {"square.off", kOff}, {"square.dae", kCollada}, {"square.3ds", square3ds()}, {"square.fbx", kFbx}}) {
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

TEST(MeshFormats, ABaseColourTextureGivesItsTexels) {
    TempDir dir;
    const std::string png = blueGreenPng(dir);
    const std::string buffer = squareBuffer(true);
    const struct {
        const char* label;
        const char* file;
        std::string content;
    } cases[] = {
        {"data_uris", "square.gltf",
         gltfWith(kTexturedPaint, dataUri("application/octet-stream", buffer), 92, true,
                  R"({"uri":")" + dataUri("image/png", png) + R"("})")},
        {"binary_buffer", "square.glb",
         glb(gltfWith(kTexturedPaint, "", 92 + png.size(), true, R"({"bufferView":3,"mimeType":"image/png"})",
                      png.size()),
             buffer + png)},
        {"external_files", "outside.gltf", gltfWith(kTexturedPaint, "square.bin", 92, true, R"({"uri":"maps/blue-green.png"})")},
    };
    std::filesystem::create_directory(dir.file("maps"));
    dir.write("square.bin", buffer);
    dir.write("maps/blue-green.png", png);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        dir.write(c.file, c.content);
        const Rendered run = render(dir, c.file, false);
        ASSERT_EQ(run.result.status, 0) << run.result.stderrText;
        EXPECT_EQ(run.left, kBlueTexel);
        EXPECT_EQ(run.right, kGreenTexel);
        EXPECT_NE(run.result.stderrText.find(std::string("mesh: ./") + c.file +
                                             ": 2 triangles, from (-30, -30, 0) to (30, 30, 0), 1 material, 1 texture\n"),
                  std::string::npos)
            << run.result.stderrText;
        EXPECT_EQ(run.result.stderrText.find("WARNING"), std::string::npos) << run.result.stderrText;
    }

    // The files a .gltf file refers to are among the scene's inputs: none
    // is written over (the buffer under a picture's name here, so that it
    // can be named as the destination).
    dir.write("geometry.bmp", buffer);
    dir.write("named.gltf", gltfWith(kTexturedPaint, "geometry.bmp", 92, true, R"({"uri":"maps/blue-green.png"})"));
    dir.write("s.ray", scene("named.gltf"));
    for (const char* input : {"geometry.bmp", "maps/blue-green.png"}) {
        SCOPED_TRACE(input);
        const RunResult run = runQv({"-I", "-Q", "-s", "s.ray", "-d", input, "-z", "8", "4"}, "", dir.path());
        EXPECT_NE(run.status, 0);
        EXPECT_NE(run.stderrText.find(std::string("is the same file as the ")), std::string::npos) << run.stderrText;
        EXPECT_EQ(readFileBytes(dir.file(input)), std::string(input) == "geometry.bmp" ? buffer : png);
    }
}

TEST(MeshFormats, AMissingTextureIsOneWarningNamingTheFileAndTheMaterial) {
    TempDir dir;
    dir.write("square.bin", squareBuffer(true));
    dir.write("square.gltf", gltfWith(kTexturedPaint, "square.bin", 92, true, R"({"uri":"gone.png"})"));
    const Rendered run = render(dir, "square.gltf");
    ASSERT_EQ(run.result.status, 0) << run.result.stderrText;
    const std::string warning = "WARNING: Mesh: ./square.gltf: texture ./gone.png of material textured not found; the "
                                "material is used without it\n";
    EXPECT_EQ(run.result.stderrText.substr(0, warning.size()), warning);
    EXPECT_EQ(run.result.stderrText.find("WARNING", 1), std::string::npos) << run.result.stderrText;
    // Without its texture the base colour (white) is a non-metal's diffuse colour.
    EXPECT_EQ(run.left, (std::array<int, 3>{255, 255, 255}));
}

TEST(MeshFormats, MetallicRoughnessGivesTheDocumentedMaterial) {
    const struct {
        const char* label;
        std::string pbr, emissive;
        Color3 diffuse, specular, emitted;
        double kshine;  // on the material's scale of 128 per unit
    } cases[] = {
        // glTF's defaults: a rough metal.
        {"defaults", R"("baseColorFactor":[0.8,0.4,0.2,1])", "", Color3(0, 0, 0), Color3(0.8, 0.4, 0.2),
         Color3(0, 0, 0), 0},
        {"rough_non_metal", R"("baseColorFactor":[0.8,0.4,0.2,1],"metallicFactor":0)", "", Color3(0.8, 0.4, 0.2),
         Color3(0.04, 0.04, 0.04), Color3(0, 0, 0), 0},
        {"half_metal", R"("baseColorFactor":[1,1,0,1],"metallicFactor":0.5,"roughnessFactor":0.5)", "",
         Color3(0.5, 0.5, 0), Color3(0.52, 0.52, 0.02), Color3(0, 0, 0), 30},
        {"smooth", R"("metallicFactor":0,"roughnessFactor":0)", "", Color3(1, 1, 1), Color3(0.04, 0.04, 0.04),
         Color3(0, 0, 0), 128},
        {"emissive", R"("metallicFactor":0)", R"(,"emissiveFactor":[0.5,0.25,1])", Color3(1, 1, 1),
         Color3(0.04, 0.04, 0.04), Color3(0.5, 0.25, 1), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        dir.write("m.gltf", gltfWith(R"({"name":"m","pbrMetallicRoughness":{)" + c.pbr + "}" + c.emissive + "}",
                                     dataUri("application/octet-stream", squareBuffer(false)), 60, false));
        MeshFiles files;
        CaptureStderr quiet;
        const auto file = files.load(dir.file("m.gltf"));
        ASSERT_EQ(file->materials().owned.size(), 1u) << quiet.text();
        const Material& m = *file->materials().owned[0];
        expectColorNear(m.diffuse(), c.diffuse, 1e-6);
        expectColorNear(m.specular(), c.specular, 1e-6);
        expectColorNear(m.emissive(), c.emitted, 1e-6);
        EXPECT_NEAR(m.kshine(), c.kshine, 1e-6);
    }
}




// Text as UTF-16, little-endian after its byte-order mark.
std::string utf16(const std::string& text) {
    std::string out = "\xff\xfe";
    for (const char c : text) out += std::string{c, '\0'};
    return out;
}

TEST(MeshFormats, OffColladaAnd3dsFilesRenderTheirTriangles) {
    for (const auto& [file, content] : std::vector<std::pair<std::string, std::string>>{
             {"square.off", kOff}, {"square.dae", kCollada}, {"utf16.dae", utf16(kCollada)}, {"square.3DS", square3ds()}}) {
        SCOPED_TRACE(file);
        TempDir dir;
        dir.write(file, content);
        const Rendered run = render(dir, file, false);
        ASSERT_EQ(run.result.status, 0) << run.result.stderrText;
        EXPECT_EQ(run.result.stderrText.find("WARNING"), std::string::npos) << run.result.stderrText;
        EXPECT_NE(run.result.stderrText.find("mesh: ./" + file + ": 2 triangles"), std::string::npos)
            << run.result.stderrText;
        EXPECT_EQ(run.left, kGrey);
        EXPECT_EQ(run.right, kGrey);
    }
}


TEST(MeshFormats, AnFbxMaterialsTextureIsFoundThroughABackslashPathAndAnotherLetterCase) {
    TempDir dir;
    const std::string png = blueGreenPng(dir);
    std::filesystem::create_directory(dir.file("maps"));
    dir.write("maps/blue-green.png", png);
    dir.write("square.fbx", kFbx);
    const Rendered run = render(dir, "square.fbx", false);
    ASSERT_EQ(run.result.status, 0) << run.result.stderrText;
    EXPECT_EQ(run.left, (std::array<int, 3>{0, 0, 255}));
    EXPECT_EQ(run.right, (std::array<int, 3>{0, 255, 0}));
    EXPECT_NE(run.result.stderrText.find("mesh: ./square.fbx: 2 triangles, from (-30, -30, 0) to (30, 30, 0), 1 "
                                         "material, 1 texture\n"),
              std::string::npos)
        << run.result.stderrText;
    EXPECT_EQ(run.result.stderrText.find("WARNING"), std::string::npos) << run.result.stderrText;
}

TEST(MeshFormats, AGltfNormalTextureTurnsTheShadingNormal) {
    TempDir dir;
    // Every texel leans the normal 45 degrees towards rising u, away from
    // the light that falls along the view.
    Image leaning(2, 2);
    const double texel[3] = {1, 0.5, 1};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) leaning.setPixel(x, y, texel);
    {
        CaptureStderr quiet;
        ASSERT_EQ(leaning.save(dir.file("normals.png").c_str()), 0);
    }
    const std::string png = readFileBytes(dir.file("normals.png"));
    const std::string buffer = dataUri("application/octet-stream", squareBuffer(true));
    const std::string plain = R"({"name":"plain","pbrMetallicRoughness":{"metallicFactor":0}})";
    const std::string mapped =
        R"({"name":"mapped","pbrMetallicRoughness":{"metallicFactor":0},"normalTexture":{"index":0}})";
    const std::string image = R"({"uri":")" + dataUri("image/png", png) + R"("})";
    dir.write("plain.gltf", gltfWith(plain, buffer, 92, true));
    dir.write("mapped.gltf", gltfWith(mapped, buffer, 92, true, image));
    const Rendered flat = render(dir, "plain.gltf");
    const Rendered turned = render(dir, "mapped.gltf", false);
    ASSERT_EQ(turned.result.status, 0) << turned.result.stderrText;
    EXPECT_EQ(turned.result.stderrText.find("WARNING"), std::string::npos) << turned.result.stderrText;
    EXPECT_NE(turned.result.stderrText.find(", 1 material, 1 texture\n"), std::string::npos)
        << turned.result.stderrText;
    EXPECT_EQ(flat.left, (std::array<int, 3>{255, 255, 255}));
    // About cos 45 degrees of the light.
    for (const auto& half : {turned.left, turned.right}) {
        EXPECT_LT(half[0], 215);
        EXPECT_GT(half[0], 165);
    }
}

}  // namespace
