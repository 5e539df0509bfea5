// Mesh: reading and writing the directive, the ray table of a small mesh
// (smooth and flat normals, texture coordinates, both sides), the earliest
// face winning ties, watertightness at shared edges and vertices, the walk
// against testing every triangle, and one message for every kind of bad OBJ
// file.
#include "shapes/mesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <string>
#include <vector>

#include "shapes/obj_reader.h"
#include "shapes/shape_testing.h"
#include "support/temp_dir.h"

namespace {

// "@" in text stands for the temporary directory.
std::string inDir(const TempDir& dir, std::string text) {
    // The search goes on after the inserted path and not at its start, so an "@" inside the
    // directory's own name is not replaced again and the loop comes to an end.
    for (std::size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at + dir.path().size()))
        text.replace(at, 1, dir.path());
    return text;
}

// A unit square in z = 0 of two triangles with texture coordinates; the
// first face has vertex normals tilted towards +x at two corners, the second
// has none.
constexpr const char* kSquare =
    "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n"
    "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
    "vn 0 0 1\nvn 0.6 0 0.8\n"
    "f 1/1/1 2/2/2 3/3/2\n"
    "f 1/1 3/3 4/4\n";

// GoogleTest builds a new fixture for each test, so files named m.obj or bad.obj in one test are
// not seen by the next. Meshes are locals of the test bodies and are destroyed before material_,
// whose raw pointer they get from link().
class MeshTest : public testing::Test {
protected:
    // The mesh of the directive text ("@" for the temporary directory).
    std::unique_ptr<Linkable<Mesh>> read(const std::string& text, std::string* messages = nullptr,
                                         bool* good = nullptr) {
        return readShape<Mesh>(inDir(dir_, text), messages, good);
    }
    // A linked mesh of the OBJ text, with its hierarchy built as the link
    // step builds it.
    std::unique_ptr<Linkable<Mesh>> linked(const std::string& obj, const std::string& flags = "") {
        // The file has to be there before read(): the mesh loads its OBJ while the directive is
        // being read, not at link() or prepare(). The first test relies on this too, counting
        // triangles right after reading.
        dir_.write("m.obj", obj);
        std::string messages;
        auto mesh = read("-m red " + flags + " -f @/m.obj --", &messages);
        // A reading message fails the test here, where the cause is plain, instead of showing up
        // later as a ray that misses.
        EXPECT_EQ(messages, "");
        mesh->link(material_.get());
        // Rays are traced only after link() and then prepare(). A mesh that is prepared but not
        // linked reports a miss for a ray aimed at it, as AnUnlinkedMeshIsAnEmptyNode checks.
        mesh->prepare();
        return mesh;
    }

    TempDir dir_;
    std::unique_ptr<Material> material_ = plainMaterial();
};

TEST_F(MeshTest, ReadsItsFlagsAndWritesThemBackWithTheAbsolutePath) {
    dir_.write("m.obj", kSquare);
    std::string messages;
    bool good = false;
    // The text runs on into the start of another directive after "--", as it would in a scene, and
    // the read must still succeed without a message.
    auto mesh = read("-m red -n square -t -u 0.5 -f @/m.obj -- #sphere", &messages, &good);
    EXPECT_TRUE(good);
    EXPECT_EQ(messages, "");
    EXPECT_STREQ(mesh->name(), "square");
    EXPECT_STREQ(mesh->materialName(), "red");
    EXPECT_TRUE(mesh->textured());
    EXPECT_TRUE(mesh->bumpMapped());
    EXPECT_EQ(mesh->triangles().triangleCount(), 2u);
    char resolved[4096];
    // The written form holds the path with symbolic links resolved, so the expected text goes
    // through realpath as well; the temporary directory's own path may contain a link.
    ASSERT_NE(realpath(dir_.file("m.obj").c_str(), resolved), nullptr);
    EXPECT_EQ(written(*mesh), std::string("#mesh -m red -n square -t -u 0.5 -f ") + resolved + " --\n");

    // Flags that were not given are left out of the written form, with no defaults spelled out.
    auto plain = read("-m red -f @/m.obj --");
    EXPECT_EQ(written(*plain), std::string("#mesh -m red -f ") + resolved + " --\n");
    EXPECT_FALSE(plain->ownMaterialOnly());

    auto own = read("-m red -M -f @/m.obj --");
    EXPECT_TRUE(own->ownMaterialOnly());
    // The order of the written flags is fixed: -M comes after -f although it was read before it.
    EXPECT_EQ(written(*own), std::string("#mesh -m red -f ") + resolved + " -M --\n");
}

TEST_F(MeshTest, FlagErrorsFailTheDirective) {
    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"-m red --", "ERROR: missing required flag: -f\nERROR: Mesh: flag parsing failed!\n"},
        {"-f @/m.obj --", "ERROR: missing required flag: -m\nERROR: Mesh: flag parsing failed!\n"},
        {"-m red -f @/m.obj -f @/m.obj --", "ERROR: duplicate flag: -f\nERROR: Mesh: flag parsing failed!\n"},
    };
    // With a good file in place, the flags are the only thing that can fail in these rows.
    dir_.write("m.obj", kSquare);
    for (const Case& c : cases) {
        std::string messages;
        bool good = true;
        auto mesh = read(c.text, &messages, &good);
        // A flag error fails the stream, unlike a bad OBJ file, which leaves it good and the mesh
        // empty (EveryBadFileGivesOneMessageAndAnEmptyMesh).
        EXPECT_FALSE(good) << c.text;
        EXPECT_EQ(messages, inDir(dir_, c.message)) << c.text;
    }
}

// One row of the ray table. The distance is in world units whatever the length of direction: the
// oblique row's (0.75, 0.25, -1) has length sqrt(1.625), and that is its t. For a miss the columns
// after t are not looked at.
struct RayCase {
    const char* what;
    Point3 origin;
    Vector3 direction;
    double t;  // negative: a miss
    Vector3 normal;
    TexCoord2 texCoord;
    bool entering;
};

