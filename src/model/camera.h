// The scene's single view: eye point, unit viewing direction, unit up and
// right vectors and half the vertical field of view; the mouse turns and
// moves it through the navigation operations. "#camera -l --" gives it
// instead by the eye, a point looked at, an up vector and the horizontal
// field of view, which fixes the vertical one only with the picture's size.
#pragma once

#include <iosfwd>

#include "math/tuple.h"

class Camera {
public:
    // Reads the eye point, direction, up vector and half-height angle that
    // follow "#camera", then makes the frame orthonormal. After the flag
    // "-l" and "--": the eye point, the point looked at, the up vector and
    // the horizontal field of view in degrees (above 0, below 180; another
    // is an "ERROR: " line and the camera stays as it was).
    std::istream& read(std::istream& in);
    // The camera as it was read: either form, the look-at form with the
    // numbers given until the camera is turned or moved, and then with the
    // eye, a point as far ahead along the view and the up vector it has.
    std::ostream& write(std::ostream& out) const;
    // The eye point, direction, up vector and half-height angle (for a
    // picture of width x height) as the numbers that follow "#camera", with
    // every digit a double needs to be read back as the same value; for a
    // frame as read, the direction and up vector as they were given.
    std::ostream& writeValues(std::ostream& out, int width, int height) const;

    // The camera that reading writeValues' numbers gives, so a scene given
    // them shows exactly the picture traced through it. A frame as read
    // (not turned since) is itself: writeValues gives the numbers it was
    // read from. A turned frame is what read makes of its numbers (read
    // makes the frame orthonormal again, which moves a turned camera's
    // vectors by a rounding error or so); that camera in turn writes the
    // same numbers.
    Camera settled() const;

    void beginNavigation();
    void endNavigation();
    void rotate(double dx, double dy);
    // As rotate, with the eye carried round the point centre by the same
    // turn: a point of the scene at centre stays where the picture shows it.
    void orbit(const Point3& centre, double dx, double dy);
    void roll(double d);
    void translate(double a, double b, double c);

    const Point3& position() const { return position_; }
    const Vector3& direction() const { return direction_; }
    // False when the viewing direction was read as zero: the camera then
    // looks nowhere and the ray tracer sees only the background.
    bool hasDirection() const { return direction_.dot(direction_) != 0.0; }
    const Vector3& up() const { return up_; }
    const Vector3& right() const { return right_; }
    // The half-height angle read; 0 for a camera given by its horizontal
    // field of view.
    double halfHeightAngle() const { return halfHeightAngle_; }
    // The horizontal field of view read, in degrees; 0 for a camera given by
    // its half-height angle.
    double horizontalAngle() const { return horizontalAngle_; }
    // Half the vertical field of view, in degrees, of a picture of width x
    // height: the half-height angle, or the one the horizontal field of view
    // gives for that shape.
    double halfHeightAngle(int width, int height) const;
    // The distance from the eye to the image plane, in pixel widths, for an
    // image of this size: the plane is height pixels high there.
    double imagePlaneDistance(int width, int height) const;
    // Whether rays through an image of this many rows have a direction:
    // false without a viewing direction, and when the field of view is so
    // narrow that the image plane lies further than a direction can reach
    // (the square of its distance passes the largest number), where every
    // ray would lose its direction. The picture then shows only the
    // background.
    bool seesImage(int width, int height) const;

private:
    // Read's steps after the numbers: the frame made orthonormal, the
    // warnings and the stream's failure told.
    std::istream& finishReading(std::istream& in);
    // Read's last step: the up vector made perpendicular to the view, and
    // the three vectors made unit length.
    void makeOrthonormal();
    // rotate's turn for the accumulated angles, applied to the saved frame;
    // the turn itself, for orbit.
    struct Turn;
    Turn turnBy(double dx, double dy);
    // After a turn: the frame is no longer as read unless nothing moved.
    void frameTurned();

    Point3 position_;
    Vector3 direction_;
    Vector3 up_;
    Vector3 right_;
    double halfHeightAngle_ = 0.0;
    double horizontalAngle_ = 0.0;
    // The look-at form's target as given, written back (with givenUp_)
    // until the camera is turned or moved.
    Point3 target_;
    double targetDistance_ = 0.0;  // from the eye as given
    bool givenFrame_ = false;
    bool navigating_ = false;
    Vector3 savedUp_;
    Vector3 savedDirection_;
    Vector3 savedRight_;
    Point3 savedPosition_;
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
