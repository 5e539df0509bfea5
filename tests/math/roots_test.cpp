/*
 * Runs tables of polynomials through the quadratic, cubic and quartic solvers. One shared check
 * compares the number of roots, their values and their order, and makes sure unused output slots
 * are not written.
 */
#include "math/roots.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct RootCase {
    const char* name;
    // Highest power first, so {1, -3, 2} means x^2 - 3x + 2. The solver gets only a pointer, so
    // the length must match its degree plus one.
    std::vector<double> coefficients;
    std::vector<double> roots;  // in the order the solver reports them
};

using Solver = int (*)(const double*, double*);

void check(Solver solve, const RootCase& c) {
    double out[4] = {99, 99, 99, 99};
    const int n = solve(c.coefficients.data(), out);
    // Fatal, because a larger n would read past the end of c.roots below.
    ASSERT_EQ(n, static_cast<int>(c.roots.size())) << c.name;
    for (int i = 0; i < n; ++i) EXPECT_NEAR(out[i], c.roots[i], 1e-9) << c.name << " root " << i;
    for (int i = n; i < 4; ++i) EXPECT_EQ(out[i], 99) << c.name << ": slot " << i << " must stay untouched";
}

TEST(Roots, Quadratic) {
    // A negative leading coefficient reverses the order, and a double root is reported once.
    const RootCase cases[] = {
        {"two roots, larger first", {1, -3, 2}, {2, 1}},
        {"negative leading coefficient", {-1, 3, -2}, {1, 2}},
        {"double root", {1, 2, 1}, {-1}},
        {"no real root", {1, 0, 1}, {}},
    };
    for (const RootCase& c : cases) check(solveQuadratic, c);
}

TEST(Roots, Cubic) {
    const RootCase cases[] = {
        {"quadratic fallback", {0, 1, -3, 2}, {2, 1}},
        {"three roots, largest first", {1, -6, 11, -6}, {3, 2, 1}},
        {"triple root", {1, -3, 3, -1}, {1}},
        {"one real root", {1, 0, -3, -4}, {2.1958233454456471}},
        {"double root", {1, 0, -3, 2}, {-2, 1}},
    };
    for (const RootCase& c : cases) check(solveCubic, c);
}

TEST(Roots, Quartic) {
    // The order is not sorted, so a caller that wants the smallest root must look at all of them.
    const RootCase cases[] = {
        {"four roots", {1, -10, 35, -50, 24}, {3, 4, 1, 2}},
        {"R zero branch", {1, 0, -3, 0, -4}, {-2, 2}},
        {"no root", {1, 0, 0, 0, 1}, {}},
    };
    for (const RootCase& c : cases) check(solveQuartic, c);
}

}  // namespace
