// The interface of the three light sources. For every shaded hit the ray
// tracer asks each light, in file order, whether the hit is in its shadow
// and, if not, for its specular and diffuse contributions.
#pragma once

#include <array>
#include <cstddef>
#include <iosfwd>

#include "math/tuple.h"
#include "lexer/limits.h"
#include "model/sample_context.h"

struct Intersection;
class ShapeGroup;

class Light {
public:
    Light() = default;
    virtual ~Light() = default;
    Light(const Light&) = delete;
    Light& operator=(const Light&) = delete;

    virtual Color3 getDiffuse(const Intersection& rec) const = 0;
    virtual Color3 getSpecular(const Intersection& rec) const = 0;
    virtual bool isInShadow(const Intersection& rec, const ShapeGroup& root) const = 0;
    // The share of the light that reaches the hit, from 0 to 1. A light
    // without a size, or a context asking for at most one shadow ray, gives
    // isInShadow's answer: 0 when shadowed, else 1. A light with a size casts
    // context.shadowRays rays towards points spread over it and gives the
    // share of them that arrive. `lightIndex` is the light's place in the
    // scene, which keeps the points of two lights apart.
    virtual double reach(const Intersection& rec, const ShapeGroup& root, const SampleContext& context,
                         std::size_t lightIndex) const;
    virtual std::istream& read(std::istream& in) = 0;
    virtual std::ostream& write(std::ostream& out) const = 0;
    // Configures and enables the OpenGL light `id` (GL_LIGHT0 + index).
    virtual void setupOpenGL(unsigned id) const = 0;
    virtual void drawOpenGL() const = 0;

    const Color3& color() const { return color_; }
    const char* name() const { return name_.data(); }

protected:
    // Parses the flag list of a light directive: the optional -n name and
    // the optional real-number size flag `sizeFlag` stored in `size`;
    // parseFlags' result.
    int parseLightFlags(std::istream& in, const char* sizeFlag, double& size);
    // The specular term of light of colour `arriving` travelling along the
    // unit vector `incoming` onto the hit: the material's specular colour
    // times the cosine between the mirrored light and the direction back to
    // the viewer, raised to the shininess; black when that cosine is negative.
    static Color3 specularTerm(const Vector3& incoming, const Color3& arriving, const Intersection& rec);
    // Writes "#<keyword>[ -n <name>][ <sizeFlag> <size>] --" and a line
    // end; the size is written only when it is not 0.
    std::ostream& writeHead(std::ostream& out, const char* keyword, const char* sizeFlag, double size) const;
    // Sets the OpenGL light's position (x, y, z, w) and its diffuse and
    // specular colours (the light's colour with alpha 0), in single precision.
    void setupPlaceAndColor(unsigned id, double x, double y, double z, double w) const;

    Color3 color_;
    std::array<char, kNameSize> name_{};
};

inline std::istream& operator>>(std::istream& in, Light& l) { return l.read(in); }
inline std::ostream& operator<<(std::ostream& out, const Light& l) { return l.write(out); }