TEST_F(MeshTest, RayTable) {
    // At (0.75, 0.25) the first face's corners weigh 0.25, 0.5 and 0.25, and the last two share
    // the tilted normal. The sum is (0.75 * 0.6, 0, 0.25 + 0.75 * 0.8) = (0.45, 0, 0.85), about
    // 0.962 long, so it has to be normalised again.
    const double tilt = 1 / std::sqrt(0.45 * 0.45 + 0.85 * 0.85);
    const Vector3 smooth(0.45 * tilt, 0, 0.85 * tilt);  // 0.25 of (0, 0, 1) and 0.75 of (0.6, 0, 0.8)
    // The diagonal from (0, 0) to (1, 1) parts the faces: targets with y < x are on the smooth
    // one, those with y > x on the flat one, which falls back to its plane normal. The corner (1,
    // 1) belongs to both at the same distance; the expected normal (0.6, 0, 0.8) shows that the
    // first face wins there.
    const RayCase cases[] = {
        {"smooth face from above", {0.75, 0.25, 2}, {0, 0, -1}, 2, smooth, {0.75, 0.25}, true},
        {"smooth face from below: normal turned to the ray", {0.75, 0.25, -2}, {0, 0, 1}, 2, -smooth, {0.75, 0.25},
         false},
        {"oblique", {0, 0, 1}, {0.75, 0.25, -1}, std::sqrt(1.625), smooth, {0.75, 0.25}, true},
        {"flat face from above", {0.25, 0.75, 2}, {0, 0, -1}, 2, {0, 0, 1}, {0.25, 0.75}, true},
        {"flat face from below", {0.25, 0.75, -2}, {0, 0, 1}, 2, {0, 0, -1}, {0.25, 0.75}, false},
        {"corner", {1, 1, 3}, {0, 0, -1}, 3, {0.6, 0, 0.8}, {1, 1}, true},
        {"outside", {1.5, 0.5, 2}, {0, 0, -1}, -1, {}, {}, false},
        {"parallel in the plane", {-1, 0.5, 0}, {1, 0, 0}, -1, {}, {}, false},
        {"behind the ray", {0.5, 0.25, 2}, {0, 0, 1}, -1, {}, {}, false},
    };
    auto mesh = linked(kSquare);
    for (const RayCase& c : cases) {
        Intersection rec = recordFor(c.origin, c.direction);
        const double t = mesh->intersect(rec);
        // A miss must return exactly -1, not just some negative number.
        if (c.t < 0) {
            EXPECT_EQ(t, -1.0) << c.what;
            continue;
        }
        EXPECT_NEAR(t, c.t, 1e-12) << c.what;
        for (int a = 0; a < 3; ++a) {
            // The expected point is computed from the ray in the record, so the table needs no
            // column for it; this works because the direction there has unit length.
            EXPECT_NEAR(rec.hitPoint[a], rec.ray.pointAt(c.t)[a], 1e-12) << c.what;
            // The file's normals are single precision.
            EXPECT_NEAR(rec.normal[a], c.normal[a], 1e-6) << c.what;
        }
        // The square's texture coordinates are all 0 or 1, which floating point holds exactly, so
        // the tolerance can be much tighter than for normals made of 0.6 and 0.8.
        EXPECT_NEAR(rec.texCoord[0], c.texCoord[0], 1e-12) << c.what;
        EXPECT_NEAR(rec.texCoord[1], c.texCoord[1], 1e-12) << c.what;
        EXPECT_EQ(rec.entering, c.entering) << c.what;
        // The record has to hold the very material given to link(), so the pointers are compared.
        EXPECT_EQ(rec.material, material_.get()) << c.what;
    }
}

TEST_F(MeshTest, ADirectionTooShortToNormaliseHitsNothing) {
    auto mesh = linked(kSquare);
    Intersection rec;
    rec.ray.origin = Point3(0.5, 0.25, 1);
    // 1e-320 is a subnormal double, not zero, but its square underflows to 0, so a length computed
    // from squares is 0 and no unit vector can be made. The ray does point at the square from one
    // unit above, so the miss can only come from the direction's length.
    rec.ray.direction = Vector3(0, 0, -1e-320);  // assigned as it is, not normalised
    EXPECT_EQ(mesh->intersect(rec), -1.0);
}

