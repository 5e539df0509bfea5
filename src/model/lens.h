// The camera's lens ("#lens -- aperture focalDistance"): a disc of radius
// `aperture` around the eye, facing the viewing direction, and the distance
// along the viewing direction at which the picture is sharp. Without one, or
// with aperture 0, the camera is a pinhole: every primary ray starts at the
// eye. The lens is sampled with the pixel's jittered samples (-j); the
// sampler gives each sample's point of the lens (render/sampler.h).
#pragma once

#include <iosfwd>

#include "math/sampling.h"
#include "model/ray.h"

class Lens {
public:
    Lens() = default;
    // A lens of these values, which must be acceptable.
    Lens(double aperture, double focalDistance) : set_(true), aperture_(aperture), focalDistance_(focalDistance) {}
    // The values read accepts: an aperture of at least 0 and a focal
    // distance greater than 0, neither beyond the largest magnitude.
    static bool acceptable(double aperture, double focalDistance);

    // Reads "-- aperture focalDistance" after the keyword. A bad value is
    // reported with an "ERROR: " line and leaves the lens unset (a pinhole);
    // the stream fails only where the numbers could not be read at all.
    std::istream& read(std::istream& in);
    // "#lens -- <aperture> <focal distance>" and a line end.
    std::ostream& write(std::ostream& out) const;

    // A "#lens" was read with valid values.
    bool isSet() const { return set_; }
    // Whether primary rays leave from points of a disc rather than the eye.
    bool hasAperture() const { return set_ && aperture_ > 0.0; }
    double aperture() const { return aperture_; }
    double focalDistance() const { return focalDistance_; }

private:
    bool set_ = false;
    double aperture_ = 0.0;
    double focalDistance_ = 0.0;
};

inline std::istream& operator>>(std::istream& in, Lens& lens) { return lens.read(in); }
inline std::ostream& operator<<(std::ostream& out, const Lens& lens) { return lens.write(out); }

// The primary ray through a lens of `radius` around the eye in the plane of
// the unit vectors right and up: from the lens point at unit-disc position
// `disc` towards `sharp`, the point its pinhole ray meets at the focal
// distance.
Ray lensRay(const Point3& eye, const Vector3& right, const Vector3& up, double radius, const Point3& sharp,
            const SamplePoint2& disc);
