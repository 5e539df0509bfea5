// The environment ("#environment -f image -- strength"): an equirectangular
// picture of linear light (OpenEXR or Radiance HDR) around the scene, the
// radiance of every ray that leaves it, times the strength.
//
// Mapping: +y is up. A direction d = (x, y, z) of unit length is the point
// u = 1/2 + atan2(x, -z) / 2 pi, v = acos(y) / pi of the picture, u from its
// left edge to its right, v from its top row (straight up) to its bottom
// row (straight down). The picture's centre is the direction -z (where the
// default camera looks), u = 3/4 is +x and u = 0 (the left and right edges)
// is +z: seen from inside, the picture is not mirrored. Each pixel's colour
// is constant over its part of the sphere (no filtering), so a picture of one
// colour L is the uniform environment L.
//
// Importance sampling: a piecewise-constant distribution over the picture,
// each pixel weighted by its luminance (of its channels above 0) times
// sin(theta) at its row, the solid angle it covers; built once when the
// directive is read. A direction is drawn with a density per solid angle of
// p(u, v) / (2 pi^2 sin(theta)).
//
// Memory: 12 bytes a pixel for the picture and 4 for the distribution (16,
// counted against the budget for textures and bump maps).
#pragma once

#include <iosfwd>
#include <string>

#include "image/float_image.h"
#include "math/distribution_2d.h"
#include "math/tuple.h"

class ImageCache;

class Environment {
public:
    // Bytes a pixel of the picture costs, counted against the budget.
    static constexpr std::size_t kBytesPerPixel = 16;

    Environment() = default;

    // Reads "-f <image> -- <strength>" after the keyword; the file is looked
    // for relative to directory. A bad directive (a flag without its value,
    // no -f, a missing or unreadable file, a file of another format, one
    // over what the budget has left, a strength that is negative or not a
    // finite number) is reported with one "ERROR: " line and leaves the
    // environment unset; the stream fails only where the directive could
    // not be read at all.
    std::istream& read(std::istream& in, const char* directory, ImageCache& images);
    // "#environment -f <path> -- <strength>" and a line end; nothing when unset.
    std::ostream& write(std::ostream& out) const;

    bool isSet() const { return !image_.empty(); }
    // The path the picture was read from, as written back (absolute where
    // the file exists).
    const std::string& path() const { return savedPath_; }
    int width() const { return image_.width; }
    int height() const { return image_.height; }
    double strength() const { return strength_; }

    // The light arriving from the unit direction `toward` (pointing away
    // from the scene), times the strength.
    Color3 radiance(const Vector3& toward) const;

    // Whether directions can be drawn (a picture with some light).
    bool sampled() const { return !distribution_.empty(); }
    struct Draw {
        Vector3 toward;   // unit direction away from the scene
        Color3 radiance;  // what arrives from it
        double density = 0.0;  // per solid angle; 0 when nothing was drawn
    };
    // A direction for two numbers in [0, 1).
    Draw draw(double u, double v) const;
    // The density per solid angle with which draw gives the unit direction.
    double density(const Vector3& toward) const;

private:
    FloatImage image_;
    Distribution2D distribution_;
    double strength_ = 0.0;
    std::string savedPath_;
};
