// Closed-form real roots of polynomials, coefficients highest degree first.
// Each returns the number of roots written; only that many output slots are
// touched. The roots are not sorted, but their order is fixed (see each).
#pragma once

// a x^2 + b x + c. Two roots: (-b + sqrt(disc)) / 2a first, then the minus
// root; one root when the discriminant is exactly 0; none when negative.
// a = 0 is not special-cased (the results are then infinite or NaN).
int solveQuadratic(const double c[3], double r[2]);

// a x^3 + b x^2 + c x + d by Cardano's formula; falls back to solveQuadratic
// when a is 0. Three real roots come largest first, then -m cos(t + pi/3),
// then -m cos(t - pi/3); a double root gives 2h then -h (shifted).
int solveCubic(const double c[4], double r[3]);

// a x^4 + ... + e by Ferrari's method through a resolvent cubic. Returns 0, 2
// or 4 roots; double roots are reported twice.
int solveQuartic(const double c[5], double r[4]);
