#include "model/lens.h"

#include <cmath>
#include <cstring>
#include <iostream>

#include "lexer/limits.h"
#include "math/constants.h"
#include "lexer/tokens.h"

std::istream& Lens::read(std::istream& in) {
    set_ = false;
    aperture_ = 0.0;
    focalDistance_ = 0.0;

    char token[kTokenSize] = {};
    readToken(in, token, kTokenSize);
    if (in.fail()) {
        std::cerr << "ERROR: Lens: unknown stream error" << std::endl;
        return in;
    }
    if (std::strncmp(token, "--", 2) != 0) {
        std::cerr << "ERROR: Lens: expected -- before the aperture and focal distance, read \"" << token << "\""
                  << std::endl;
        in.setstate(std::ios::failbit);
        return in;
    }
    const double aperture = readDouble(in);
    const double focalDistance = readDouble(in);
    if (in.fail()) {
        std::cerr << "ERROR: Lens: unknown stream error" << std::endl;
        return in;
    }
    bool good = true;
    if (!(aperture >= 0.0)) {
        std::cerr << "ERROR: Lens: aperture " << aperture << ": the lens radius must be at least 0" << std::endl;
        good = false;
    }
    if (!(focalDistance > 0.0)) {
        std::cerr << "ERROR: Lens: focal distance " << focalDistance << ": it must be greater than 0" << std::endl;
        good = false;
    }
    // Beyond this every lens ray's origin or direction overflows.
    if (good && !withinLargestMagnitude(aperture)) {
        std::cerr << "ERROR: Lens: aperture " << aperture << ": the lens radius may be at most " << kLargestMagnitude
                  << std::endl;
        good = false;
    }
    if (good && !withinLargestMagnitude(focalDistance)) {
        std::cerr << "ERROR: Lens: focal distance " << focalDistance << ": it may be at most " << kLargestMagnitude
                  << std::endl;
        good = false;
    }
    if (!good) return in;  // read on, with the pinhole
    set_ = true;
    aperture_ = aperture;
    focalDistance_ = focalDistance;
    return in;
}

bool Lens::acceptable(double aperture, double focalDistance) {
    return aperture >= 0.0 && focalDistance > 0.0 && withinLargestMagnitude(aperture) &&
           withinLargestMagnitude(focalDistance);
}

std::ostream& Lens::write(std::ostream& out) const {
    return out << "#lens -- " << aperture_ << ' ' << focalDistance_ << '\n';
}

Ray lensRay(const Point3& eye, const Vector3& right, const Vector3& up, double radius, const Point3& sharp,
            const SamplePoint2& disc) {
    const Point3 origin = eye + right * (radius * disc.x) + up * (radius * disc.y);
    Ray ray;
    ray.setOrigin(origin);
    ray.setDirection(Vector3(origin, sharp));
    return ray;
}
