// The interface of the three light sources. For every shaded point the
// integrator asks each light, in file order, for its sample there: the way
// its light arrives (direction, distance, colour) and the shape its shadow
// rays spread over. The material turns a sample into its reflection terms
// (Material::diffuseTerm, Material::specularTerm) and the renderer's
// visibility test casts the shadow rays; a light does neither.
#pragma once

#include <array>
#include <iosfwd>

#include "math/sampling.h"
#include "math/tuple.h"
#include "lexer/limits.h"

// The unit direction from a light at a position to a point, and the
// distance between them.
struct LightPath {
    Vector3 direction;
    double distance = 0.0;
};
inline LightPath lightPathTo(const Point3& position, const Point3& point) {
    LightPath path;
    path.direction = Vector3(position, point);
    path.distance = path.direction.length();
    path.direction.normalize();
    return path;
}

// What a light's shadow rays aim at.
struct LightShape {
    enum class Kind {
        kNowhere,   // the light arrives from nowhere: it is dark everywhere and casts no ray
        kPoint,     // a point at `position`
        kDisc,      // a disc of `radius` around `position`, facing the lit point
        kDistant,   // a direction at infinity: the sample's direction
        kCone,      // the directions within the cone of cosine `cosHalfAngle` around the sample's direction
    };
    Kind kind = Kind::kNowhere;
    Point3 position;
    double radius = 0.0;
    // kCone: a frame around the sample's direction, owned by the light.
    const OrthonormalFrame* frame = nullptr;
    double cosHalfAngle = 1.0;
};

// How one light arrives at one point.
struct LightSample {
    // The unit direction the light travels from its centre onto the point,
    // and the distance from the centre (infinite for a light at infinity).
    Vector3 direction;
    double distance = 0.0;
    // The light that arrives there, attenuated and faded, before the
    // material and the shadows.
    Color3 color;
    LightShape shape;
};

class DirectionalLight;
class PointLight;
class SpotLight;

// The kinds of light, for code that treats each in its own way without the
// lights knowing it (the preview sets up an OpenGL light for each).
class LightVisitor {
public:
    virtual ~LightVisitor() = default;
    virtual void visit(const DirectionalLight& light) = 0;
    virtual void visit(const PointLight& light) = 0;
    virtual void visit(const SpotLight& light) = 0;
};

class Light {
public:
    Light() = default;
    virtual ~Light() = default;
    Light(const Light&) = delete;
    Light& operator=(const Light&) = delete;

    // The light's sample at `point`: a function of the light and the point.
    virtual LightSample sample(const Point3& point) const = 0;
    virtual std::istream& read(std::istream& in) = 0;
    virtual std::ostream& write(std::ostream& out) const = 0;
    // Calls the visitor's visit for this light's kind.
    virtual void accept(LightVisitor& visitor) const = 0;

    const Color3& color() const { return color_; }
    const char* name() const { return name_.data(); }

protected:
    // Parses the flag list of a light directive: the optional -n name and
    // the optional real-number size flag `sizeFlag` stored in `size`;
    // parseFlags' result.
    int parseLightFlags(std::istream& in, const char* sizeFlag, double& size);
    // Writes "#<keyword>[ -n <name>][ <sizeFlag> <size>] --" and a line
    // end; the size is written only when it is not 0.
    std::ostream& writeHead(std::ostream& out, const char* keyword, const char* sizeFlag, double size) const;

    Color3 color_;
    std::array<char, kNameSize> name_{};
};

inline std::istream& operator>>(std::istream& in, Light& l) { return l.read(in); }
inline std::ostream& operator<<(std::ostream& out, const Light& l) { return l.write(out); }