TEST_F(MeshTest, WithoutTextureCoordinatesTheHitGetsZero) {
    auto mesh = linked("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    Intersection rec = recordFor({0.2, 0.2, 1}, {0, 0, -1});
    // Filled with another value first, so that the (0, 0) below shows that the mesh writes the
    // field even without -t and without any vt in the file. The cylinder, in contrast, leaves the
    // field alone when it is neither textured nor bump mapped.
    rec.texCoord = TexCoord2(0.5, 0.5);
    EXPECT_NEAR(mesh->intersect(rec), 1, 1e-12);
    EXPECT_EQ(rec.texCoord, TexCoord2(0, 0));
}

TEST_F(MeshTest, PolygonsBecomeFansAndObjectsAndGroupsOneMesh) {
    auto mesh = linked(
        "o first\ng a\nv 0 0 0\nv 2 0 0\nv 2 2 0\nv 1 3 0\nv 0 2 0\nf 1 2 3 4 5\n"
        "o second\ng b c\nusemtl shiny\nmtllib nowhere.mtl\nv 5 0 0\nv 6 0 0\nv 6 1 0\nv 5 1 0\nf -4 -3 -2 -1\n",
        "-M");  // -M: the library is not looked for
    // The pentagon gives 5 - 2 = 3 triangles and the quad 2. The quad's negative indices count
    // back from the last vertex, so -4 to -1 are vertices 6 to 9.
    EXPECT_EQ(mesh->triangles().triangleCount(), 5u);
    // Three targets lie in the three different triangles of the pentagon's fan; (5.5, 0.5) is on
    // the diagonal shared by the quad's two triangles.
    for (const Point3& target : {Point3(1, 2.5, 0), Point3(1.9, 0.1, 0), Point3(5.5, 0.5, 0), Point3(0.1, 1.5, 0)}) {
        Intersection rec = recordFor(target + Vector3(0, 0, 1), {0, 0, -1});
        EXPECT_NEAR(mesh->intersect(rec), 1, 1e-12) << target;
    }
}

TEST_F(MeshTest, EqualDistancesGoToTheEarliestFace) {
    // Forty copies of one triangle, told apart by their texture coordinate,
    // and a nearer one last: from above the last face is nearest, from
    // below the first of the copies wins.
    std::string obj = "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\nv 1 0 1\nv 0 1 1\n";
    // The u values count from 0 but vt indices from 1: face k uses vt k, whose u is k - 1. All
    // three corners of a face share it, so u is constant over the face and tells which one was
    // hit: 0 for the first copy, 40 for the last face.
    for (int k = 0; k < 41; ++k) obj += "vt " + std::to_string(k) + " 0\n";
    for (int k = 1; k <= 40; ++k) obj += "f 1/" + std::to_string(k) + " 2/" + std::to_string(k) + " 3/" + std::to_string(k) + "\n";
    obj += "f 4/41 5/41 6/41\n";
    auto mesh = linked(obj);
    // From z = -1 the copies at z = 0 are 1 away and the last face, at z = 1, is 2 away. The
    // copies fill the same space, so nothing but their order in the file can decide between them.
    Intersection below = recordFor({0.2, 0.2, -1}, {0, 0, 1});
    EXPECT_NEAR(mesh->intersect(below), 1, 1e-12);
    EXPECT_EQ(below.texCoord, TexCoord2(0, 0));
    // From z = 2 it is the other way round: the last face is 1 away and the copies 2. Coming first
    // in the file wins ties only, not against a nearer face.
    Intersection above = recordFor({0.2, 0.2, 2}, {0, 0, -1});
    EXPECT_NEAR(mesh->intersect(above), 1, 1e-12);
    EXPECT_EQ(above.texCoord, TexCoord2(40, 0));
}

// An n x n grid of quads over [0, 1]^2 with heights that are multiples of
// 1/128, so every vertex and every edge midpoint is exact in floating point.
// The surface is no steeper than 1/2, so a ray steeper than that crosses it
// at every point it is aimed at instead of touching a fold.
std::string gridObj(int n, std::vector<Point3>& targets) {
    // Seventeen significant digits are enough to get the same double back. std::to_string stops at
    // six decimals and would change a height such as 3/128 = 0.0234375.
    auto exact = [](double x) {
        char text[32];
        std::snprintf(text, sizeof text, "%.17g", x);
        return std::string(text);
    };
    std::string obj;
    // Heights run from 0 to 4/128. Going one step in both i and j adds 10, which is 0 modulo 5, so
    // the two ends of a quad's diagonal are level while the other two corners differ: the first
    // quad has 0, 2, 0, 3 in 128ths. The quads are therefore really folded along that diagonal.
    auto height = [](int i, int j) { return ((i * 7 + j * 3) % 5) / 128.0; };
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i)
            obj += "v " + exact(double(i) / n) + " " + exact(double(j) / n) + " " + exact(height(i, j)) + "\n";
    // Uses the same expressions as the text above, so that a target is the very point written to
    // the file.
    auto vertex = [&](int i, int j) { return Point3(double(i) / n, double(j) / n, height(i, j)); };
    auto middle = [](const Point3& a, const Point3& b) {
        return Point3((a[0] + b[0]) / 2, (a[1] + b[1]) / 2, (a[2] + b[2]) / 2);
    };
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
            // Vertex number of grid point (i, j), counted from 1 in rows of n + 1 points. For n =
            // 16 the first quad is "1 2 19 18", counter-clockwise seen from above.
            const int a = j * (n + 1) + i + 1;
            obj += "f " + std::to_string(a) + " " + std::to_string(a + 1) + " " + std::to_string(a + n + 2) + " " +
                   std::to_string(a + n + 1) + "\n";
            // Shared corners and edges only: interior vertices, the diagonal
            // of every quad, and the edges between quads.
            if (i > 0 && j > 0) targets.push_back(vertex(i, j));
            // A diagonal is always inside the grid and needs no condition. The edges below are
            // taken only for j > 0 or i > 0, which leaves out the rim, where just one face borders
            // the edge and no neighbour could catch the ray. This midpoint lies on the shared edge
            // only if the quad is split from its first corner.
            targets.push_back(middle(vertex(i, j), vertex(i + 1, j + 1)));
            if (j > 0) targets.push_back(middle(vertex(i, j), vertex(i + 1, j)));
            if (i > 0) targets.push_back(middle(vertex(i, j), vertex(i, j + 1)));
        }
    }
    return obj;
}

TEST_F(MeshTest, RaysAtSharedEdgesAndVerticesNeverSlipThrough) {
    std::vector<Point3> targets;
    auto mesh = linked(gridObj(16, targets));
    // Four origins are above the surface and two below it, most of them off to the side, so the
    // edges are met from both sides and at a slant.
    const Point3 origins[] = {{0.5, 0.5, 3}, {0.31, 0.77, 2.1}, {-2, 0.4, 1.9}, {3, 3, 3.5},
                              {0.5, 0.5, -3}, {0.13, -1.9, -1.7}};
    // Misses are counted and reported once at the end, so that a broken edge test gives one number
    // instead of thousands of failures.
    int rays = 0;
    int misses = 0;
    for (const Point3& target : targets) {
        for (const Point3& origin : origins) {
            Intersection rec = recordFor(origin, Vector3(origin, target));
            ++rays;
            if (mesh->intersect(rec) < 0) ++misses;
        }
        // Straight down, along an axis.
        Intersection rec = recordFor(target + Vector3(0, 0, 2), {0, 0, -1});
        ++rays;
        if (mesh->intersect(rec) < 0) ++misses;
    }
    // Guards against a grid that yields few or no targets, with which zero misses would mean
    // nothing. For n = 16 there are 225 vertices, 256 diagonals and 2 * 240 edges, 961 targets
    // with 7 rays each: 6727 rays.
    EXPECT_GT(rays, 5000);
    EXPECT_EQ(misses, 0) << "of " << rays << " rays";
}

