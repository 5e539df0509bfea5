/*
 * Reads, checks and writes the lens directive, and builds the rays that leave its disc. A read
 * clears the lens first and stores both numbers together only after every check has passed, so a
 * failed one leaves a pinhole. lensRay uses no Lens state: its caller passes the radius and the
 * sharp point.
 */
#include "model/lens.h"

#include <cmath>
#include <cstring>
#include <istream>

#include "lexer/limits.h"
#include "lexer/report.h"
#include "math/constants.h"
#include "lexer/tokens.h"

std::istream& Lens::read(std::istream& in) {
    set_ = false;
    aperture_ = 0.0;
    focalDistance_ = 0.0;

    char token[kTokenSize] = {};
    readToken(in, token, kTokenSize);
    if (in.fail()) {
        report::error(report::here(), "Lens: unknown stream error");
        return in;
    }
    if (std::strncmp(token, "--", 2) != 0) {
        report::error(report::here(), "Lens: expected -- before the aperture and focal distance, read \"", token, "\"");
        // The token itself was read without trouble, so the failure is set by hand for the caller
        // to see.
        in.setstate(std::ios::failbit);
        return in;
    }
    const double aperture = readDouble(in);
    const double focalDistance = readDouble(in);
    if (in.fail()) {
        report::error(report::here(), "Lens: unknown stream error");
        return in;
    }
    bool good = true;
    // Negated so that NaN, for which >= is false, is refused along with negative values; 0 passes.
    if (!(aperture >= 0.0)) {
        report::error(report::here(), "Lens: aperture ", aperture, ": the lens radius must be at least 0");
        good = false;
    }
    if (!(focalDistance > 0.0)) {
        report::error(report::here(), "Lens: focal distance ", focalDistance, ": it must be greater than 0");
        good = false;
    }
    // Beyond this every lens ray's origin or direction overflows.
    if (good && !withinLargestMagnitude(aperture)) {
        report::error(report::here(), "Lens: aperture ", aperture, ": the lens radius may be at most ",
                      kLargestMagnitude);
        good = false;
    }
    if (good && !withinLargestMagnitude(focalDistance)) {
        report::error(report::here(), "Lens: focal distance ", focalDistance, ": it may be at most ",
                      kLargestMagnitude);
        good = false;
    }
    if (!good) return in;  // read on, with the pinhole
    set_ = true;
    aperture_ = aperture;
    focalDistance_ = focalDistance;
    return in;
}

bool Lens::acceptable(double aperture, double focalDistance) {
    // The same four conditions as in read, which tests them one by one to report each; change both
    // together.
    return aperture >= 0.0 && focalDistance > 0.0 && withinLargestMagnitude(aperture) &&
           withinLargestMagnitude(focalDistance);
}

std::ostream& Lens::write(std::ostream& out) const {
    return out << "#lens -- " << aperture_ << ' ' << focalDistance_ << '\n';
}

Ray lensRay(const Point3& eye, const Vector3& right, const Vector3& up, double radius, const Point3& sharp,
            const SamplePoint2& disc) {
    // With radius 2 and disc (0.5, 0) the ray starts 1 along right from the eye; disc (0, 0) gives
    // the eye itself.
    const Point3 origin = eye + right * (radius * disc.x) + up * (radius * disc.y);
    Ray ray;
    ray.setOrigin(origin);
    ray.setDirection(Vector3(origin, sharp));
    return ray;
}
