// Colours of tiny scenes, worked out by hand from the shading steps.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

#include "image/image.h"
#include "model/ray.h"
#include "render/integrator.h"
#include "render/raytrace.h"
#include "render/render_testing.h"
#include "render/sampler.h"
#include "scene/ray_file.h"
#include "support/capture.h"

namespace {

// A view from z = 5 down the -z axis.
const char* kCamera = "#camera 0 0 5  0 0 -1  0 1 0  30\n";

// The colour the recursive integrator gives the ray, at sample 0 of pixel
// (0, 0) with one hard shadow ray per light.
Color3 trace(const RayFile& scene, const Point3& origin, const Vector3& direction, int depth, float limit = 0.0f) {
    const RecursiveIntegrator integrator(scene, depth, limit);
    Sampler sampler;
    sampler.startPixel(0, 0);
    return integrator.cameraRayColor(Ray(origin, direction), sampler);
}

Color3 traceDown(const RayFile& scene, int depth, float limit = 0.0f) {
    return trace(scene, Point3(0, 0, 5), Vector3(0, 0, -1), depth, limit);
}

}  // namespace

using Shading = RenderTest;

TEST_F(Shading, LitSphereSeenThroughOnePixel) {
    // The hit is (0, 0, 1) with normal (0, 0, 1); the light straight above it
    // at distance 9 with attenuation 1 0 0: diffuse cosine 1, and the viewer
    // looks straight down the mirror direction, so s = 1.
    //   emissive (0, 0, 0.05) + ambient (0.2, 0, 0) x (0.5, 0.5, 0.5)
    //   + specular (0.1, 0.1, 0.1) + diffuse (0.4, 0.25, 0) = (0.6, 0.35, 0.15)
    SceneRead read = scene(std::string(kCamera) +
                           "#ambient 0.5 0.5 0.5\n"
                           "#light_point -- 1 1 1  0 0 10  1 0 0\n"
                           "#material -n m -- 0.2 0 0  0.4 0.25 0  0.1 0.1 0.1  0 0 0.05  0.5 0 1\n"
                           "#sphere -m m -- 0 0 0 1\n");
    expectColorNear(traceDown(*read.scene, 0), Color3(0.6, 0.35, 0.15));

    Image image(1, 1);
    raytrace(*read.scene, image);
    EXPECT_EQ(pixelBytes(image, 0, 0), (std::array<int, 3>{153, 89, 38}));
}

TEST_F(Shading, ShadowedPointKeepsOnlyItsLocalLight) {
    // The light at (0, 3, 5) is 5 away from the hit (0, 0, 1), cosine 0.8.
    // An occluder halfway along the way to it removes both of its terms; one
    // beyond the light does not.
    const std::string common = std::string(kCamera) +
                               "#ambient 1 1 1\n"
                               "#light_point -- 1 1 1  0 3 5  1 0 0\n"
                               "#material -n m -- 0.1 0.2 0.3  0.5 0.5 0.5  0 0 0  0 0 0  0 0 1\n"
                               "#sphere -m m -- 0 0 0 1\n";
    SceneRead shadowed = scene(common + "#sphere -m m -- 0 1.5 3 0.3\n");
    expectColorNear(traceDown(*shadowed.scene, 0), Color3(0.1, 0.2, 0.3));

    SceneRead lit = scene(common + "#sphere -m m -- 0 4.5 7 0.3\n");
    expectColorNear(traceDown(*lit.scene, 0), Color3(0.5, 0.6, 0.7));
}

TEST_F(Shading, EmissiveWhiteIsWhiteAtOnce) {
    // White local light stops the shading at the first clamp, whatever the
    // lights, the depth and the mirror around it would add.
    SceneRead read = scene(std::string(kCamera) +
                           "#light_point -- 1 1 1  0 0 10  1 0 0\n"
                           "#material -n lamp -- 0 0 0  1 1 1  1 1 1  1 1 1  1 1 1.5\n"
                           "#sphere -m lamp -- 0 0 0 1\n");
    EXPECT_EQ(traceDown(*read.scene, 5), Color3(1, 1, 1));
}