TEST_F(MeshTest, TheWalkFindsWhatTestingEveryTriangleFinds) {
    std::vector<Point3> targets;
    auto mesh = linked(gridObj(24, targets));
    const MeshTriangles& triangles = mesh->triangles();
    // A small generator with a fixed start value, so each run traces the same rays and a failing
    // "ray k" can be found again. The unsigned product wraps modulo 2^32, which is well defined.
    std::uint32_t state = 12345;
    auto next = [&]() {
        state = state * 1664525u + 1013904223u;
        // Keeps the upper 24 bits and divides by 2^24, giving values in [0, 1). The low bits of
        // such a generator repeat after short periods and are dropped.
        return (state >> 8) / double(1 << 24);
    };
    for (int k = 0; k < 3000; ++k) {
        // Origins spread over [-1.5, 2.5) in x and y and [-1, 2) in z, so rays start above, below
        // and beside the grid. Targets lie over the unit square at up to 0.5, while the surface
        // stays below 1/32, so not every ray has to hit.
        const Point3 origin(4 * next() - 1.5, 4 * next() - 1.5, 3 * next() - 1);
        const Point3 target(next(), next(), 0.5 * next());
        Intersection rec = recordFor(origin, Vector3(origin, target));
        const double t = mesh->intersect(rec);
        // The triangles are tested with the same ray that the walk used, taken from its record;
        // otherwise the exact comparison below could not hold.
        const MeshTriangles::RayFrame frame(rec.ray);
        double best = -1;
        for (std::size_t i = 0; i < triangles.triangleCount(); ++i) {
            const double ti = triangles.intersect(i, frame).t;
            // Starting from -1, the value of a miss, lets hits and misses share one comparison.
            // The test of ti comes first, so a missed triangle cannot pass for the nearest.
            if (ti >= 0 && (best < 0 || ti < best)) best = ti;
        }
        // Compared without a tolerance: the walk has to return one of the very distances that the
        // triangle test yields, and the smallest. A difference means that it skipped a triangle or
        // stopped too early.
        EXPECT_EQ(t, best) << "ray " << k;
    }
}

TEST_F(MeshTest, BoundsHoldEveryTriangle) {
    auto mesh = linked(kSquare);
    std::array<double, 3> lo{};
    std::array<double, 3> hi{};
    ASSERT_TRUE(mesh->bounds(lo, hi));
    // The box fits tightly, without any margin: the flat square gets a z range from 0 to 0.
    EXPECT_EQ(lo, (std::array<double, 3>{0, 0, 0}));
    EXPECT_EQ(hi, (std::array<double, 3>{1, 1, 0}));
}

// One unreadable file and everything that reading it prints. obj is a std::string because some
// rows contain NUL bytes; those are built with an explicit length, as a plain literal would end at
// the first NUL.
struct BadCase {
    const char* what;
    std::string obj;      // written as bad.obj
    bool exists;          // false: no file at all
    const char* message;  // "@" for the temporary directory
};

