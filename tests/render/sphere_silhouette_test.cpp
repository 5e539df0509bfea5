// The edge of a sphere in a picture: pixel rays that exactly graze it.
#include <gtest/gtest.h>

#include "image/image.h"
#include "render/raytrace.h"
#include "render/render_testing.h"
#include "scene/ray_file.h"

namespace {

using SphereSilhouette = RenderTest;

TEST_F(SphereSilhouette, RaysExactlyOnTheTangentHitTheSphere) {
    // At 6 x 4 pixels and a 30 degree half-angle, the four central pixel
    // rays pass the centre at exactly the radius, 1.2 = 6 x sin(asin 0.2).
    SceneRead read = scene("#camera 0 0 6  0 0 -1  0 1 0  30\n"
                           "#material -n glow -- 0 0 0  0 0 0  0 0 0  1 1 1  0 0 1\n"
                           "#sphere -m glow -- 0 0 0 1.2\n");
    Image image(6, 4);
    raytrace(*read.scene, image);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) {
            const bool central = (x == 2 || x == 3) && (y == 1 || y == 2);
            EXPECT_EQ(pixelBytes(image, x, y)[0], central ? 255 : 0) << x << ", " << y;
        }
}

}  // namespace
