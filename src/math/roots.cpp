// Closed-form polynomial root solvers: quadratic formula, Cardano, Ferrari.
#include "math/roots.h"

#include <cmath>

// solveQuartic takes one real root of a resolvent cubic from solveCubic, and solveCubic hands an
// equation whose leading coefficient is 0 on to solveQuadratic. Each writes its roots from slot 0
// upwards and returns how many there are, and no state is kept between calls.
int solveQuadratic(const double c[3], double r[2]) {
    const double a = c[0], b = c[1], k = c[2];
    const double disc = b * b - 4.0 * a * k;
    if (disc < 0.0) return 0;
    if (disc == 0.0) {
        r[0] = (-b / 2.0) / a;
        return 1;
    }
    const double root = std::sqrt(disc);
    r[0] = (-b + root) / 2.0 / a;
    r[1] = (-b - root) / 2.0 / a;
    return 2;
}

int solveCubic(const double c[4], double r[3]) {
    if (c[0] == 0.0) return solveQuadratic(c + 1, r);
    const double A = c[1] / c[0], B = c[2] / c[0], C = c[3] / c[0];
    // Substituting x = t - A/3 removes the squared term and leaves t^3 + 3Qt + 2R = 0. The sign of
    // D then tells one real root (positive) from three (negative).
    const double Q = B / 3.0 - A * A / 9.0;
    const double R = (27.0 * C + 2.0 * A * A * A - 9.0 * A * B) / 54.0;
    const double D = Q * Q * Q + R * R;
    int n;
    // The tolerance is absolute, so roots that nearly coincide are merged; with R near 0 as well,
    // a triple root is reported once.
    if (std::fabs(D) < 1e-10) {
        if (std::fabs(R) < 1e-10) {
            r[0] = 0.0;
            n = 1;
        } else {
            const double h = std::cbrt(-R);
            r[0] = 2.0 * h;
            r[1] = -h;
            n = 2;
        }
    } else if (D > 0.0) {
        const double s = std::sqrt(D);
        r[0] = std::cbrt(s - R) - std::cbrt(s + R);
        n = 1;
    } else {
        // D < 0 forces Q below 0, so both square roots are real. For x^3 - 6x^2 + 11x - 6, Q =
        // -1/3 and R = 0 give t = 1, 0, -1, and the shift by 2 below makes them 3, 2, 1.
        const double theta = std::acos(-R / std::sqrt(-Q * Q * Q));
        const double m = 2.0 * std::sqrt(-Q);
        constexpr double kThirdPi = 1.0471975511965976;
        r[0] = m * std::cos(theta / 3.0);
        r[1] = -m * std::cos(theta / 3.0 + kThirdPi);
        r[2] = -m * std::cos(theta / 3.0 - kThirdPi);
        n = 3;
    }
    for (int i = 0; i < n; ++i) r[i] -= A / 3.0;
    return n;
}

int solveQuartic(const double c[5], double r[4]) {
    const double A = c[1] / c[0], B = c[2] / c[0], C = c[3] / c[0], D = c[4] / c[0];
    const double resolvent[4] = {1.0, -B, A * C - 4.0 * D, 4.0 * B * D - A * A * D - C * C};
    double y3[3];
    if (solveCubic(resolvent, y3) == 0) return 0;
    const double y = y3[0];

    const double R2 = A * A / 4.0 - B + y;
    if (R2 < 0.0) return 0;

    double roots[4];
    bool have[4] = {false, false, false, false};
    // The general branch divides by R, so a vanishing R needs its own form, built on sqrt(y^2 -
    // 4D).
    if (std::fabs(R2) < 1e-10) {
        const double h = y * y - 4.0 * D;
        if (h < 0.0) return 0;
        const double P = 3.0 * A * A / 4.0 - 2.0 * B + 2.0 * std::sqrt(h);
        const double M = 3.0 * A * A / 4.0 - 2.0 * B - 2.0 * std::sqrt(h);
        if (P >= 0.0) {
            roots[0] = -A / 4.0 - std::sqrt(P) / 2.0;
            roots[1] = -A / 4.0 + std::sqrt(P) / 2.0;
            have[0] = have[1] = true;
        }
        if (M >= 0.0) {
            roots[2] = -A / 4.0 - std::sqrt(M) / 2.0;
            roots[3] = -A / 4.0 + std::sqrt(M) / 2.0;
            have[2] = have[3] = true;
        }
    } else {
        // For x^4 - 5x^2 + 4, y = 4 gives R = 3, T = 0 and P = M = 1, so the pairs are 1, 2 and
        // -2, -1.
        const double R = std::sqrt(R2);
        const double T = (4.0 * A * B - 8.0 * C - A * A * A) / (4.0 * R);
        const double P = 3.0 * A * A / 4.0 - R2 - 2.0 * B + T;
        const double M = 3.0 * A * A / 4.0 - R2 - 2.0 * B - T;
        if (P >= 0.0) {
            roots[0] = -A / 4.0 + R / 2.0 - std::sqrt(P) / 2.0;
            roots[1] = -A / 4.0 + R / 2.0 + std::sqrt(P) / 2.0;
            have[0] = have[1] = true;
        }
        if (M >= 0.0) {
            roots[2] = -A / 4.0 - R / 2.0 - std::sqrt(M) / 2.0;
            roots[3] = -A / 4.0 - R / 2.0 + std::sqrt(M) / 2.0;
            have[2] = have[3] = true;
        }
    }
    // Closes the gap when only the second pair is real, so that it lands in r[0] and r[1].
    int n = 0;
    for (int i = 0; i < 4; ++i)
        if (have[i]) r[n++] = roots[i];
    return n;
}