std::vector<BadCase> badCases() {
    // A positive index is checked against all vertices of the file, a negative one only against
    // those before the face. So "f 1 2 5" is reported as out of 4 although the fourth vertex comes
    // later and is itself bad; the earlier line still wins. Coordinates must fit single precision:
    // 1e39 is refused as not finite, although a double could hold it. Quoted indices and words are
    // cut after 32 characters, with "..." only if something was cut.
    return {
        {"missing file", "", false, "ERROR: Mesh: couldn't open mesh file @/bad.obj\n"},
        {"not OBJ: a ray file", "#version QRBKX417FALL2002\n#sphere -m red --\n  0 0 0 1\n", true,
         "ERROR: Mesh: @/bad.obj:3: not an OBJ file (unknown statement \"0\")\n"},
        {"not OBJ: words", "\n\nhello world\nv 0 0 0\n", true,
         "ERROR: Mesh: @/bad.obj:3: not an OBJ file (unknown statement \"hello\")\n"},
        {"not OBJ: binary", std::string("v 0 0 0\n\x89PNG\r\n\x1a\n\0\0", 18), true,
         "ERROR: Mesh: @/bad.obj:4: not an OBJ file (binary data)\n"},
        {"vertex index past the end", "v 0 0 0\nv 1 0 0\nv 0 1 0\n\nf 1 2 3\nf 1 2 4\nf 1 2 3\n", true,
         "ERROR: Mesh: @/bad.obj:6: vertex index 4 out of range (3 in the file)\n"},
        {"negative vertex index past the start", "v 0 0 0\nv 1 0 0\nf -1 -2 -3\nv 0 1 0\n", true,
         "ERROR: Mesh: @/bad.obj:3: vertex index -3 out of range (2 defined before the face)\n"},
        {"vertex index 0", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 0 1 2\n", true,
         "ERROR: Mesh: @/bad.obj:4: vertex index 0 out of range (indices count from 1)\n"},
        {"normal index past the end", "v 0 0 0\nv 1 0 0\nv 0 1 0\nvn 0 0 1\nf 1//1 2//1 3//2\n", true,
         "ERROR: Mesh: @/bad.obj:5: normal index 2 out of range (1 in the file)\n"},
        {"negative texture index", "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nf 1/-2 2/1 3/1\n", true,
         "ERROR: Mesh: @/bad.obj:5: texture coordinate index -2 out of range (1 defined before the face)\n"},
        {"NaN coordinate", "v 0 0 0\r\nv 1 nan 0\r\nv 0 1 0\r\nf 1 2 3\r\n", true,
         "ERROR: Mesh: @/bad.obj:2: coordinate is not a number\n"},
        {"infinite coordinate", "v 0 0 0\nv 1 0 0\nv 0 1e39 0\nf 1 2 3\n", true,
         "ERROR: Mesh: @/bad.obj:3: coordinate is not a finite number\n"},
        {"infinite normal", "v 0 0 0\nv 1 0 0\nv 0 1 0\nvn 0 0 inf\nf 1//1 2//1 3//1\n", true,
         "ERROR: Mesh: @/bad.obj:4: coordinate is not a number\n"},
        {"face of two corners", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\rf 1 2\n", true,
         "ERROR: Mesh: @/bad.obj:5: face with 2 corners (at least 3 needed)\n"},
        {"face of one corner", "v 0 0 0\nf 1\n", true, "ERROR: Mesh: @/bad.obj:2: face with 1 corner (at least 3 needed)\n"},
        {"no faces", "# just points\nv 0 0 0\nv 1 0 0\nv 0 1 0\nl 1 2\n", true, "ERROR: Mesh: @/bad.obj: no faces\n"},
        {"empty file", "", true, "ERROR: Mesh: @/bad.obj: no faces\n"},
        {"face without corners", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf\nf 1 2 3\n", true,
         "ERROR: Mesh: @/bad.obj:4: face with 0 corners (at least 3 needed)\n"},
        {"face of a comment", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\nf  # none\n", true,
         "ERROR: Mesh: @/bad.obj:5: face with 0 corners (at least 3 needed)\n"},
        {"number with a unit", "v 0 0 0\nv 1 0 0\nv 0 2.5cm 0\nf 1 2 3\n", true,
         "ERROR: Mesh: @/bad.obj:3: coordinate is not a number\n"},
        {"sign after the digits", "v 0 0 0\nv 1 0 0\nv 0 1 3.1+e2\nf 1 2 3\n", true,
         "ERROR: Mesh: @/bad.obj:3: coordinate is not a number\n"},
        {"texture coordinate with text", "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0.5x 0\nf 1 2 3\n", true,
         "ERROR: Mesh: @/bad.obj:4: coordinate is not a number\n"},
        {"huge exponent", "v 0 0 0\nv 1e99999999999999999999 0 0\nv 0 1 0\nf 1 2 3\n", true,
         "ERROR: Mesh: @/bad.obj:2: coordinate is not a finite number\n"},
        {"huge exponent of a normal", "v 0 0 0\nv 1 0 0\nv 0 1 0\nvn 0 0 -4e4000\nf 1//1 2//1 3//1\n", true,
         "ERROR: Mesh: @/bad.obj:4: coordinate is not a finite number\n"},
        {"vertex of two coordinates", "v 0 0 0\nv 1 0\nv 0 1 0\nf 1 2 3\n", true,
         "ERROR: Mesh: @/bad.obj:2: v with 2 coordinates (at least 3 needed)\n"},
        {"first bad index in file order", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 9\nf 1 2 10\n", true,
         "ERROR: Mesh: @/bad.obj:4: vertex index 9 out of range (3 in the file)\n"},
        {"bad index before a bad number", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 5\nv 0 x 0\n", true,
         "ERROR: Mesh: @/bad.obj:4: vertex index 5 out of range (4 in the file)\n"},
        {"index past 32 bits", "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\nf 1 2 4294967300\n", true,
         "ERROR: Mesh: @/bad.obj:5: vertex index 4294967300 out of range (4 in the file)\n"},
        {"index past 64 bits", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 99999999999999999999\n", true,
         "ERROR: Mesh: @/bad.obj:4: vertex index 99999999999999999999 out of range (3 in the file)\n"},
        {"index past the int range", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 2147483648\n", true,
         "ERROR: Mesh: @/bad.obj:4: vertex index 2147483648 out of range (3 in the file)\n"},
        {"index of 40 digits, cut to 32", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 9999999999999999999999999999999999999999\n", true,
         "ERROR: Mesh: @/bad.obj:4: vertex index 99999999999999999999999999999999... out of range (3 in the file)\n"},
        {"index of 32 digits, whole", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 99999999999999999999999999999999\n", true,
         "ERROR: Mesh: @/bad.obj:4: vertex index 99999999999999999999999999999999 out of range (3 in the file)\n"},
        {"negative index past 64 bits", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 -99999999999999999999\n", true,
         "ERROR: Mesh: @/bad.obj:4: vertex index -99999999999999999999 out of range (3 defined before the face)\n"},
        {"fractional index", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1.9 2.9 3.9\n", true,
         "ERROR: Mesh: @/bad.obj:4: vertex index \"1.9\" is not a whole number\n"},
        {"fractional texture index", "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nf 1/1 2/1e0 3/1\n", true,
         "ERROR: Mesh: @/bad.obj:5: texture coordinate index \"1e0\" is not a whole number\n"},
        {"texture index 0", "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nf 1/0 2/0 3/0\n", true,
         "ERROR: Mesh: @/bad.obj:5: texture coordinate index 0 out of range (indices count from 1)\n"},
        {"corner without a vertex", "v 0 0 0\nv 1 0 0\nv 0 1 0\nvn 0 0 1\nf 1//1 //1 3//1\n", true,
         "ERROR: Mesh: @/bad.obj:5: vertex index \"\" is not a whole number\n"},
        {"corner of four indices", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3/1/1/1\n", true,
         "ERROR: Mesh: @/bad.obj:4: face corner \"3/1/1/1\" has more than three indices\n"},
        {"UTF-16 with a byte-order mark", std::string("\xff\xfev\0 \0""0\0\n\0", 10), true,
         "ERROR: Mesh: @/bad.obj: not an OBJ file (UTF-16 text; OBJ files are read as UTF-8)\n"},
        {"UTF-16 without one", std::string("\0v\0 \0""0\0\n", 8), true,
         "ERROR: Mesh: @/bad.obj: not an OBJ file (UTF-16 text; OBJ files are read as UTF-8)\n"},
        {"UTF-32", std::string("v\0\0\0 \0\0\0", 8), true,
         "ERROR: Mesh: @/bad.obj: not an OBJ file (UTF-32 text; OBJ files are read as UTF-8)\n"},
        {"not OBJ: a long first word", "root:x:0:0:root:/root:/bin/bash:and:more\nv 0 0 0\n", true,
         "ERROR: Mesh: @/bad.obj:1: not an OBJ file (unknown statement \"root:x:0:0:root:/root:/bin/bash:...\")\n"},
    };
}

