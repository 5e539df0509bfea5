// 4x4 matrices of doubles for group transforms and the camera frame, stored
// column by column (OpenGL's order): element (r, c) is at index c * 4 + r.
// Points and vectors are columns multiplied from the left.
#pragma once

#include <array>
#include <iosfwd>

#include "math/tuple.h"

class Matrix {
public:
    // All zeros.
    Matrix() : m_{} {}

    double& operator()(int r, int c) { return m_[c * 4 + r]; }
    double operator()(int r, int c) const { return m_[c * 4 + r]; }

    // The 16 elements column by column, for OpenGL's matrix calls.
    const double* data() const { return m_.data(); }

    static Matrix identity();
    // The identity with (x, y, z) in column 3.
    static Matrix translation(double x, double y, double z);
    // The identity with (x, y, z) on the first three diagonal places.
    static Matrix scaling(double x, double y, double z);
    // Right-handed turn by angle degrees about the axis (ax, ay, az), which
    // need not be unit length. A zero-length (or non-finite) axis gives the
    // identity and a "WARNING: " line.
    static Matrix rotation(double angle, double ax, double ay, double az);

    Matrix operator*(const Matrix& b) const;

    // Applies the upper three rows; row 3 is ignored and nothing is divided.
    Point3 transformPoint(const Point3& p) const;
    // As transformPoint without the translation column.
    Vector3 transformVector(const Vector3& v) const;

    Matrix transpose() const;
    // Gauss-Jordan elimination with the first non-zero pivot. A singular
    // matrix is written as a note (lexer/report.h) followed by "is not an
    // invertible matrix." and the identity is returned.
    Matrix inverse() const;

private:
    std::array<double, 16> m_;
};

// Reads 16 numbers in row order (row 0 columns 0 to 3, then row 1, ...).
// Elements whose read failed are 0 and the stream stays failed.
std::istream& readMatrix(std::istream& in, Matrix& m);
// Writes four lines, one per row, each element followed by one blank.
std::ostream& writeMatrix(std::ostream& out, const Matrix& m);
