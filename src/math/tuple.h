// Small fixed-size value types for every position, direction, colour and
// texture coordinate: Point, Vector, Color and TexCoord, all built on the
// common base Tuple. The kind says what a tuple means (and so how the preview
// hands it to OpenGL: preview/gl_tuples.h); elements live inline, nothing is
// allocated.
#pragma once

#include <array>
#include <cmath>
#include <iostream>

#include "lexer/tokens.h"

// Writes the message of a division by zero ("cannot divide by zero ").
void reportDivideByZero();
// Writes the message of normalize on a zero vector.
void reportNormalizeZero();
// Writes the message of normalizedCopy on a zero vector (no line end).
void reportNormalizedCopyZero();

// The common base: N values of type T in index order 0 to N-1.
template <typename T, int N>
class Tuple {
public:
    static_assert(N >= 1, "a tuple holds at least one element");
    static constexpr int kSize = N;

    virtual ~Tuple() = default;

    // Element i; the caller guarantees 0 <= i < N.
    T& operator[](int i) { return values_[i]; }
    const T& operator[](int i) const { return values_[i]; }

protected:
    Tuple() : values_{} {}
    Tuple(T x, T y, T z, T w) : values_{} {
        const T given[4] = {x, y, z, w};
        for (int i = 0; i < N && i < 4; ++i) values_[i] = given[i];
    }
    Tuple(const Tuple&) = default;
    Tuple& operator=(const Tuple&) = default;

    std::array<T, N> values_;
};

// The arithmetic shared by the concrete kinds. Compound operators change the
// tuple in place and return it as its own kind; the right operand may be a
// tuple of any kind with the same size.
template <typename Kind, typename T, int N>
class TupleArithmetic : public Tuple<T, N> {
public:
    Kind& operator+=(const Tuple<T, N>& t) {
        for (int i = 0; i < N; ++i) (*this)[i] += t[i];
        return self();
    }
    Kind& operator-=(const Tuple<T, N>& t) {
        for (int i = 0; i < N; ++i) (*this)[i] -= t[i];
        return self();
    }
    Kind& operator*=(T s) {
        for (int i = 0; i < N; ++i) (*this)[i] *= s;
        return self();
    }
    // Division by zero prints its message and leaves the tuple unchanged.
    Kind& operator/=(T s) {
        if (s == 0) {
            reportDivideByZero();
            return self();
        }
        for (int i = 0; i < N; ++i) (*this)[i] /= s;
        return self();
    }
    // Element-wise product.
    Kind& operator*=(const Tuple<T, N>& t) {
        for (int i = 0; i < N; ++i) (*this)[i] *= t[i];
        return self();
    }
    // Exact comparison, no tolerance; NaN is never equal.
    bool operator==(const Tuple<T, N>& t) const {
        for (int i = 0; i < N; ++i)
            if (!((*this)[i] == t[i])) return false;
        return true;
    }
    bool operator!=(const Tuple<T, N>& t) const { return !(*this == t); }
    // Each element below lo becomes lo, else above hi becomes hi; NaN stays.
    Kind& clamp(T lo, T hi) {
        for (int i = 0; i < N; ++i) {
            T& v = (*this)[i];
            if (v < lo)
                v = lo;
            else if (v > hi)
                v = hi;
        }
        return self();
    }

protected:
    TupleArithmetic() = default;
    TupleArithmetic(T x, T y, T z, T w) : Tuple<T, N>(x, y, z, w) {}
    TupleArithmetic(const Tuple<T, N>& t) : Tuple<T, N>() { copyFrom(t); }
    void copyFrom(const Tuple<T, N>& t) {
        for (int i = 0; i < N; ++i) (*this)[i] = t[i];
    }

private:
    Kind& self() { return static_cast<Kind&>(*this); }
};

// Declares the constructors and assignments every kind shares: all zeros,
// one to four numbers (the first N are kept), and conversion from a tuple of
// any kind with the same size.
#define QV_TUPLE_KIND_CONSTRUCTORS(Kind)                                             \
    Kind() = default;                                                                \
    explicit Kind(T x) : TupleArithmetic<Kind, T, N>(x, T(0), T(0), T(0)) {}         \
    Kind(T x, T y, T z = T(0), T w = T(0)) : TupleArithmetic<Kind, T, N>(x, y, z, w) {} \
    Kind(const Tuple<T, N>& t) : TupleArithmetic<Kind, T, N>(t) {}                   \
    Kind(const Kind& t) = default;                                                   \
    Kind& operator=(const Kind& t) = default;                                        \
    Kind& operator=(const Tuple<T, N>& t) {                                          \
        this->copyFrom(t);                                                           \
        return *this;                                                                \
    }

// A position in space (N = 3), or a homogeneous point (N = 4).
template <typename T, int N>
class Point : public TupleArithmetic<Point<T, N>, T, N> {
public:
    QV_TUPLE_KIND_CONSTRUCTORS(Point)