TEST_F(MeshTest, EveryBadFileGivesOneMessageAndAnEmptyMesh) {
    const std::vector<BadCase> cases = badCases();
    const auto material = plainMaterial();
    for (const BadCase& c : cases) {
        if (c.exists) {
            dir_.write("bad.obj", c.obj);
        } else {
            // The directory is shared by all rows, so a bad.obj left by an earlier row has to go.
            // The result is ignored because there may be none.
            std::remove(dir_.file("bad.obj").c_str());
        }
        std::string messages;
        bool good = false;
        auto mesh = read("-m red -f @/bad.obj -- #sphere", &messages, &good);
        // The directive itself was well formed, so the stream stays good and the scene can be read
        // on; only the message and the empty mesh tell of the bad file.
        EXPECT_TRUE(good) << c.what;
        EXPECT_EQ(messages, inDir(dir_, c.message)) << c.what;
        EXPECT_TRUE(mesh->triangles().empty()) << c.what;
        // An empty mesh still has to go through link() and prepare() like any other. With the
        // material set, the miss below comes from the lack of triangles and not of a material.
        mesh->link(material.get());
        mesh->prepare();
        Intersection rec = recordFor({0.2, 0.2, 1}, {0, 0, -1});
        EXPECT_EQ(mesh->intersect(rec), -1.0) << c.what;
        std::array<double, 3> lo{};
        std::array<double, 3> hi{};
        // With no triangles there is no box to report, so bounds() returns false;
        // BoundsHoldEveryTriangle has the other result.
        EXPECT_FALSE(mesh->bounds(lo, hi)) << c.what;
    }
}

TEST_F(MeshTest, PiecesOfAnySizeReadAsTheWholeFile) {
    std::vector<Point3> targets;
    // The last text mixes \r\n, \r and \n, has a line of blanks and a comment, and ends without a
    // line break. Its "f 4 -4 -3 1" stands after four vertices, so -4 is vertex 1 and -3 is vertex
    // 2; a reader that loses count between pieces would pick others.
    std::vector<std::string> texts = {kSquare, gridObj(5, targets),
                                      "v 0 0 0\r\nv 1 0 0\rv 0 1 0\nvt 0 0\nvn 0 0 1\nf -3/1/1 -2/1/1 -1/1/1\n"
                                      "v 5 5 5\nf 4 -4 -3 1\n  \n# comment\nf 1 2 3"};
    // The bad texts join in so that errors, too, are found on the same line wherever the text is
    // cut. The row without a file has no text to offer.
    for (const BadCase& c : badCases())
        if (c.exists) texts.push_back(c.obj);
    for (const std::string& text : texts) {
        MeshTriangles whole;
        std::string wholeMessages;
        bool wholeRead = false;
        {
            // The inner block ends this capture before the loop starts its own, so the two are not
            // nested.
            CaptureStderr capture;
            wholeRead = readObjText(text, "m.obj", whole);
            wholeMessages = capture.text();
        }
        // Pieces of one byte cut through every number, every \r\n and the byte-order marks; the
        // larger sizes move the cuts to other places in the text.
        for (std::size_t size = 1; size <= 24; ++size) {
            MeshTriangles pieces;
            CaptureStderr capture;
            const bool read = readObjText(text, "m.obj", pieces, size);
            const std::string messages = capture.text();
            EXPECT_EQ(read, wholeRead) << text << " in pieces of " << size;
            EXPECT_EQ(messages, wholeMessages) << text << " in pieces of " << size;
            // Checked after failed reads as well: what is left in the mesh must not depend on the
            // size of the pieces either.
            EXPECT_TRUE(pieces.sameTriangles(whole)) << text << " in pieces of " << size;
        }
    }
}

