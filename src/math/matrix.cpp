// Matrix arithmetic, inversion, the transform builders and the text form.
#include "math/matrix.h"

#include <cmath>
#include <istream>

#include "lexer/report.h"
#include "lexer/tokens.h"

Matrix Matrix::identity() {
    Matrix m;
    for (int i = 0; i < 4; ++i) m(i, i) = 1.0;
    return m;
}

// Column 3 is added by transformPoint and left out by transformVector, so a translation moves
// points but not directions.
Matrix Matrix::translation(double x, double y, double z) {
    Matrix m = identity();
    m(0, 3) = x;
    m(1, 3) = y;
    m(2, 3) = z;
    return m;
}

Matrix Matrix::scaling(double x, double y, double z) {
    Matrix m = identity();
    m(0, 0) = x;
    m(1, 1) = y;
    m(2, 2) = z;
    return m;
}

Matrix Matrix::rotation(double angle, double ax, double ay, double az) {
    // The axis is divided by the square root of its summed squares. Only
    // when that sum underflows to 0 or overflows does the scaled hypot stand
    // in, so a tiny or huge axis still gives its direction.
    double length = std::sqrt(ax * ax + ay * ay + az * az);
    if (length == 0.0 || !std::isfinite(length)) length = std::hypot(ax, ay, az);
    // Still 0 or non-finite after hypot means that the axis has no usable direction.
    if (length == 0.0 || !std::isfinite(length)) {
        report::warning(report::here(), "rotation about a zero-length axis ignored");
        return identity();
    }
    const double x = ax / length, y = ay / length, z = az / length;
    // Degrees to radians, as std::cos and std::sin expect.
    const double theta = angle * 0.017453292519943295;
    const double c = std::cos(theta), s = std::sin(theta), t = 1.0 - c;
    Matrix m = identity();
    // Rodrigues' formula for a unit axis. With 90 degrees about z, c is about 0 and s is 1, so
    // m(1, 0) = 1 and m(0, 1) = -1: the x axis turns onto the y axis.
    m(0, 0) = t * x * x + c;
    m(0, 1) = t * x * y - z * s;
    m(0, 2) = t * x * z + y * s;
    m(1, 0) = t * x * y + z * s;
    m(1, 1) = t * y * y + c;
    m(1, 2) = t * y * z - x * s;
    m(2, 0) = t * x * z - y * s;
    m(2, 1) = t * y * z + x * s;
    m(2, 2) = t * z * z + c;
    return m;
}

// With column vectors, a * b applies b first and then a. The sum goes into a separate matrix, so
// neither operand changes while it is being read.
Matrix Matrix::operator*(const Matrix& b) const {
    const Matrix& a = *this;
    Matrix p;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k) sum += a(i, k) * b(k, j);
            p(i, j) = sum;
        }
    return p;
}

Point3 Matrix::transformPoint(const Point3& p) const {
    const Matrix& m = *this;
    Point3 r;
    for (int i = 0; i < 3; ++i) r[i] = m(i, 3) + m(i, 0) * p[0] + m(i, 1) * p[1] + m(i, 2) * p[2];
    return r;
}

Vector3 Matrix::transformVector(const Vector3& v) const {
    const Matrix& m = *this;
    Vector3 r;
    for (int i = 0; i < 3; ++i) r[i] = m(i, 0) * v[0] + m(i, 1) * v[1] + m(i, 2) * v[2];
    return r;
}

Matrix Matrix::transpose() const {
    Matrix t;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) t(i, j) = (*this)(j, i);
    return t;
}

namespace {

// A matrix as a part of a message: its rows, one a line.
struct Rows {
    // Held by reference, so a Rows must not outlive its matrix; inverse() passes a temporary one.
    const Matrix& matrix;
};

std::ostream& operator<<(std::ostream& out, const Rows& rows) { return writeMatrix(out, rows.matrix); }

}  // namespace

// Each row operation that reduces p to the identity is also applied to q, which starts as the
// identity and so ends as the inverse. The first loop leaves p upper triangular with ones on the
// diagonal; the second clears what is above it.
Matrix Matrix::inverse() const {
    Matrix p = *this;
    Matrix q = identity();
    for (int r = 0; r < 4; ++r) {
        int s = r;
        while (s < 4 && p(s, r) == 0.0) ++s;
        if (s == 4) {
            // Prints *this because p is already partly reduced by now.
            report::note(Rows{*this}, "is not an invertible matrix.\n");
            return identity();
        }
        if (s != r) {
            for (int c = 0; c < 4; ++c) {
                std::swap(p(s, c), p(r, c));
                std::swap(q(s, c), q(r, c));
            }
        }
        // Copied first, since p(r, r) itself becomes 1 during the loop and the later columns still
        // need the old divisor.
        const double x = p(r, r);
        if (x != 1.0) {
            for (int c = 0; c < 4; ++c) {
                p(r, c) /= x;
                q(r, c) /= x;
            }
        }
        for (int m = r + 1; m < 4; ++m) {
            // Also a copy: the step c = r sets p(m, r) to 0 while the remaining columns still need
            // the factor.
            const double f = p(m, r);
            for (int c = 0; c < 4; ++c) {
                p(m, c) -= f * p(r, c);
                q(m, c) -= f * q(r, c);
            }
        }
    }
    // Columns are cleared from the last to the first, so row s of q is final before it is
    // subtracted from the rows above. Row s of p then holds only its diagonal 1, so p(k, s) is the
    // one element of p that changes.
    for (int s = 3; s >= 1; --s)
        for (int k = s - 1; k >= 0; --k) {
            const double f = p(k, s);
            p(k, s) = 0.0;
            for (int c = 0; c < 4; ++c) q(k, c) -= f * q(s, c);
        }
    return q;
}

std::istream& readMatrix(std::istream& in, Matrix& m) {
    // Rows form the outer loop because the text runs row by row, although storage runs by column.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) m(r, c) = readDouble(in);
    return in;
}

// The elements come out in the order readMatrix takes them, with the precision and format set on
// the stream.
std::ostream& writeMatrix(std::ostream& out, const Matrix& m) {
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) out << m(r, c) << ' ';
        out << '\n';
    }
    return out;
}
