/*
 * Turns a picture wrapped round the whole scene into light arriving from every direction. Reading
 * loads the picture and weighs its pixels into a distribution; afterwards one query gives the
 * light seen along a direction, another draws a direction in proportion to that light, and a third
 * gives the density of such a draw. All three share one mapping between unit directions and the
 * unit square, so a change to it must be made in both its forward and its inverse form.
 */
#include "model/environment.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <iostream>
#include <vector>

#include "lexer/flags.h"
#include "lexer/limits.h"
#include "lexer/paths.h"
#include "lexer/report.h"
#include "lexer/tokens.h"
#include "math/constants.h"
#include "model/image_cache.h"

namespace {

constexpr double kTwoPi = 2.0 * kPi;

// Luminance of the channels above 0: how much light a pixel sends.
double luminance(const float* rgb) {
    return 0.2126 * std::max(0.0f, rgb[0]) + 0.7152 * std::max(0.0f, rgb[1]) + 0.0722 * std::max(0.0f, rgb[2]);
}

// The point of the picture's square for a unit direction (see the header).
SamplePoint2 squarePoint(const Vector3& d) {
    // The direction (0, 0, -1) lands at x = 0.5, and (1, 0, 0) at x = 0.75, y = 0.5; straight up
    // (+y) is the top row, y = 0.
    SamplePoint2 p;
    p.x = 0.5 + std::atan2(d[0], -d[2]) / kTwoPi;
    // Rounding can leave a unit vector's component slightly above 1, where acos would give NaN.
    p.y = std::acos(std::min(1.0, std::max(-1.0, d[1]))) / kPi;
    if (!(p.x >= 0.0 && p.x < 1.0)) p.x = 0.0;  // atan2 of pi, +z: the left edge, where the right one ends
    return p;
}

}  // namespace

// Starts from an empty environment and sets the members only at the end, so each early return
// leaves none set.
std::istream& Environment::read(std::istream& in, const char* directory, ImageCache& images) {
    *this = Environment();
    std::array<char, kPathSize> fileName{};
    FlagSpec table[1] = {{"-f", FLAG_STRING, true, kPathSize, fileName.data()}};
    int flagCount = 1;
    if (parseFlags(in, table, flagCount) < 0) {
        report::error(report::here(), "Environment: flag parsing failed!");
        return in;
    }
    const double strength = readDouble(in);
    if (in.fail()) {
        report::error(report::here(), "Environment: unknown stream error");
        return in;
    }
    // The directive itself was read whatever is wrong below: the scene's
    // reading goes on without an environment.
    if (!(strength >= 0.0) || !std::isfinite(strength)) {
        // The negated comparison also catches NaN, for which every comparison is false.
        report::error(report::here(), "Environment: strength ", strength, ": it must be a finite number of at least 0");
        return in;
    }
    std::array<char, kPathSize> path{};
    if (!joinPath(path, directory, fileName.data())) {
        report::error(report::here(), "Environment: path of the image longer than ", kPathSize - 1, " characters: ",
                      directory, "/", fileName.data());
        return in;
    }
    FloatImage image;
    std::string reason;
    const std::size_t left = images.bytesLeft();
    switch (readFloatImage(path.data(), left, kBytesPerPixel, "environment image", image, reason)) {
        case FloatImageRead::Read:
            break;
        case FloatImageRead::NotOpened:
            report::error(report::here(), "Environment: couldn't open image ", path.data(), ": ", reason);
            return in;
        case FloatImageRead::WrongFormat:
            report::error(report::here(), "Environment: image ", path.data(), " is not an OpenEXR or Radiance HDR file");
            return in;
        case FloatImageRead::Unreadable:
            report::error(report::here(), "Environment: image ", path.data(), " not read: ", reason);
            return in;
        case FloatImageRead::OverLimit:
            report::error(report::here(), "Environment: image ", path.data(), " of ", image.width, " x ", image.height,
                          " pixels does not fit in the ", left >> 20, " MB left of the ", images.budgetBytes() >> 20,
                          " MB for textures and bump maps (", kBytesPerPixel, " bytes a pixel)");
            return in;
    }
    // Charged only once the image has been accepted, so a refused one takes nothing from the
    // budget.
    images.charge(std::size_t(image.width) * std::size_t(image.height) * kBytesPerPixel);

    // Each pixel's weight: its light times the solid angle its row covers.
    std::vector<float> weights(std::size_t(image.width) * std::size_t(image.height));
    for (int y = 0; y < image.height; ++y) {
        // Taken at the row's centre: with 4 rows the top one gets sin(pi/8) = 0.38 and the second
        // sin(3 pi/8) = 0.92, since rows shrink towards the poles.
        const double sinTheta = std::sin(kPi * (y + 0.5) / image.height);
        for (int x = 0; x < image.width; ++x)
            weights[std::size_t(y) * std::size_t(image.width) + x] =
                static_cast<float>(luminance(image.at(x, y)) * sinTheta);
    }
    // The strength scales every pixel alike, so the weights leave it out. This must come before
    // the move below, while image still holds its size.
    if (strength > 0.0) distribution_ = Distribution2D(weights, image.width, image.height);
    image_ = std::move(image);
    strength_ = strength;
    std::array<char, kPathSize> saved{};
    savedPath_ = savedPath(saved, directory, fileName.data()) ? saved.data() : path.data();
    return in;
}

std::ostream& Environment::write(std::ostream& out) const {
    if (!isSet()) return out;
    return out << "#environment -f " << savedPath_ << " -- " << strength_ << '\n';
}

Color3 Environment::radiance(const Vector3& toward) const {
    if (!isSet()) return Color3();
    const SamplePoint2 p = squarePoint(toward);
    // The clamp matters for y: straight down gives p.y = 1, which would index one row past the
    // last.
    const int x = std::min(image_.width - 1, std::max(0, static_cast<int>(p.x * image_.width)));
    const int y = std::min(image_.height - 1, std::max(0, static_cast<int>(p.y * image_.height)));
    const float* rgb = image_.at(x, y);
    return Color3(rgb[0] * strength_, rgb[1] * strength_, rgb[2] * strength_);
}

Environment::Draw Environment::draw(double u, double v) const {
    Draw result;
    if (!sampled()) return result;
    const Distribution2D::Draw cell = distribution_.draw(u, v);
    if (!(cell.density > 0.0)) return result;
    // Inverse of squarePoint: x = 0.75 gives phi = pi/2, which at y = 0.5 is the direction (1, 0,
    // 0) again.
    const double phi = kTwoPi * cell.point.x - kPi;
    const double theta = kPi * cell.point.y;
    const double sinTheta = std::sin(theta);
    if (!(sinTheta > 0.0)) return result;
    result.toward = Vector3(sinTheta * std::sin(phi), std::cos(theta), -sinTheta * std::cos(phi));
    // From density over the square to density over solid angle: a step dx dy covers 2 pi^2
    // sin(theta) dx dy, so a density of 1 at the horizon becomes about 0.051.
    result.density = cell.density / (2.0 * kPi * kPi * sinTheta);
    result.radiance = radiance(result.toward);
    return result;
}

// Uses the same conversion as draw, so both describe one distribution over directions. At y = 0
// the sine is 0, and 0 is returned instead of dividing by it.
double Environment::density(const Vector3& toward) const {
    if (!sampled()) return 0.0;
    const SamplePoint2 p = squarePoint(toward);
    const double sinTheta = std::sin(kPi * p.y);
    if (!(sinTheta > 0.0)) return 0.0;
    return distribution_.density(p.x, p.y) / (2.0 * kPi * kPi * sinTheta);
}
