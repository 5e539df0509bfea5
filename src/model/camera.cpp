#include "model/camera.h"

#include <cmath>
#include <iomanip>
#include <istream>
#include <limits>

#include "lexer/report.h"
#include "math/constants.h"
#include "model/settings.h"
#include "lexer/flags.h"
#include "lexer/tokens.h"

namespace {

// A 3x3 matrix applied to column vectors: (M v)_i = sum_j m[i][j] v_j.
struct Matrix3 {
    double m[3][3];

    Vector3 operator*(const Vector3& v) const {
        return Vector3(m[0][0] * v[0] + m[0][1] * v[1] + m[0][2] * v[2],
                       m[1][0] * v[0] + m[1][1] * v[1] + m[1][2] * v[2],
                       m[2][0] * v[0] + m[2][1] * v[1] + m[2][2] * v[2]);
    }
};

}  // namespace

std::istream& Camera::read(std::istream& in) {
    bool lookAt = false;
    if (nextTokenStartsFlags(in)) {
        FlagSpec table[1] = {{"-l", FLAG_BOOL, false, sizeof(bool), &lookAt}};
        int flagCount = 1;
        if (parseFlags(in, table, flagCount) < 0) {
            report::error(report::here(), "Camera: flag parsing failed!");
            return in;
        }
    }
    if (!lookAt) {
        in >> position_ >> direction_ >> up_;
        halfHeightAngle_ = readDouble(in);
        horizontalAngle_ = 0.0;
        givenFrame_ = false;
    } else {
        Point3 eye;
        Point3 target;
        Vector3 up;
        in >> eye >> target >> up;
        const double angle = readDouble(in);
        if (!in.fail() && !(angle > 0.0 && angle < 180.0)) {
            report::error(report::here(), "Camera: horizontal field of view ", angle,
                          ": it must be above 0 and below 180 degrees; the camera stays as it was");
            return in;
        }
        position_ = eye;
        direction_ = Vector3(eye, target);
        up_ = up;
        halfHeightAngle_ = 0.0;
        horizontalAngle_ = angle;
        target_ = target;
        targetDistance_ = Vector3(eye, target).length();
        givenFrame_ = true;
    }
    givenDirection_ = direction_;
    givenUp_ = up_;
    frameAsRead_ = !in.fail();
    return finishReading(in);
}

std::istream& Camera::finishReading(std::istream& in) {
    // Every pixel's ray would have no direction and say so; it is said once
    // here instead, and the frame is left zero.
    if (!in.fail() && !hasDirection()) {
        report::warning(report::here(), "Camera: zero direction, the picture shows only the background");
        right_ = Vector3();
        up_ = Vector3();
        return in;
    }

    makeOrthonormal();

    if (in.fail()) {
        report::error(report::here(), "Camera: unknown stream failure");
        return in;
    }
    // As for a zero direction, the rays would say so one by one; it is
    // said once here, for the image size of the settings.
    const int width = renderOptions != nullptr ? renderOptions->width : 1;
    const int height = renderOptions != nullptr ? renderOptions->height : 1;
    if (!seesImage(width, height)) {
        const bool horizontal = horizontalAngle_ != 0.0;
        report::warning(report::here(), "Camera: ", horizontal ? "horizontal field of view " : "half-height angle ",
                        horizontal ? horizontalAngle_ : halfHeightAngle_,
                        " is too narrow to trace, the picture shows only the background");
    }
    return in;
}

double Camera::halfHeightAngle(int width, int height) const {
    if (horizontalAngle_ == 0.0) return halfHeightAngle_;
    // tan(vertical / 2) = tan(horizontal / 2) * height / width: the image
    // plane's pixels are square.
    const double halfWidth = std::tan(horizontalAngle_ / 2.0 * kPi / 180.0);
    return std::atan(halfWidth * height / width) * 180.0 / kPi;
}

double Camera::imagePlaneDistance(int width, int height) const {
    return height / (2.0 * std::tan(halfHeightAngle(width, height) * kPi / 180.0));
}

bool Camera::seesImage(int width, int height) const {
    if (!hasDirection()) return false;
    const double distance = imagePlaneDistance(width, height);
    return !(std::isfinite(distance) && !std::isfinite(distance * distance));
}

std::ostream& Camera::write(std::ostream& out) const {
    if (horizontalAngle_ != 0.0) {
        // As given, until the view was turned or moved: then the eye, a
        // point as far ahead as the one given, and the up vector of now.
        const Point3 target = givenFrame_ ? target_ : position_ + direction_ * targetDistance_;
        out << "#camera -l --\n";
        out << "   " << position_ << '\n';
        out << "   " << target << '\n';
        out << "   " << (givenFrame_ ? givenUp_ : up_) << '\n';
        out << "   " << horizontalAngle_ << '\n';
        return out;
    }
    out << "#camera " << '\n';
    out << "   " << position_ << '\n';
    out << "   " << direction_ << '\n';
    out << "   " << up_ << '\n';
    out << "   " << halfHeightAngle_ << '\n';
    return out;
}

void Camera::makeOrthonormal() {
    // Keep only the part of the given up vector perpendicular to the view.
    right_ = direction_.cross(up_);
    up_ = right_.cross(direction_);
    direction_.normalize();
    right_.normalize();
    up_.normalize();
}