TEST_F(Shading, MirrorAtDepthZeroAndOne) {
    // A black mirror with specular 0.5 faces a green emitter behind the eye.
    // At depth 0 only its local light (black) shows; at depth 1 the reflected
    // ray straight back meets the emitter: 0.5 x (0, 1, 0.5). Deeper changes
    // nothing, since the emitter has no specular colour.
    SceneRead read = scene(std::string(kCamera) +
                           "#background 0.2 0.2 0.2\n"
                           "#material -n mirror -- 0 0 0  0 0 0  0.5 0.5 0.5  0 0 0  0 0 1\n"
                           "#material -n green -- 0 0 0  0 0 0  0 0 0  0 1 0.5  0 0 1\n"
                           "#sphere -m mirror -- 0 0 0 1\n"
                           "#sphere -m green -- 0 0 10 1\n");
    expectColorNear(traceDown(*read.scene, 0), Color3(0, 0, 0));
    expectColorNear(traceDown(*read.scene, 1), Color3(0, 0.5, 0.25));
    expectColorNear(traceDown(*read.scene, 4), Color3(0, 0.5, 0.25));
}

TEST_F(Shading, HeadOnThroughGlass) {
    // A head-on ray crosses a glass sphere undeflected to a red emitter
    // behind it: two refractions, each weighted by specular 1 and ktrans 0.8.
    // Its reflections meet the black background and the glass's inside.
    SceneRead read = scene(std::string(kCamera) +
                           "#material -n glass -- 0 0 0  0 0 0  1 1 1  0 0 0  0 0.8 1.5\n"
                           "#material -n red -- 0 0 0  0 0 0  0 0 0  1 0.5 0.25  0 0 1\n"
                           "#sphere -m glass -- 0 0 0 1\n"
                           "#sphere -m red -- 0 0 -5 1\n");
    CaptureStderr capture;  // head-on transmission is no zero-length error
    expectColorNear(traceDown(*read.scene, 1), Color3(0, 0, 0));
    expectColorNear(traceDown(*read.scene, 2), Color3(0.64, 0.32, 0.16));
    EXPECT_EQ(capture.text(), "");
}

TEST_F(Shading, HeadOnThroughAGlassBoxAndCylinder) {
    // Boxes and cylinders give the outward normal, also where a ray leaves
    // them; the transmitted ray must still go on out of the far side to the
    // red emitter, as through the sphere above.
    for (const char* glass : {"#box -m glass -- 0 0 0  2 2 2\n", "#cylinder -m glass -c -- 0 0 -1  1 2\n"}) {
        SCOPED_TRACE(glass);
        SceneRead read = scene(std::string(kCamera) +
                               "#material -n glass -- 0 0 0  0 0 0  1 1 1  0 0 0  0 0.8 1.5\n"
                               "#material -n red -- 0 0 0  0 0 0  0 0 0  1 0.5 0.25  0 0 1\n" + glass +
                               "#sphere -m red -- 0 0 -5 1\n");
        CaptureStderr capture;
        expectColorNear(traceDown(*read.scene, 2), Color3(0.64, 0.32, 0.16));
    }
}

TEST_F(Shading, RefractionBendsTheRayBySnellsLaw) {
    // A ray parallel to the axis at height 0.5 meets a unit glass sphere
    // (n = 1.5) at 30 degrees incidence. Its path is worked out here with the
    // textbook vector form of Snell's law; a small red target on the exit
    // ray is seen through the glass, one on the unbent line is not.
    const double n = 1.5;
    const Vector3 d(0, 0, -1);
    auto refract = [](const Vector3& in, const Vector3& normal, double eta) {
        const double cosI = -in.dot(normal);
        const double k = 1.0 - eta * eta * (1.0 - cosI * cosI);
        return (in * eta + normal * (eta * cosI - std::sqrt(k))).normalizedCopy();
    };
    const Point3 entry(0, 0.5, std::sqrt(0.75));
    const Vector3 inside = refract(d, Vector3(entry[0], entry[1], entry[2]), 1.0 / n);
    // The second root of the sphere along the inside ray.
    const Vector3 e(entry[0], entry[1], entry[2]);
    const double t = -2.0 * e.dot(inside);
    const Point3 exitPoint = entry + inside * t;
    const Vector3 outward(exitPoint[0], exitPoint[1], exitPoint[2]);
    const Vector3 out = refract(inside, -outward, n);
    const Point3 target = exitPoint + out * 4.0;
    ASSERT_GT(std::fabs(target[1] - 0.5), 1.0);  // far off the unbent line

    auto sceneWithTarget = [&](const Point3& at) {
        std::ostringstream text;
        text << kCamera << "#material -n glass -- 0 0 0  0 0 0  1 1 1  0 0 0  0 1 1.5\n"
             << "#material -n red -- 0 0 0  0 0 0  0 0 0  1 0 0  0 0 1\n"
             << "#sphere -m glass -- 0 0 0 1\n"
             << "#sphere -m red -- " << at[0] << ' ' << at[1] << ' ' << at[2] << " 0.05\n";
        return scene(text.str());
    };
    SceneRead bent = sceneWithTarget(target);
    expectColorNear(trace(*bent.scene, Point3(0, 0.5, 5), d, 2), Color3(1, 0, 0));
    SceneRead straight = sceneWithTarget(Point3(0, 0.5, -4));
    expectColorNear(trace(*straight.scene, Point3(0, 0.5, 5), d, 2), Color3(0, 0, 0));
}

