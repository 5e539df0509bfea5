/*
 * Turns a grid of weights into cumulative tables and answers two questions from them: which point
 * a pair of numbers picks, and how dense the picks are at a point. The constructor makes one table
 * of row shares for the whole grid and one table of cell shares per row. draw() searches the rows
 * and then the chosen row's cells, while density() goes straight to the cell that holds the point.
 * Both take a cell's probability as the difference of neighbouring table entries.
 */
#include "math/distribution_2d.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace {

// Both passes over a row read weights through here, so they add identical values in the same
// order.
double weightAt(const std::vector<float>& weights, std::size_t i) {
    const double w = weights[i];
    return std::isfinite(w) && w > 0.0 ? w : 0.0;
}

}  // namespace

Distribution2D::Distribution2D(const std::vector<float>& weights, int width, int height) {
    // The casts come before the multiplication, so a large grid does not overflow int. Returning
    // here leaves width_ at 0, which is what empty() tests.
    if (width <= 0 || height <= 0 || weights.size() < std::size_t(width) * std::size_t(height)) return;
    std::vector<double> rowSums(static_cast<std::size_t>(height), 0.0);
    std::vector<float> columns(std::size_t(width) * std::size_t(height), 0.0f);
    double total = 0.0;
    for (int y = 0; y < height; ++y) {
        const std::size_t first = std::size_t(y) * std::size_t(width);
        double sum = 0.0;
        for (int x = 0; x < width; ++x) sum += weightAt(weights, first + x);
        rowSums[static_cast<std::size_t>(y)] = sum;
        total += sum;
        // A row without weight keeps its zeros, which avoids 0 / 0; its share in rows_ is 0 too.
        if (!(sum > 0.0)) continue;
        double running = 0.0;
        for (int x = 0; x < width; ++x) {
            running += weightAt(weights, first + x);
            columns[first + x] = static_cast<float>(running / sum);
        }
        columns[first + width - 1] = 1.0f;
    }
    if (!(total > 0.0) || !std::isfinite(total)) return;
    rows_.assign(static_cast<std::size_t>(height) + 1, 0.0);
    double running = 0.0;
    for (int y = 0; y < height; ++y) {
        running += rowSums[static_cast<std::size_t>(y)];
        rows_[static_cast<std::size_t>(y) + 1] = running / total;
    }
    rows_[static_cast<std::size_t>(height)] = 1.0;
    columns_ = std::move(columns);
    width_ = width;
    height_ = height;
}

Distribution2D::Draw Distribution2D::draw(double u, double v) const {
    Draw result;
    if (empty()) return result;
    // The first row whose cumulative share passes u; rows of no weight are
    // never chosen.
    const auto row = std::upper_bound(rows_.begin() + 1, rows_.end(), u);
    // rows_ has a leading 0, hence the minus 1. Row weights 1 and 3 give rows_ = 0, 0.25, 1; u =
    // 0.5 finds entry 2, so y = 1.
    const int y = std::min(height_ - 1, static_cast<int>(row - rows_.begin()) - 1);
    const double rowLow = rows_[static_cast<std::size_t>(y)];
    const double rowShare = rows_[static_cast<std::size_t>(y) + 1] - rowLow;
    const float* const cumulative = columns_.data() + std::size_t(y) * std::size_t(width_);
    const float* const cell = std::upper_bound(cumulative, cumulative + width_, static_cast<float>(v));
    // A v just below 1 can round up to 1.0f, and the search then ends past the row; min brings it
    // back to the last cell.
    const int x = std::min(width_ - 1, static_cast<int>(cell - cumulative));
    const double cellLow = x == 0 ? 0.0 : cumulative[x - 1];
    const double cellShare = cumulative[x] - cellLow;
    if (!(rowShare > 0.0) || !(cellShare > 0.0)) return result;
    // Continuing with u = 0.5: (0.5 - 0.25) / 0.75 puts the point a third of the way down row 1.
    const double inRow = std::min(std::max((u - rowLow) / rowShare, 0.0), 1.0);
    const double inCell = std::min(std::max((v - cellLow) / cellShare, 0.0), 1.0);
    // inCell may be exactly 1, so the result is held just below 1, where density() still accepts
    // it.
    result.point.x = std::min((x + inCell) / width_, std::nextafter(1.0, 0.0));
    result.point.y = std::min((y + inRow) / height_, std::nextafter(1.0, 0.0));
    // Probability divided by the cell's area, 1 / (width * height). Four equal cells in a 2 x 2
    // grid give 0.5 * 0.5 * 2 * 2 = 1.
    result.density = rowShare * cellShare * double(width_) * double(height_);
    return result;
}

double Distribution2D::density(double x, double y) const {
    // Written as a negated range test so that NaN also gives 0.
    if (empty() || !(x >= 0.0 && x < 1.0 && y >= 0.0 && y < 1.0)) return 0.0;
    const int column = std::min(width_ - 1, static_cast<int>(x * width_));
    const int row = std::min(height_ - 1, static_cast<int>(y * height_));
    const double rowShare = rows_[static_cast<std::size_t>(row) + 1] - rows_[static_cast<std::size_t>(row)];
    const float* const cumulative = columns_.data() + std::size_t(row) * std::size_t(width_);
    const double cellShare = cumulative[column] - (column == 0 ? 0.0 : static_cast<double>(cumulative[column - 1]));
    return rowShare * cellShare * double(width_) * double(height_);
}
