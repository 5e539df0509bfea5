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
    // The eye point, direction, up vector and half-height angle as the
    // numbers that follow "#camera", with every digit a double needs to be
    // read back as the same value; for a frame as read, the direction and
    // up vector as they were given.
    std::ostream& writeValues(std::ostream& out) const;

    // The camera that reading writeValues' numbers gives, so a scene given
    // them shows exactly the picture traced through it. A frame as read
    // (not turned since) is itself: writeValues gives the numbers it was
    // read from. A turned frame is what read makes of its numbers (read
    // makes the frame orthonormal again, which moves a turned camera's
    // vectors by a rounding error or so); that camera in turn writes the
    // same numbers.
    Camera settled() const;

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
    // The distance from the eye to the image plane, in pixel widths, for an
    // image of this many rows: the plane is that many pixels high there.
    double imagePlaneDistance(int height) const;
    // Whether rays through an image of this many rows have a direction:
    // false without a viewing direction, and when the field of view is so
    // narrow that the image plane lies further than a direction can reach
    // (the square of its distance passes the largest number), where every
    // ray would lose its direction. The picture then shows only the
    // background.
    bool seesImage(int height) const;

private:
    // Read's last step: the up vector made perpendicular to the view, and
    // the three vectors made unit length.
    void makeOrthonormal();
    // After a turn: the frame is no longer as read unless nothing moved.
    void frameTurned();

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
    // While the frame is as read: the direction and up vector as given,
    // which read turns into this very frame again.
    bool frameAsRead_ = false;
    Vector3 givenDirection_;
    Vector3 givenUp_;
};

inline std::istream& operator>>(std::istream& in, Camera& c) { return c.read(in); }
inline std::ostream& operator<<(std::ostream& out, const Camera& c) { return c.write(out); }
