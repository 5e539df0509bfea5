/*
 * Checks the 4x4 matrix from its storage layout through inversion, rotation and transforms to its
 * text form. The expectNear overloads compare results element by element, with a small tolerance
 * or, when given 0, exactly. Tests that care about diagnostics create a CaptureStderr before the
 * call under test and then compare its text, where an empty string means that nothing was
 * reported.
 */
#include "math/matrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

#include "support/capture.h"

namespace {

// EXPECT_NEAR does not stop at the first mismatch, so one run lists each wrong element with its
// position. A tolerance of 0 accepts no rounding at all.
void expectNear(const Matrix& a, const Matrix& b, double tolerance = 1e-12) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(a(r, c), b(r, c), tolerance) << "at (" << r << ", " << c << ")";
}

void expectNear(const Tuple<double, 3>& a, const Tuple<double, 3>& b, double tolerance = 1e-12) {
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(a[i], b[i], tolerance) << "element " << i;
}

TEST(Matrix, StorageIsColumnMajor) {
    const Matrix t = Matrix::translation(1, 2, 3);
    // Element (r, c) lies at c * 4 + r, so the translation in column 3 fills slots 12 to 14 and
    // (3, 3) is slot 15.
    EXPECT_EQ(t.data()[12], 1.0);
    EXPECT_EQ(t.data()[13], 2.0);
    EXPECT_EQ(t.data()[14], 3.0);
    EXPECT_EQ(t.data()[15], 1.0);
    Matrix m;
    m(1, 2) = 5;
    // Column-major order puts (1, 2) at slot 9; row-major order would put it at slot 6.
    EXPECT_EQ(m.data()[2 * 4 + 1], 5.0);
    EXPECT_EQ(m.transpose()(2, 1), 5.0);
    EXPECT_EQ(Matrix()(3, 3), 0.0) << "a new matrix is all zeros";
}

TEST(Matrix, InverseOfTranslation) {
    CaptureStderr err;
    expectNear(Matrix::translation(1, 2, 3).inverse(), Matrix::translation(-1, -2, -3));
    EXPECT_EQ(err.text(), "");
}

TEST(Matrix, InverseSwapsRowsForAZeroPivot) {
    Matrix m = Matrix::identity();
    // Column 0 now has 0 on the diagonal and 2 in row 1, so elimination must swap the rows before
    // it can divide by the pivot. The matrix maps x' = y + 4 and y' = 2x.
    m(0, 0) = 0;
    m(1, 0) = 2;
    m(0, 1) = 1;
    m(1, 1) = 0;
    m(0, 3) = 4;
    CaptureStderr err;
    const Matrix inv = m.inverse();
    EXPECT_EQ(err.text(), "");
    // Multiplying from both sides checks the inverse without spelling out its elements.
    expectNear(m * inv, Matrix::identity());
    expectNear(inv * m, Matrix::identity());
}

TEST(Matrix, SingularMatrixIsReportedAndGivesIdentity) {
    Matrix m = Matrix::identity();
    m(0, 0) = 0;  // first column all zero
    m(0, 3) = 2.5;
    CaptureStderr err;
    const Matrix inv = m.inverse();
    expectNear(inv, Matrix::identity(), 0);
    // Each number is followed by a blank, even the last of a row, which is the same layout
    // writeMatrix produces.
    EXPECT_EQ(err.text(), "0 0 0 2.5 \n0 1 0 0 \n0 0 1 0 \n0 0 0 1 \nis not an invertible matrix.\n");
}

TEST(Matrix, TinyPivotsAreNotSingular) {
    // A pivot of 1e-300 is small but not zero, and its reciprocal 1e300 still fits a double. A
    // singularity test against a fixed epsilon would fail here.
    const Matrix m = Matrix::scaling(1e-300, 1, 1);
    CaptureStderr err;
    const Matrix inv = m.inverse();
    EXPECT_EQ(err.text(), "");
    EXPECT_DOUBLE_EQ(inv(0, 0), 1e300);
}

TEST(Matrix, RotationFollowsTheRightHandRule) {
    CaptureStderr err;
    // The angle is in degrees and the axis has length 5. Without normalising, the sine term would
    // be 5 and (1, 0, 0) would land on (0, 5, 0).
    const Matrix r = Matrix::rotation(90, 0, 0, 5);
    expectNear(r.transformPoint(Point3(1, 0, 0)), Point3(0, 1, 0));
    expectNear(Matrix::rotation(90, 1, 0, 0).transformVector(Vector3(0, 1, 0)), Vector3(0, 0, 1));
    expectNear(Matrix::rotation(90, 0, 1, 0).transformVector(Vector3(0, 0, 1)), Vector3(1, 0, 0));
    EXPECT_EQ(err.text(), "");
    for (int i = 0; i < 3; ++i) EXPECT_EQ(r(3, i), 0.0);
    EXPECT_EQ(r(3, 3), 1.0);
}

