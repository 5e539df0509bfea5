// Reading Wavefront OBJ text into a mesh's triangles.
//
// Every object and group of the file goes into the one set of triangles, in
// the order of the faces; a face of more than three corners is split in its
// own plane (shapes/polygon_split.h: a fan around its first corner when it
// is convex, else ear clipping). The reader opens no other file: it gives
// each triangle the number of the material its face stands under (usemtl;
// 0 before the first) and lists the names and the material libraries
// (mtllib) with their lines, for the mesh to read them (shapes/mtl_reader.h).
// Lines, points, curves and statements the reader does not know after the
// first are ignored. Vertex
// normals and texture coordinates are kept where every corner of a face has
// one. "#" starts a comment anywhere on a line; a UTF-8 byte-order mark at
// the start is skipped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class MeshTriangles;

// The materials an OBJ file names, each with the line it first stands on.
struct ObjMaterialRefs {
    struct Named {
        std::string name;
        std::size_t line = 0;
    };
    std::vector<Named> libraries;  // mtllib files, in file order
    std::vector<Named> materials;  // usemtl names: material number k is materials[k - 1]
    bool empty() const { return libraries.empty() && materials.empty(); }
    // What the lists hold (about), for the mesh budget.
    std::size_t bytes() const;
};

// The most material names a file's faces may use; faces under later names
// get material 0 (the mesh's own), with one warning.
constexpr std::size_t kMaxObjMaterials = 65535;

// The largest OBJ file read, in bytes. It keeps every count and index of the
// file well inside 32 bits.
constexpr std::size_t kMaxObjBytes = std::size_t(1) << 31;

// The size of the pieces of a file that are parsed at once on all threads.
constexpr std::size_t kObjPieceSize = std::size_t(1) << 20;

// The bytes a mesh may still take (left) of those all meshes of a scene may
// take together (total); a mesh past them is refused before it is stored.
struct ObjBudget {
    std::size_t left = SIZE_MAX;
    std::size_t total = SIZE_MAX;
};

// What a mesh of these counts holds, its hierarchy included (about).
std::size_t estimatedMeshBytes(std::size_t positions, std::size_t normals, std::size_t texCoords,
                               std::size_t triangles, bool normalIndices, bool texIndices);
std::size_t estimatedMeshBytes(const MeshTriangles& mesh);
// What reading such a mesh from textBytes of text holds at its peak (about):
// the text, the mesh and the pieces' copy of its values.
std::size_t readingMeshBytes(std::size_t textBytes, std::size_t positions, std::size_t normals,
                             std::size_t texCoords, std::size_t triangles, bool normalIndices, bool texIndices);

// Reads the OBJ text into out. On any fault of the input the one message
// "ERROR: Mesh: <name>[:<line>]: <what>" is written to standard error, out is
// left empty and false is returned. name is the file name shown in messages.
// Faults, the first in the file reported: UTF-16 or UTF-32 text, a NUL byte
// or a first statement that is no OBJ keyword (not an OBJ file); a
// coordinate that is not a decimal number as a whole word, or whose value is
// not finite in single precision; v and vn with fewer than three numbers, vt
// without one; a face with fewer than three corners, a corner of more than
// three indices, an index that is not a whole number, or one of 0 or past
// the vertices, normals or texture coordinates (positive or negative); and a
// file without faces. The text is parsed in pieces of about pieceSize
// characters (0: kObjPieceSize) on the threads the settings allow for
// rendering; the result and the message are the same for any piece size.
// Once the statements are counted, a mesh is refused with its message when
// what reading it holds at its peak (the text, the mesh and the pieces' copy
// of its values) exceeds budget.left; what the mesh keeps afterwards is
// estimatedMeshBytes. refs (when given) receives the file's material names
// and libraries.
bool readObjText(const std::string& text, const std::string& name, MeshTriangles& out, std::size_t pieceSize = 0,
                 ObjBudget budget = {}, ObjMaterialRefs* refs = nullptr);

// Reads the OBJ file at path (a regular file of at most kMaxObjBytes bytes)
// with readObjText; an unreadable file gets its own message, and so does one
// larger than budget.left, before its text is read.
bool readObjFile(const std::string& path, MeshTriangles& out, ObjBudget budget = {}, ObjMaterialRefs* refs = nullptr);

// Reads the mesh file at path whole into bytes, through SourceFile::open:
// a regular file of at most kMaxObjBytes bytes and at most budget.left.
// Each failure gets its one message and false.
bool readMeshFileBytes(const std::string& path, ObjBudget budget, std::string& bytes);

// The message of a mesh that would take needed bytes, more than budget.left.
void reportMeshOverBudget(const std::string& name, std::size_t needed, const ObjBudget& budget);