TEST_F(Shading, TotalInternalReflectionSendsNoRayOut) {
    // From inside the sphere at height 0.9 straight down -z: the ray leaves
    // with sinI = 0.9, so with n = 1.5 sinT = 1.35 and nothing gets out; with
    // n = 1 the ray goes straight on to the target.
    const std::string rest = "#material -n red -- 0 0 0  0 0 0  0 0 0  1 0 0  0 0 1\n"
                             "#sphere -m glass -- 0 0 0 1\n"
                             "#sphere -m red -- 0 0.9 -5 0.2\n";
    SceneRead dense = scene("#material -n glass -- 0 0 0  0 0 0  1 1 1  0 0 0  0 1 1.5\n" + rest);
    expectColorNear(trace(*dense.scene, Point3(0, 0.9, 0), Vector3(0, 0, -1), 1), Color3(0, 0, 0));
    SceneRead thin = scene("#material -n glass -- 0 0 0  0 0 0  1 1 1  0 0 0  0 1 1\n" + rest);
    expectColorNear(trace(*thin.scene, Point3(0, 0.9, 0), Vector3(0, 0, -1), 1), Color3(1, 0, 0));
}

TEST_F(Shading, ContributionLimitCutsRefractionNotReflection) {
    // Specular (0.8, 0.2, 0.2) and ktrans 0.5: each refraction weighs 0.4.
    // The red emitter behind the glass needs two refractions: 0.16 of red.
    // Limit 0.125: L1 = 0.15625, L2 = 0.3125, inside 0.78125: both pass.
    // Limit 0.25: the second refraction's threshold is 1.5625 > 1: cut.
    // Limit 0.5: L2 = 1.25 > 1, cut at the first surface already.
    SceneRead read = scene(std::string(kCamera) +
                           "#background 0 0 1\n"
                           "#material -n glass -- 0 0 0  0 0 0  0.8 0.2 0.2  0 0 0  0 0.5 1.5\n"
                           "#material -n red -- 0 0 0  0 0 0  0 0 0  1 0 0  0 0 1\n"
                           "#sphere -m glass -- 0 0 0 1\n"
                           "#sphere -m red -- 0 0 -5 1\n");
    // The reflection off the front (background blue, weighted 0.2) is always there.
    expectColorNear(traceDown(*read.scene, 2, 0.0f), Color3(0.16, 0, 0.2));
    expectColorNear(traceDown(*read.scene, 2, 0.125f), Color3(0.16, 0, 0.2));
    expectColorNear(traceDown(*read.scene, 2, 0.25f), Color3(0, 0, 0.2));
    expectColorNear(traceDown(*read.scene, 2, 0.5f), Color3(0, 0, 0.2));
}

TEST_F(Shading, NoSpecularColourMeansOpaqueToTheTracer) {
    SceneRead read = scene(std::string(kCamera) +
                           "#material -n fog -- 0 0 0  0 0 0  0 0 0  0 0 0  0 0.9 1\n"
                           "#material -n red -- 0 0 0  0 0 0  0 0 0  1 0 0  0 0 1\n"
                           "#sphere -m fog -- 0 0 0 1\n"
                           "#sphere -m red -- 0 0 -5 1\n");
    expectColorNear(traceDown(*read.scene, 5), Color3(0, 0, 0));
}

