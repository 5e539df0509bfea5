// Meshes in rendered pictures: a finely subdivided sphere with smooth
// normals looks like the sphere primitive of the same size away from the
// silhouette, and a scene with meshes read, written and read again renders
// the same bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

#include "../../scenes/tools/mesh_shapes.h"
#include "render/raytrace.h"
#include "render/render_testing.h"
#include "scene/scene_reading.h"

namespace {

constexpr int kSize = 160;

const char* const kHead =
    "#background 0 0 0\n"
    "#camera 0 0 4  0 0 -1  0 1 0  20\n"
    "#ambient 0.1 0.1 0.1\n"
    "#light_point -- 1 1 1  0.5 0.5 4  1 0 0\n"
    "#material -n grey -- 0.2 0.2 0.2  0.7 0.7 0.7  0.4 0.4 0.4  0 0 0  0.6 0 1\n";

class MeshRender : public RenderTest {
protected:
    // Reads the directives and traces them into a new image. Files they name must already be
    // written to dir_, and the size in the options has to match the size of the image.
    std::unique_ptr<Image> render(const std::string& directives) {
        renderOptions->width = kSize;
        renderOptions->height = kSize;
        renderOptions->recursiveDepth = 2;
        const SceneRead read = scene(directives);
        auto image = std::make_unique<Image>(kSize, kSize);
        raytrace(*read.scene, *image);
        return image;
    }
};

TEST_F(MeshRender, ASmoothSphereMeshLooksLikeTheSphereAwayFromItsSilhouette) {
    // The radius 1.0 and the centre at the origin must match the #sphere line below, or the two
    // pictures can't be compared pixel by pixel.
    dir_.write("ball.obj", mesh_shapes::icosphere(6, 1.0));
    const std::unique_ptr<Image> sphereImage = render(std::string(kHead) + "#sphere -m grey -- 0 0 0 1\n");
    const std::unique_ptr<Image> meshImage = render(std::string(kHead) + "#mesh -m grey -f ball.obj --\n");
    const Image& sphere = *sphereImage;
    const Image& mesh = *meshImage;

    // Pixels whose whole 5 x 5 neighbourhood shows the sphere.
    auto inside = [&](int x, int y) {
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx) {
                const int px = x + dx, py = y + dy;
                // Pixels within two of the picture's edge are refused, and this must come before
                // pixelBytes so that no pixel outside the image is read.
                if (px < 0 || py < 0 || px >= kSize || py >= kSize) return false;
                // Black can only be background: ambient light alone gives the ball 0.1 * 0.2 *
                // 255, about 5, even where the lamp doesn't reach.
                if (pixelBytes(sphere, px, py) == std::array<int, 3>{0, 0, 0}) return false;
            }
        return true;
    };
    int compared = 0;
    int largest = 0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            if (!inside(x, y)) continue;
            ++compared;
            const std::array<int, 3> a = pixelBytes(sphere, x, y);
            const std::array<int, 3> b = pixelBytes(mesh, x, y);
            for (int c = 0; c < 3; ++c) largest = std::max(largest, std::abs(a[c] - b[c]));
        }
    // More than 6400 of the 25600 pixels must have been compared; without this, an empty picture
    // would pass with largest still 0.
    EXPECT_GT(compared, kSize * kSize / 4);
    EXPECT_LE(largest, 3);
}

TEST_F(MeshRender, AMeshSceneReadWrittenAndReadAgainGivesTheSamePicture) {
    dir_.write("ground.obj", mesh_shapes::terrain(12, 4.0));
    dir_.write("ball.obj", mesh_shapes::icosphere(3, 0.5, {0, 0, 0}, false));
    // The scene names its texture without a path, so the file is copied next to the meshes.
    dir_.write("checker.bmp", readFileBytes(QV_SOURCE_DIR "/scenes/textures/checker.bmp"));
    // The group's matrix is given row by row and takes (x, y, z) to (x, z, -y - 0.5): the point
    // (1, 2, 3) goes to (1, 3, -2.5).
    const std::string text = std::string(kHead) +
                             "#material -n checks -t checker.bmp -- 0.2 0.2 0.2  0.7 0.7 0.7  0 0 0  0 0 0  0.2 0 1\n"
                             "#group_begin -- 1 0 0 0  0 0 1 0  0 -1 0 -0.5  0 0 0 1\n"
                             "  #mesh -m checks -t -f ground.obj --\n"
                             "#group_end\n"
                             "#mesh -m grey -n ball -f ball.obj --\n";
    renderOptions->width = kSize;
    renderOptions->height = kSize;
    renderOptions->recursiveDepth = 3;
    const SceneRead first = scene(text);
    Image before(kSize, kSize);
    raytrace(*first.scene, before);

    const std::string written = writeScene(*first.scene);
    // Read from the same dir_, so that the file names in the written text still lead to the meshes
    // and the texture.
    const SceneRead second = readSceneText(dir_, written, "written.ray");
    EXPECT_EQ(second.messages, "");
    // The second writing is compared with the first, not with the text above, whose layout the
    // writer needn't keep.
    EXPECT_EQ(writeScene(*second.scene), written);
    Image after(kSize, kSize);
    raytrace(*second.scene, after);
    int lit = 0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            // Stops at the first differing pixel, rather than reporting up to 25600 of them.
            ASSERT_EQ(pixelBytes(before, x, y), pixelBytes(after, x, y)) << x << " " << y;
            if (pixelBytes(before, x, y) != std::array<int, 3>{0, 0, 0}) ++lit;
        }
    // Two black pictures would also be equal, so more than 12800 pixels must show something.
    EXPECT_GT(lit, kSize * kSize / 2);
}

}  // namespace
