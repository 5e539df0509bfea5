// The preview of the shapes with flat faces: the box as six quads, the
// triangle, and the infinite plane as a large square around its point.
#include <GL/gl.h>

#include <cmath>
#include <cstdlib>

#include "model/material.h"
#include "preview/gl_tuples.h"
#include "preview/preview_drawer.h"
#include "shapes/box.h"
#include "shapes/plane.h"
#include "shapes/triangle.h"

namespace {

// Immediate-mode cube of edge `edge`, centred on the origin.
void drawUnitCube(float edge) {
    const float h = edge / 2;
    const GLfloat vertices[8][3] = {
        {-h, -h, -h}, {-h, -h, h}, {-h, h, h}, {-h, h, -h},
        {h, -h, -h},  {h, -h, h},  {h, h, h},  {h, h, -h},
    };
    static const GLfloat normals[6][3] = {
        {-1, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1},
    };
    static const int faces[6][4] = {
        {0, 1, 2, 3}, {3, 2, 6, 7}, {7, 6, 5, 4}, {4, 5, 1, 0}, {5, 6, 2, 1}, {7, 4, 0, 3},
    };
    static const GLfloat texCoords[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};

    for (int face = 5; face >= 0; --face) {
        glBegin(GL_QUADS);
        glNormal3fv(normals[face]);
        for (int k = 0; k < 4; ++k) {
            glTexCoord2f(texCoords[k][0], texCoords[k][1]);
            glVertex3fv(vertices[faces[face][k]]);
        }
        glEnd();
    }
}

// The plane's square reaches this far from the plane's point along each
// axis, beyond the preview's far plane (500) for any view near the point.
// Its lines are spaced closer near the point, so that the per-vertex
// lighting of the preview still shows a light's spot there.
constexpr double kPlaneReach = 2048.0;
constexpr int kPlaneSteps = 12;  // lines on each side: 2^-1 ... 2^11 units out, and 0

double planeLine(int i) {
    if (i == 0) return 0.0;
    const double distance = std::ldexp(kPlaneReach, std::abs(i) - kPlaneSteps);
    return i < 0 ? -distance : distance;
}

}  // namespace

void PreviewDrawer::visit(const Box& box) {
    if (!box.linked()) return;

    const Point3& center = box.center();
    const Vector3& size = box.size();
    setupMaterial(*box.material());
    glPushMatrix();
    glTranslatef(static_cast<float>(center[0]), static_cast<float>(center[1]), static_cast<float>(center[2]));
    glScalef(static_cast<float>(size[0]), static_cast<float>(size[1]), static_cast<float>(size[2]));
    if (drawsTexture(box)) glEnable(GL_TEXTURE_2D);
    drawUnitCube(1.0f);
    glPopMatrix();
    teardownMaterial(*box.material());
    glDisable(GL_TEXTURE_2D);
}

void PreviewDrawer::visit(const Triangle& triangle) {
    if (!triangle.linked()) return;

    setupMaterial(*triangle.material());
    if (drawsTexture(triangle)) {
        glEnable(GL_TEXTURE_2D);
        glBegin(GL_TRIANGLES);
        emitOpenGL(triangle.normal());
        for (int i = 0; i < 3; ++i) {
            emitOpenGL(triangle.texCoord(i));
            emitOpenGL(triangle.vertex(i));
        }
        glEnd();
        glDisable(GL_TEXTURE_2D);
    } else {
        glBegin(GL_TRIANGLES);
        emitOpenGL(triangle.normal());
        for (int i = 0; i < 3; ++i) emitOpenGL(triangle.vertex(i));
        glEnd();
    }
    teardownMaterial(*triangle.material());
}

void PreviewDrawer::visit(const Plane& plane) {
    const Vector3& normal = plane.unitNormal();
    if (!plane.linked() || normal.dot(normal) == 0.0) return;

    setupMaterial(*plane.material());
    if (drawsTexture(plane)) glEnable(GL_TEXTURE_2D);
    emitOpenGL(normal);
    // Quad strips of one row each, from -reach to +reach along v.
    for (int j = -kPlaneSteps; j < kPlaneSteps; ++j) {
        const double v0 = planeLine(j);
        const double v1 = planeLine(j + 1);
        glBegin(GL_QUAD_STRIP);
        for (int i = -kPlaneSteps; i <= kPlaneSteps; ++i) {
            const double u = planeLine(i);
            for (const double v : {v1, v0}) {
                glTexCoord2d(u, v);
                emitOpenGL(plane.point() + plane.axisU() * u + plane.axisV() * v);
            }
        }
        glEnd();
    }
    teardownMaterial(*plane.material());
    glDisable(GL_TEXTURE_2D);
}