std::ostream& Camera::writeValues(std::ostream& out, int width, int height) const {
    const std::ios::fmtflags flags = out.flags();
    const std::streamsize precision = out.precision(std::numeric_limits<double>::max_digits10);
    out.unsetf(std::ios::floatfield);
    const Vector3& direction = frameAsRead_ ? givenDirection_ : direction_;
    const Vector3& up = frameAsRead_ ? givenUp_ : up_;
    out << position_[0] << ' ' << position_[1] << ' ' << position_[2] << "  " << direction[0] << ' '
        << direction[1] << ' ' << direction[2] << "  " << up[0] << ' ' << up[1] << ' ' << up[2] << "  "
        << halfHeightAngle(width, height);
    out.flags(flags);
    out.precision(precision);
    return out;
}

Camera Camera::settled() const {
    Camera camera = *this;
    camera.navigating_ = false;
    if (camera.frameAsRead_) return camera;
    // What read makes of this camera's numbers (writeValues gives every
    // digit, so it reads the same doubles): the numbers become the given
    // ones, which writeValues then gives again.
    camera.givenDirection_ = direction_;
    camera.givenUp_ = up_;
    camera.frameAsRead_ = true;
    if (!camera.hasDirection()) {
        camera.right_ = Vector3();
        camera.up_ = Vector3();
        return camera;
    }
    camera.makeOrthonormal();
    return camera;
}

void Camera::beginNavigation() {
    savedPosition_ = position_;
    savedDirection_ = direction_;
    savedUp_ = up_;
    savedRight_ = right_;
    angleX_ = 0.0;
    angleY_ = 0.0;
    navigating_ = true;
}

void Camera::endNavigation() { navigating_ = false; }

struct Camera::Turn {
    Matrix3 m;
};

Camera::Turn Camera::turnBy(double dx, double dy) {
    angleX_ += dx;
    angleY_ += dy;
    // No turn at all (a click, or a drag back to where it began) leaves the
    // frame exactly as it was saved: normalising it again would move its
    // vectors by a rounding error, and so the traced picture.
    if (angleX_ == 0.0 && angleY_ == 0.0) {
        direction_ = savedDirection_;
        up_ = savedUp_;
        right_ = savedRight_;
        return Turn{{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}};
    }
    givenFrame_ = false;

    // p turns about the saved up vector, q about the saved right vector.
    const double a = std::cos(angleX_ / 2);
    const Vector3 u = savedUp_ * std::sin(angleX_ / 2);
    const double b = std::cos(angleY_ / 2);
    const Vector3 v = savedRight_ * std::sin(angleY_ / 2);

    // r = p q
    const double w = a * b - u.dot(v);
    const Vector3 rv = u * b + v * a + u.cross(v);
    const double x = rv[0];
    const double y = rv[1];
    const double z = rv[2];

    // The rotation by the conjugate of r (the transpose of r's matrix).
    const Matrix3 m{{{w * w + x * x - y * y - z * z, 2 * x * y + 2 * w * z, 2 * x * z - 2 * w * y},
                     {2 * x * y - 2 * w * z, w * w - x * x + y * y - z * z, 2 * y * z + 2 * w * x},
                     {2 * x * z + 2 * w * y, 2 * y * z - 2 * w * x, w * w - x * x - y * y + z * z}}};

    direction_ = (m * savedDirection_).normalizedCopy();
    up_ = (m * savedUp_).normalizedCopy();
    right_ = direction_.cross(up_).normalizedCopy();
    up_ = right_.cross(direction_).normalizedCopy();
    frameTurned();
    return Turn{m};
}

void Camera::rotate(double dx, double dy) {
    if (!navigating_) return;
    turnBy(dx, dy);
}

void Camera::orbit(const Point3& centre, double dx, double dy) {
    if (!navigating_) return;
    const Turn turn = turnBy(dx, dy);
    position_ = centre + turn.m * Vector3(centre, savedPosition_);
}

void Camera::roll(double d) {
    if (!navigating_) return;
    givenFrame_ = false;
    angleX_ += d;

    const double c = std::cos(angleX_);
    const double s = std::sin(angleX_);
    const double X = savedDirection_[0];
    const double Y = savedDirection_[1];
    const double Z = savedDirection_[2];
    const double k = 1 - c;

    // A turn by -angleX about the saved viewing direction.
    const Matrix3 m{{{k * X * X + c, k * X * Y + s * Z, k * X * Z - s * Y},
                     {k * X * Y - s * Z, k * Y * Y + c, k * Y * Z + s * X},
                     {k * X * Z + s * Y, k * Y * Z - s * X, k * Z * Z + c}}};

    up_ = (m * savedUp_).normalizedCopy();
    right_ = direction_.cross(up_).normalizedCopy();
    up_ = right_.cross(direction_).normalizedCopy();
    frameTurned();
}

void Camera::frameTurned() {
    // A turn by nothing (a click) may still move the vectors by a rounding
    // error; the frame is then no longer the one its numbers give.
    if (direction_ != savedDirection_ || up_ != savedUp_ || right_ != savedRight_) frameAsRead_ = false;
}

void Camera::translate(double a, double b, double c) {
    givenFrame_ = false;
    position_ -= right_ * a;
    position_ += up_ * b;
    position_ -= direction_ * c;
}
