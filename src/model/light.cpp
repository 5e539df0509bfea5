#include "model/light.h"

#include <GL/gl.h>

#include <array>
#include <ostream>

#include "lexer/flags.h"

int Light::parseLightFlags(std::istream& in, const char* sizeFlag, double& size) {
    std::array<FlagSpec, 2> flags{{{"-n", FLAG_STRING, false, kNameSize, name_.data()},
                                   {sizeFlag, FLAG_DOUBLE, false, static_cast<int>(sizeof(double)), &size}}};
    int count = static_cast<int>(flags.size());
    return parseFlags(in, flags.data(), count);
}

std::ostream& Light::writeHead(std::ostream& out, const char* keyword, const char* sizeFlag,
                                double size) const {
    out << '#' << keyword;
    if (name_[0] != '\0') out << " -n " << name_.data();
    if (size != 0.0) out << ' ' << sizeFlag << ' ' << size;
    return out << " --\n";
}

void Light::setupPlaceAndColor(unsigned id, double x, double y, double z, double w) const {
    const GLenum light = static_cast<GLenum>(id);
    const GLfloat place[4] = {static_cast<GLfloat>(x), static_cast<GLfloat>(y), static_cast<GLfloat>(z),
                              static_cast<GLfloat>(w)};
    const GLfloat color[4] = {static_cast<GLfloat>(color_[0]), static_cast<GLfloat>(color_[1]),
                              static_cast<GLfloat>(color_[2]), 0.0f};
    glLightfv(light, GL_POSITION, place);
    glLightfv(light, GL_DIFFUSE, color);
    glLightfv(light, GL_SPECULAR, color);
}
