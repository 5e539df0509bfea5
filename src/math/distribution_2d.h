// A piecewise-constant density over the unit square, from a grid of
// non-negative weights: a cell is drawn with the chance of its weight and a
// point uniformly inside it (the marginal over rows, then the row's own
// distribution over its cells). Built once; a draw is two binary searches.
// The density of a point is what the same tables give, so the draws and the
// densities agree exactly.
//
// Memory: 4 bytes a cell (each row's cumulative shares, in floats) and 8 a
// row.
#pragma once

#include <vector>

#include "math/sampling.h"

class Distribution2D {
public:
    Distribution2D() = default;
    // Cells of a width x height grid, rows from the top (y = 0), weight
    // weights[y * width + x]; negative and non-finite weights count as 0.
    // Without any weight above 0 the distribution is empty.
    Distribution2D(const std::vector<float>& weights, int width, int height);

    bool empty() const { return width_ == 0; }
    int width() const { return width_; }
    int height() const { return height_; }

    struct Draw {
        SamplePoint2 point;   // in [0, 1) x [0, 1): x along a row, y down the rows
        double density = 0.0;  // per unit area of the square
    };
    // The point of the square for two numbers in [0, 1), the first choosing
    // the row, the second the cell in it; each is stretched over the cell
    // it falls in, so that stratified numbers give stratified points.
    Draw draw(double u, double v) const;
    // The density at a point of the square (0 outside it or in a cell of
    // weight 0).
    double density(double x, double y) const;

private:
    int width_ = 0;
    int height_ = 0;
    std::vector<double> rows_;    // height + 1: the cumulative shares of the rows, from 0 to 1
    std::vector<float> columns_;  // width a row: the row's cumulative shares, the last 1
};