// The axis is normalised by sqrt(x^2 + y^2 + z^2); for (0.1, 0.1, 0.1) a
// correctly rounded hypot differs from it in the last bit.
TEST(Matrix, RotationNormalisesTheAxisBySquareRootOfSummedSquares) {
    const double ax = 0.1, ay = 0.1, az = 0.1;
    const double length = std::sqrt(ax * ax + ay * ay + az * az);
    const double x = ax / length, y = ay / length, z = az / length;
    const double theta = 30 * 0.017453292519943295;
    const double c = std::cos(theta), s = std::sin(theta), t = 1.0 - c;
    const double expected[3][3] = {
        {t * x * x + c, t * x * y - z * s, t * x * z + y * s},
        {t * x * y + z * s, t * y * y + c, t * y * z - x * s},
        {t * x * z - y * s, t * y * z + x * s, t * z * z + c},
    };
    const Matrix r = Matrix::rotation(30, ax, ay, az);
    // The comparison is exact, so a formula that is equal in algebra but rounds differently can
    // fail. The expected entries depend on the order of operations written above.
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) EXPECT_EQ(r(row, col), expected[row][col]) << row << ", " << col;
}

TEST(Matrix, RotationAboutTinyOrHugeAxisKeepsItsDirection) {
    CaptureStderr err;
    // Squaring 1e-200 underflows to 0 and squaring 1e200 overflows to infinity, so a plain sum of
    // squares cannot give the length here. Neither axis may be mistaken for a zero one.
    expectNear(Matrix::rotation(90, 0, 0, 1e-200).transformPoint(Point3(1, 0, 0)), Point3(0, 1, 0));
    expectNear(Matrix::rotation(90, 0, 0, 1e200).transformPoint(Point3(1, 0, 0)), Point3(0, 1, 0));
    EXPECT_EQ(err.text(), "");
}

TEST(Matrix, RotationAboutZeroAxisIsIdentityWithWarning) {
    CaptureStderr err;
    const Matrix r = Matrix::rotation(45, 0, 0, 0);
    expectNear(r, Matrix::identity(), 0);
    EXPECT_EQ(err.text(), "WARNING: rotation about a zero-length axis ignored\n");
}

TEST(Matrix, TransformsPointsAndVectors) {
    Matrix m = Matrix::translation(1, 2, 3) * Matrix::scaling(2, 3, 4);
    m(3, 0) = 7;  // row 3 is never read by the transforms
    expectNear(m.transformPoint(Point3(0, 0, 0)), Point3(1, 2, 3));
    // Scaling comes first: (1, 1, 1) becomes (2, 3, 4), then the translation gives (3, 5, 7). A
    // divide by row 3 would use 7 + 1 = 8 and spoil this.
    expectNear(m.transformPoint(Point3(1, 1, 1)), Point3(3, 5, 7));
    // A vector is a direction, so the translation must not be added to it.
    expectNear(m.transformVector(Vector3(1, 1, 1)), Vector3(2, 3, 4));
}

TEST(Matrix, ProductAppliesTheRightFactorFirst) {
    // In the opposite order the point would move to (2, 0, 0) and then turn to (0, 2, 0).
    const Matrix m = Matrix::identity() * Matrix::translation(1, 0, 0) * Matrix::rotation(90, 0, 0, 1);
    // Rotation first: (1,0,0) -> (0,1,0), then translation -> (1,1,0).
    expectNear(m.transformPoint(Point3(1, 0, 0)), Point3(1, 1, 0));
}

TEST(Matrix, WritesRowsAndReadsThemBack) {
    std::ostringstream out;
    writeMatrix(out, Matrix::identity());
    EXPECT_EQ(out.str(), "1 0 0 0 \n0 1 0 0 \n0 0 1 0 \n0 0 0 1 \n");

    Matrix m;
    // The values 0.5 to 15.5 are all different and print exactly in the default six digits, so the
    // round trip can be compared with tolerance 0.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) m(r, c) = r * 4 + c + 0.5;
    std::ostringstream text;
    writeMatrix(text, m);
    std::istringstream in(text.str());
    Matrix back;
    readMatrix(in, back);
    EXPECT_FALSE(in.fail());
    expectNear(back, m, 0);

    std::istringstream rows("1 2 3 4\n5 6 7 8\n9 10 11 12\n13 14 15 16");
    readMatrix(rows, back);
    // Rows come first in the text although storage is by column; filling in storage order would
    // exchange this 4 with the 13 below.
    EXPECT_EQ(back(0, 3), 4.0);
    EXPECT_EQ(back(3, 0), 13.0);
}

TEST(Matrix, ReadFailingPartWayLeavesZeros) {
    std::istringstream in("1 2 3 4 5");
    // Starting from the identity makes the zeros meaningful: (1, 1) and (3, 3) hold 1 before the
    // read, so they must have been overwritten.
    Matrix m = Matrix::identity();
    readMatrix(in, m);
    EXPECT_TRUE(in.fail());
    EXPECT_EQ(m(1, 0), 5.0);
    EXPECT_EQ(m(1, 1), 0.0);
    EXPECT_EQ(m(3, 3), 0.0);
}

}  // namespace