TEST_F(MeshTest, FacesTakeTheMaterialTheyStandUnderInPiecesOfAnySize) {
    const std::string text =
        "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\nf 1 2 3\nusemtl red\nf 1 2 3 4\nmtllib a.mtl b.mtl\n"
        "usemtl green\nusemtl  red \nf 2 3 4\nusemtl blue # a comment\nf 1 2 4\nusemtl\nf 1 3 4\n";
    // Numbers are given by first appearance, from 1, and 0 means no material. The quad's two
    // triangles both take red's 1. Green gets 2 though no face uses it, since red is chosen again
    // before the next face; that is why blue is 3. The bare "usemtl" goes back to 0.
    const std::vector<std::uint16_t> expected = {0, 1, 1, 1, 3, 0};
    for (std::size_t size = 0; size <= 24; ++size) {
        SCOPED_TRACE(size);
        MeshTriangles mesh;
        ObjMaterialRefs refs;
        ASSERT_TRUE(readObjText(text, "m.obj", mesh, size, {}, &refs));
        ASSERT_EQ(mesh.triangleCount(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(mesh.materialOf(i), expected[i]) << i;
        ASSERT_EQ(refs.materials.size(), 3u);
        const std::pair<const char*, std::size_t> materials[] = {{"red", 6}, {"green", 9}, {"blue", 12}};
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(refs.materials[i].name, materials[i].first);
            EXPECT_EQ(refs.materials[i].line, materials[i].second);
        }
        // One mtllib statement may name several libraries; they are listed separately, in order
        // and with the same line. Neither file exists here, so reading the text only records the
        // names.
        ASSERT_EQ(refs.libraries.size(), 2u);
        EXPECT_EQ(refs.libraries[0].name, "a.mtl");
        EXPECT_EQ(refs.libraries[1].name, "b.mtl");
        EXPECT_EQ(refs.libraries[1].line, 8u);
    }
    // A file without usemtl keeps no material numbers.
    MeshTriangles plain;
    // A mtllib alone is not enough: material numbers are kept only once a usemtl asks for them.
    ASSERT_TRUE(readObjText("mtllib a.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", "m.obj", plain));
    EXPECT_FALSE(plain.hasMaterials());
}

TEST_F(MeshTest, ADirectoryOrATooLongPathIsRefused) {
    std::string messages;
    bool good = false;
    auto directory = read("-m red -f @ --", &messages, &good);
    // As with bad file contents, a path that cannot be read leaves the stream good and the mesh
    // empty.
    EXPECT_TRUE(good);
    EXPECT_EQ(messages, inDir(dir_, "ERROR: Mesh: @ is not a regular file\n"));
    EXPECT_TRUE(directory->triangles().empty());

    // The joined path does not fit, although -f itself does.
    const std::string name(1000, 'a');
    auto mesh = std::make_unique<Linkable<Mesh>>();
    // Built with a directory, which is put before the relative path of -f. The joined path has 100
    // + 1 + 1000 = 1101 characters and exceeds the limit of 1023, which the 1000 of the name alone
    // would not.
    Mesh far(std::string(100, 'd').c_str());
    std::istringstream in("-m red -f " + name + " --");
    CaptureStderr capture;
    in >> far;
    EXPECT_FALSE(in.fail());
    EXPECT_EQ(capture.text(), "ERROR: Mesh: path of mesh file longer than 1023 characters: " + std::string(100, 'd') +
                                  "/" + name + "\n");
    EXPECT_TRUE(far.triangles().empty());
}

TEST_F(MeshTest, AnUnlinkedMeshIsAnEmptyNode) {
    dir_.write("m.obj", kSquare);
    auto mesh = read("-m red -f @/m.obj --");
    // prepare() must cope with a mesh that has triangles but no material. The ray below would hit
    // the square at distance 1 if the mesh were linked, so the miss is due to the missing
    // material.
    mesh->prepare();
    Intersection rec = recordFor({0.5, 0.25, 1}, {0, 0, -1});
    EXPECT_EQ(mesh->intersect(rec), -1.0);
}

}  // namespace

namespace {

// OBJ text of a polygon in the plane z = 0 (or y = 0 with xz), one face.
std::string polygonObj(const std::vector<std::array<double, 2>>& corners, bool xz = false, bool reversed = false) {
    // std::to_string writes six decimals. That is what closes a ring's cut exactly: the computed
    // sine of 2 pi is not quite 0 but is written as zero, so the repeated corner has the same
    // coordinates as the first.
    std::string text;
    for (const auto& c : corners)
        text += xz ? "v " + std::to_string(c[0]) + " 0 " + std::to_string(c[1]) + "\n"
                   : "v " + std::to_string(c[0]) + " " + std::to_string(c[1]) + " 0\n";
    text += "f";
    const int n = static_cast<int>(corners.size());
    // Reversing changes the order in the face line only, from n down to 1. It turns the winding
    // round and also makes the last vertex the polygon's first corner.
    for (int k = 0; k < n; ++k) text += " " + std::to_string(reversed ? n - k : k + 1);
    return text + "\n";
}

// A ring as one polygon: the outer circle counter-clockwise, a cut to the
// inner circle, the inner circle clockwise and back along the cut.
std::vector<std::array<double, 2>> ringCorners(int steps) {
    std::vector<std::array<double, 2>> corners;
    // The bound is inclusive, so each circle repeats its starting point on the +x axis, and the
    // cut runs there between (2, 0) and (1, 0). That makes 2 * (steps + 1) corners: 66 for 32
    // steps.
    for (int k = 0; k <= steps; ++k) {
        const double a = 2 * M_PI * k / steps;
        corners.push_back({2 * std::cos(a), 2 * std::sin(a)});
    }
    for (int k = steps; k >= 0; --k) {
        const double a = 2 * M_PI * k / steps;
        corners.push_back({std::cos(a), std::sin(a)});
    }
    return corners;
}

}  // namespace

