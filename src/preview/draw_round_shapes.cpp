// The preview of the round shapes: the sphere, cylinder and cone as GLU
// quadrics, the torus as quad strips, each placed at its centre.
#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>

#include "model/material.h"
#include "preview/placed_drawing.h"
#include "preview/preview_drawer.h"
#include "preview/quadrics.h"
#include "shapes/cone.h"
#include "shapes/cylinder.h"
#include "shapes/sphere.h"
#include "shapes/torus.h"

namespace {

// The torus around the z axis through the origin: quad strips ring by ring,
// in single precision.
void drawTorusMesh(float minorRadius, float majorRadius, int sides, int rings) {
    const float twoPi = static_cast<float>(6.283185307179586);
    const float ringStep = twoPi / static_cast<float>(rings);
    const float sideStep = twoPi / static_cast<float>(sides);
    const float sStep = 1.0f / static_cast<float>(rings);
    const float tStep = 1.0f / static_cast<float>(sides);

    float theta = 0.0f;
    float cosTheta = 1.0f;
    float sinTheta = 0.0f;
    // s falls from 1 towards 0 as theta grows; with 20 rings the first strip spans 1 to 0.95.
    float s = 1.0f;
    for (int ring = 0; ring < rings; ++ring) {
        const float theta1 = theta + ringStep;
        const float cosTheta1 = std::cos(theta1);
        const float sinTheta1 = std::sin(theta1);
        const float s1 = s - sStep;

        glBegin(GL_QUAD_STRIP);
        // phi is advanced before its first use, so with 20 sides the first pair of vertices lies
        // 18 degrees past pi and has t = 0.05. The loop's 21st pass comes back to that angle, with
        // t = 1.05, and closes the tube.
        float phi = 3.1415927f;
        float t = 0.0f;
        for (int side = 0; side <= sides; ++side) {
            phi += sideStep;
            t += tStep;
            const float cosPhi = std::cos(phi);
            const float sinPhi = std::sin(phi);
            // Distance from the z axis: radii 1 and 3 give 4 on the outer rim and 2 on the inner
            // one.
            const float dist = minorRadius * cosPhi + majorRadius;

            // The theta1 vertex goes before the theta one. With y negated, this winds the quads
            // counter-clockwise seen from outside, so back-face culling keeps the outer surface;
            // swapping the pair would turn it inside out.
            glTexCoord2f(s1, t);
            glNormal3f(cosTheta1 * cosPhi, -sinTheta1 * cosPhi, sinPhi);
            glVertex3f(cosTheta1 * dist, -sinTheta1 * dist, minorRadius * sinPhi);

            glTexCoord2f(s, t);
            glNormal3f(cosTheta * cosPhi, -sinTheta * cosPhi, sinPhi);
            glVertex3f(cosTheta * dist, -sinTheta * dist, minorRadius * sinPhi);
        }
        glEnd();

        // The next strip starts from the very values this one ended on, so neighbouring strips
        // share identical edge vertices and no cracks open between them.
        theta = theta1;
        cosTheta = cosTheta1;
        sinTheta = sinTheta1;
        s = s1;
    }
}

}  // namespace

void PreviewDrawer::visit(const Sphere& sphere) {
    if (!sphere.linked()) return;

    // A named local, so it lives until the function returns, after the last drawing call.
    const PlacedDrawing placed(*this, *sphere.material(), sphere.center());

    GLUquadric* quadric = sphereQuadric();
    prepareQuadric(quadric, drawsTexture(sphere));
    gluSphere(quadric, sphere.radius(), 50, 50);
}

void PreviewDrawer::visit(const Cylinder& cylinder) {
    if (!cylinder.linked()) return;

    const PlacedDrawing placed(*this, *cylinder.material(), cylinder.center());

    GLUquadric* quadric = cylinderQuadric();
    prepareQuadric(quadric, drawsTexture(cylinder));

    // gluCylinder builds the wall from z = 0 up to the height, so the shape's centre is the middle
    // of its base, not of its axis.
    gluCylinder(quadric, cylinder.radius(), cylinder.radius(), cylinder.height(), 20, 1);
    if (cylinder.caps()) {
        // gluDisk draws in the plane z = 0, so the top cap needs a shift of its own, undone before
        // the base cap is drawn.
        glPushMatrix();
        glTranslatef(0.0f, 0.0f, static_cast<float>(cylinder.height()));
        gluDisk(quadric, 0, cylinder.radius(), 20, 1);
        glPopMatrix();
        // The base cap must face down, away from the wall. The flip affects every later call on
        // this quadric, so it follows the wall and the top cap.
        gluQuadricOrientation(quadric, GLU_INSIDE);
        gluDisk(quadric, 0, cylinder.radius(), 20, 1);
    }
}

void PreviewDrawer::visit(const Cone& cone) {
    if (!cone.linked()) return;

    const PlacedDrawing placed(*this, *cone.material(), cone.center());

    GLUquadric* quadric = coneQuadric();
    prepareQuadric(quadric, drawsTexture(cone));

    gluCylinder(quadric, cone.radius(), 0, cone.height(), 20, 5);
    if (cone.caps()) {
        // The top radius is 0, so only the base needs a cap, turned to face down.
        gluQuadricOrientation(quadric, GLU_INSIDE);
        gluDisk(quadric, 0, cone.radius(), 20, 1);
    }
}

void PreviewDrawer::visit(const Torus& torus) {
    if (!torus.linked()) return;

    const PlacedDrawing placed(*this, *torus.material(), torus.center());
    if (drawsTexture(torus)) glEnable(GL_TEXTURE_2D);

    drawTorusMesh(static_cast<float>(torus.minorRadius()), static_cast<float>(torus.majorRadius()), 20, 20);
}
