// The scene's single view: eye point, unit viewing direction, unit up and
// right vectors and half the vertical field of view; the mouse turns and
// moves it through the navigation operations.
#pragma once

#include <iosfwd>

#include "math/tuple.h"

class Camera {
public:
    // Reads the eye point, direction, up vector and half-height angle that
    // follow "#camera", then makes the frame orthonormal.
    std::istream& read(std::istream& in);
    std::ostream& write(std::ostream& out) const;

    // OpenGL: perspective projection and look-at view of this camera.
    void applyProjection() const;
    void applyView() const;

    void beginNavigation();
    void endNavigation();
    void rotate(double dx, double dy);
    void roll(double d);
    void translate(double a, double b, double c);

    const Point3& position() const { return position_; }
    const Vector3& direction() const { return direction_; }
    // False when the viewing direction was read as zero: the camera then
    // looks nowhere and the ray tracer sees only the background.
    bool hasDirection() const { return direction_.dot(direction_) != 0.0; }
    const Vector3& up() const { return up_; }
    const Vector3& right() const { return right_; }
    double halfHeightAngle() const { return halfHeightAngle_; }

private:
    Point3 position_;
    Vector3 direction_;
    Vector3 up_;
    Vector3 right_;
    double halfHeightAngle_ = 0.0;
    bool navigating_ = false;
    Vector3 savedUp_;
    Vector3 savedDirection_;
    Vector3 savedRight_;
    double angleX_ = 0.0;
    double angleY_ = 0.0;
};

inline std::istream& operator>>(std::istream& in, Camera& c) { return c.read(in); }
inline std::ostream& operator<<(std::ostream& out, const Camera& c) { return c.write(out); }
