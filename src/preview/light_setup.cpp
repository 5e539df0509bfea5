/*
 * Copies a scene light's values into the OpenGL light numbered id_, each visit going through the
 * shared helpers for place, colours and attenuation before it enables the light. One object serves
 * one light: a second visit would overwrite the first one's values. The modelview matrix must
 * already hold the view, because OpenGL transforms positions and spot directions by it at the
 * moment they are set.
 */
#include "preview/light_setup.h"

#include <GL/gl.h>

#include "math/constants.h"
#include "model/directional_light.h"
#include "model/point_light.h"
#include "model/settings.h"
#include "model/spot_light.h"

namespace {

// The light's position (x, y, z, w) and its diffuse and specular colours
// (the light's colour with alpha 0).
void setupPlaceAndColor(GLenum light, const Color3& colour, double x, double y, double z, double w) {
    const GLfloat place[4] = {static_cast<GLfloat>(x), static_cast<GLfloat>(y), static_cast<GLfloat>(z),
                              static_cast<GLfloat>(w)};
    const GLfloat color[4] = {static_cast<GLfloat>(colour[0]), static_cast<GLfloat>(colour[1]),
                              static_cast<GLfloat>(colour[2]), 0.0f};
    // The fourth value decides the kind: with w = 1 OpenGL treats the place as a point, with w = 0
    // as a direction towards the light.
    glLightfv(light, GL_POSITION, place);
    glLightfv(light, GL_DIFFUSE, color);
    glLightfv(light, GL_SPECULAR, color);
}

// OpenGL divides the light by constant + linear * d + quadratic * d^2: with 1, 0 and 0.25, a
// surface at distance 2 gets half of it. Negative values are rejected as an error.
void setupAttenuation(GLenum light, double constant, double linear, double quadratic) {
    glLightf(light, GL_CONSTANT_ATTENUATION, static_cast<GLfloat>(constant));
    glLightf(light, GL_LINEAR_ATTENUATION, static_cast<GLfloat>(linear));
    glLightf(light, GL_QUADRATIC_ATTENUATION, static_cast<GLfloat>(quadratic));
}

// Disables lighting, sets the current colour to the light's and enables
// lighting again when the lights toggle is on.
void drawLightColor(const Color3& color) {
    glDisable(GL_LIGHTING);
    glColor3f(static_cast<GLfloat>(color[0]), static_cast<GLfloat>(color[1]), static_cast<GLfloat>(color[2]));
    // A missing options record counts as lights on; with the toggle off, lighting stays disabled
    // after the call.
    if (renderOptions == nullptr || renderOptions->lights) glEnable(GL_LIGHTING);
}

}  // namespace

void LightSetup::visit(const DirectionalLight& light) {
    const GLenum id = static_cast<GLenum>(id_);
    const Vector3& direction = light.direction();
    // A light shining straight down, direction (0, -1, 0), becomes (0, 1, 0, 0). Attenuation can
    // be left alone because OpenGL ignores it when w is 0.
    setupPlaceAndColor(id, light.color(), -direction[0], -direction[1], -direction[2], 0.0);
    glEnable(id);
}

void LightSetup::visit(const PointLight& light) {
    const GLenum id = static_cast<GLenum>(id_);
    const Point3& position = light.position();
    setupPlaceAndColor(id, light.color(), position[0], position[1], position[2], 1.0);
    setupAttenuation(id, light.constantAttenuation(), light.linearAttenuation(), light.quadraticAttenuation());
    glEnable(id);
    drawLightColor(light.color());
}

void LightSetup::visit(const SpotLight& light) {
    const GLenum id = static_cast<GLenum>(id_);
    const Point3& position = light.position();
    const Vector3& direction = light.direction();
    const GLfloat axis[3] = {static_cast<GLfloat>(direction[0]), static_cast<GLfloat>(direction[1]),
                             static_cast<GLfloat>(direction[2])};
    // A rate of -0.2 becomes 0, an even cone, and 1.7 becomes 1; a negative exponent would be an
    // OpenGL error.
    double exponent = light.dropOffRate();
    if (exponent < 0.0) exponent = 0.0;
    if (exponent > 1.0) exponent = 1.0;
    setupPlaceAndColor(id, light.color(), position[0], position[1], position[2], 1.0);
    setupAttenuation(id, light.constantAttenuation(), light.linearAttenuation(), light.quadraticAttenuation());
    glLightfv(id, GL_SPOT_DIRECTION, axis);
    // The angle is held in radians, so pi / 6 is sent as 30. OpenGL accepts 0 to 90, or 180 for no
    // cone at all.
    glLightf(id, GL_SPOT_CUTOFF, static_cast<GLfloat>(light.cutoffAngle() * 180.0 / kPi));
    glLightf(id, GL_SPOT_EXPONENT, static_cast<GLfloat>(exponent));
    glEnable(id);
    drawLightColor(light.color());
}