TEST_F(Shading, MissesSeeTheBackgroundUnclampedAndTheImageClampsIt) {
    SceneRead read = scene(std::string(kCamera) + "#background 2 -1 0.5\n");
    EXPECT_EQ(traceDown(*read.scene, 3), Color3(2, -1, 0.5));

    Image image(2, 1);
    raytrace(*read.scene, image);
    EXPECT_EQ(pixelBytes(image, 0, 0), (std::array<int, 3>{255, 0, 128}));
    EXPECT_EQ(pixelBytes(image, 1, 0), (std::array<int, 3>{255, 0, 128}));
}

TEST_F(Shading, TexturesToggleOnlyChangesTheLocalLight) {
    // A one-pixel red texture, written with the project's own BMP writer.
    Image texel(1, 1);
    const double red[3] = {1, 0, 0};
    texel.setPixel(0, 0, red);
    {
        CaptureStderr quiet;
        ASSERT_EQ(texel.save(dir_.file("red.bmp").c_str()), 0);
    }

    // Emissive and ambient white are filtered by the texture colour.
    SceneRead read = readSceneText(dir_,
                                   std::string("#version QRBKX417FALL2002\n") + kCamera +
                                       "#ambient 0.5 0.5 0.5\n"
                                       "#material -n t -t red.bmp -- 1 1 1  0 0 0  0 0 0  0.25 0.25 0.25  0 0 1\n"
                                       "#sphere -m t -t -- 0 0 0 1\n#rayfile_end\n");
    ASSERT_FALSE(read.failed) << read.messages;
    expectColorNear(traceDown(*read.scene, 0), Color3(0.75, 0, 0));
    renderOptions->textures = false;
    expectColorNear(traceDown(*read.scene, 0), Color3(0.75, 0.75, 0.75));
}

// A point light inside an open cylinder or cone lights its inner wall, seen
// from outside through the opening, as it lights the floor under it. The
// wall's outward normal faces away from the ray there; the light terms use
// the normal turned towards the ray, as for spheres and triangles.
TEST_F(Shading, LightInsideAnOpenCylinderOrConeLightsTheInnerWall) {
    struct Case {
        const char* what;
        const char* shape;
        Point3 light;
        Point3 origin;
        Point3 target;  // on the inner wall
        double cosine;  // between the turned normal and the way to the light
    };
    // The cylinder: radius 1 from z = 0 to 2, on a floor; the wall point
    // (0, 1, 1) seen over the rim from above, the light at (0, 0, 0.5).
    // The cone: base radius 1 at z = 0, apex at z = 2, open at the base;
    // the wall point (0, 0.75, 0.5) seen from below, the light at (0, 0, 0.3).
    // The cone's outward normal there is (0, 0.75, 0.375).
    const double coneNormal = std::sqrt(0.75 * 0.75 + 0.375 * 0.375);
    const Case cases[] = {
        {"cylinder", "#cylinder -m m -- 0 0 0  1  2\n#box -m m -- 0 0 -0.25  6 6 0.5\n", {0, 0, 0.5}, {0, -0.5, 10},
         {0, 1, 1}, 1.0 / std::sqrt(1.25)},
        {"cone", "#cone -m m -- 0 0 0  1  2\n", {0, 0, 0.3}, {0, -0.2, -5}, {0, 0.75, 0.5},
         (0.75 * 0.75 + 0.2 * 0.375) / (coneNormal * std::sqrt(0.75 * 0.75 + 0.2 * 0.2))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::ostringstream light;
        light << "#light_point -- 1 1 1  " << c.light[0] << ' ' << c.light[1] << ' ' << c.light[2] << "  1 0 0\n";
        SceneRead read = scene(std::string(kCamera) + "#ambient 1 1 1\n" + light.str() +
                               "#material -n m -- 0.1 0.1 0.1  0.8 0.4 0.2  0 0 0  0 0 0  0 0 1\n" + c.shape);
        ASSERT_EQ(read.messages, "");
        const Color3 seen = trace(*read.scene, c.origin, Vector3(c.origin, c.target), 0);
        expectColorNear(seen, Color3(0.1 + 0.8 * c.cosine, 0.1 + 0.4 * c.cosine, 0.1 + 0.2 * c.cosine));
    }
}