TEST_F(MeshTest, ConcavePolygonsAreSplitByTheirShape) {
    const std::vector<std::array<double, 2>> ell = {{0, 0}, {3, 0}, {3, 1}, {1, 1}, {1, 3}, {0, 3}};
    const std::vector<std::array<double, 2>> arrow = {{0, 0}, {2, 1}, {4, 0}, {2, 4}};  // reflex at the second corner
    struct Case {
        const char* what;
        std::vector<std::array<double, 2>> corners;
        bool xz, reversed;
        std::vector<std::array<double, 2>> inside, outside;
    };
    // The outside points are chosen where a plain fan goes wrong. The reversed L starts at (0, 3),
    // and a fan from there has the triangle (0, 3), (1, 1), (3, 1), which covers (1.5, 1.5). The
    // arrow's fan from (0, 0) has (0, 0), (4, 0), (2, 4), which fills the notch at (2, 0.5).
    const std::vector<Case> cases = {
        {"an L", ell, false, false, {{0.5, 2.5}, {2.5, 0.5}, {0.5, 0.5}}, {{2, 2}, {1.5, 1.5}, {2.9, 2.9}}},
        {"an L turning the other way in xz", ell, true, true, {{0.5, 2.5}, {2.5, 0.5}}, {{2, 2}, {1.5, 1.5}}},
        {"an arrow head", arrow, false, false, {{2, 2}, {1, 0.8}, {3, 0.8}}, {{2, 0.5}, {2, 0.9}}},
        {"a ring", ringCorners(32), false, false, {{1.5, 0}, {0, -1.5}, {-1.4, 0.2}, {0.1, 1.6}},
         {{0, 0}, {0.5, 0.5}, {-0.6, 0}}},
    };
    for (const Case& c : cases) {
        auto mesh = linked(polygonObj(c.corners, c.xz, c.reversed));
        // Splitting a polygon of n corners without adding vertices gives n - 2 triangles: 4 for
        // the L, 2 for the arrow and 64 for the ring.
        EXPECT_EQ(mesh->triangles().triangleCount(), c.corners.size() - 2) << c.what;
        // Every triangle keeps the polygon's winding.
        const Vector3 facing = c.xz ? Vector3(0, c.reversed ? 1 : -1, 0) : Vector3(0, 0, c.reversed ? -1 : 1);
        // Corners that run counter-clockwise in x and z face -y, because x cross z is -y; this is
        // why the expected sign for xz is the opposite of the one for xy.
        for (std::size_t i = 0; i < mesh->triangles().triangleCount(); ++i) {
            const Vector3 n = mesh->triangles().planeNormal(i);
            // A triangle without area has no direction, so a zero normal is let through; the
            // ring's doubled corners along the cut can lead to such triangles.
            EXPECT_TRUE(n.dot(facing) > 0.999 || n.length() == 0) << c.what << " triangle " << i;
        }
        // Starts one unit off the plane and looks straight at it, so a hit is at distance 1 and a
        // miss gives -1.
        const auto hits = [&](const std::array<double, 2>& p) {
            const Point3 target = c.xz ? Point3(p[0], 0, p[1]) : Point3(p[0], p[1], 0);
            const Vector3 down = c.xz ? Vector3(0, -1, 0) : Vector3(0, 0, -1);
            Intersection rec = recordFor(target - down, down);
            return mesh->intersect(rec) > 0;
        };
        for (const auto& p : c.inside) EXPECT_TRUE(hits(p)) << c.what << " at " << p[0] << " " << p[1];
        for (const auto& p : c.outside) EXPECT_FALSE(hits(p)) << c.what << " at " << p[0] << " " << p[1];
    }
}

TEST_F(MeshTest, ConvexPolygonsStayFansAroundTheirFirstCorner) {
    // A pentagon, a square with a straight corner and a slightly bent quad.
    for (const std::string& obj :
         {std::string("v 0 0 0\nv 2 0 0\nv 2 2 0\nv 1 3 0\nv 0 2 0\nf 1 2 3 4 5\n"),
          std::string("v 0 0 0\nv 1 0 0\nv 2 0 0\nv 2 2 0\nv 0 2 0\nf 1 2 3 4 5\n"),
          std::string("v 0 0 0\nv 1 0 0.1\nv 1 1 0\nv 0 1 0.1\nf 1 2 3 4\n")}) {
        MeshTriangles read;
        ASSERT_TRUE(readObjText(obj, "m.obj", read));
        // Counting the letter v works only because these texts have no vt, vn or other words with
        // a v. Each text has a single face that uses all its vertices.
        const std::size_t count = std::count(obj.begin(), obj.end(), 'v');
        // The straight corner at (1, 0) makes the first triangle of the second text flat, yet it
        // is kept and counted. Below, corners are told apart by their place in the shared vertex
        // array, three numbers to a vertex: triangle 1 has offsets 0, 6 and 9, which are vertices
        // 1, 3 and 4.
        ASSERT_EQ(read.triangleCount(), count - 2) << obj;
        // Triangle i, in the file's order, is (1, i + 2, i + 3).
        for (std::size_t i = 0; i < read.triangleCount(); ++i)
            for (int j = 0; j < 3; ++j)
                EXPECT_EQ(read.position(i, j) - read.position(0, 0), static_cast<std::ptrdiff_t>(3 * (j == 0 ? 0 : i + j)))
                    << obj << " triangle " << i;
    }
}

TEST_F(MeshTest, CommentsAByteOrderMarkAndTinyNumbersAreRead) {
    const std::string square = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n";
    for (const std::string& obj : std::vector<std::string>{square + "f 1 2 3 4 # the square\n", square + "f 1 2 3 4#glued\n",
                                   "\xef\xbb\xbf" + square + "f 1 2 3 4\n",
                                   "\xef\xbb\xbfv 0 0 0\nv 1 0 0 # right\nv 1 1 0\nv 0 1 1e-99999999999\nf 1 2 3 4\n",
                                   square + "vt 0.5\nvn 0 0 1 # up\nf 1/1/1 2/1/1 3/1/1 4/1/1 \n"}) {
        auto mesh = linked(obj);
        EXPECT_EQ(mesh->triangles().triangleCount(), 2u) << obj;
        // (0.25, 0.75) lies in the second triangle, the one that uses vertex 4. In the fourth text
        // that vertex has the z value 1e-99999999999, so a distance of 1 shows that a number too
        // small to represent is read as 0, whereas one too large is refused.
        Intersection rec = recordFor({0.25, 0.75, 1}, {0, 0, -1});
        EXPECT_NEAR(mesh->intersect(rec), 1, 1e-12) << obj;
    }
}


TEST_F(MeshTest, ALargeConcavePolygonStaysAFanWithAWarning) {
    // 1042 corners: past the largest polygon that is clipped.
    std::string obj = polygonObj(ringCorners(520));
    obj = "# a ring\n" + obj;
    MeshTriangles read;
    CaptureStderr capture;
    // Reading still succeeds, since this is a warning and not an error, and the fan has the usual
    // number of triangles, 1042 - 2 = 1040.
    ASSERT_TRUE(readObjText(obj, "m.obj", read));
    EXPECT_EQ(capture.text(), "WARNING: Mesh: m.obj:1044: face of 1042 corners split as a fan although it is not convex "
                              "(too large or too tangled to clip)\n");
    EXPECT_EQ(read.triangleCount(), 1040u);
}