    // The point moved by a vector.
    Point operator+(const Tuple<T, N>& v) const { return Point(*this) += v; }
    Point operator-(const Tuple<T, N>& v) const { return Point(*this) -= v; }
};

// A direction, offset or surface normal.
template <typename T, int N>
class Vector : public TupleArithmetic<Vector<T, N>, T, N> {
public:
    QV_TUPLE_KIND_CONSTRUCTORS(Vector)

    // The difference to - from.
    Vector(const Tuple<T, N>& from, const Tuple<T, N>& to) : Vector(to) { *this -= from; }

    Vector operator+(const Tuple<T, N>& b) const { return Vector(*this) += b; }
    Vector operator-(const Tuple<T, N>& b) const { return Vector(*this) -= b; }
    Vector operator*(T s) const { return Vector(*this) *= s; }
    // A zero divisor prints its message and gives an unchanged copy.
    Vector operator/(T s) const { return Vector(*this) /= s; }
    Vector operator-() const {
        Vector r(*this);
        for (int i = 0; i < N; ++i) r[i] = -r[i];
        return r;
    }

    T dot(const Tuple<T, N>& b) const {
        T sum = T(0);
        for (int i = 0; i < N; ++i) sum += (*this)[i] * b[i];
        return sum;
    }
    Vector cross(const Tuple<T, N>& b) const {
        static_assert(N == 3, "the cross product needs three elements");
        const Vector& a = *this;
        return Vector(a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]);
    }
    T length() const { return std::sqrt(dot(*this)); }

    // Divides by the length in place. A zero vector prints its message and
    // stays zero; the vector is returned either way.
    // A vector already of length 1 to the last bit (most directions that
    // were normalised once) is left as it is without the square root and
    // the divisions: dividing by exactly 1 changes no bit.
    Vector& normalize() {
        const T squared = dot(*this);
        if (squared == T(1)) return *this;
        const T len = std::sqrt(squared);
        if (len == 0) {
            reportNormalizeZero();
            return *this;
        }
        if (len == T(1)) return *this;
        for (int i = 0; i < N; ++i) (*this)[i] /= len;
        return *this;
    }
    // A normalised copy; a zero vector prints a warning and gives the zero copy.
    Vector normalizedCopy() const {
        Vector r(*this);
        const T squared = r.dot(r);
        if (squared == T(1)) return r;
        const T len = std::sqrt(squared);
        if (len == 0) {
            reportNormalizedCopyZero();
            return r;
        }
        if (len == T(1)) return r;
        for (int i = 0; i < N; ++i) r[i] /= len;
        return r;
    }
};

// Red, green, blue; 0 to 1 is displayable, other values are kept until clamped.
template <typename T, int N>
class Color : public TupleArithmetic<Color<T, N>, T, N> {
public:
    QV_TUPLE_KIND_CONSTRUCTORS(Color)

    Color operator+(const Tuple<T, N>& d) const { return Color(*this) += d; }
    Color operator*(T s) const { return Color(*this) *= s; }
    // Element-wise product: a surface colour filtering a light colour.
    Color operator*(const Tuple<T, N>& d) const { return Color(*this) *= d; }

    // The mean of the squared elements.
    T meanSquare() const {
        T sum = T(0);
        for (int i = 0; i < N; ++i) sum += (*this)[i] * (*this)[i];
        return sum / T(N);
    }
};

// A texture coordinate (u, v).
template <typename T, int N>
class TexCoord : public TupleArithmetic<TexCoord<T, N>, T, N> {
public:
    QV_TUPLE_KIND_CONSTRUCTORS(TexCoord)

    TexCoord operator+(const Tuple<T, N>& t) const { return TexCoord(*this) += t; }
    TexCoord operator-(const Tuple<T, N>& t) const { return TexCoord(*this) -= t; }
    TexCoord operator*(T s) const { return TexCoord(*this) *= s; }
};

#undef QV_TUPLE_KIND_CONSTRUCTORS

// Text form: the elements in index order with the stream's current
// formatting, separated by single blanks, nothing before or after.
template <typename T, int N>
std::ostream& operator<<(std::ostream& out, const Tuple<T, N>& t) {
    out << t[0];
    for (int i = 1; i < N; ++i) out << ' ' << t[i];
    return out;
}

// Reads N numbers with readDouble. After a failure the element being read and
// all later ones are 0 and the stream stays failed for the caller to see.
template <typename T, int N>
std::istream& operator>>(std::istream& in, Tuple<T, N>& t) {
    for (int i = 0; i < N; ++i) t[i] = static_cast<T>(readDouble(in));
    return in;
}

using Point3 = Point<double, 3>;
using Point4 = Point<double, 4>;
using Vector3 = Vector<double, 3>;
using Color3 = Color<double, 3>;
using TexCoord2 = TexCoord<double, 2>;

// d mirrored by the plane through the origin whose unit normal is n: the
// direction a ray of direction d takes off a mirror of normal n.
inline Vector3 mirrored(const Vector3& d, const Vector3& n) { return d - n * (2.0 * d.dot(n)); }
