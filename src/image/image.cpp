/*
 * Manages the raster's memory and reads pixels back from it, singly or filtered. Sizes pass
 * through rasterBytes before allocate reserves anything, and a refused or failed allocation shows
 * as a null data_, which isValid and byteCount test. Pixel reads go through pixelThrough, which
 * turns bytes into values by a 256-entry table; sample blends four such reads.
 */
#include "image/image.h"

#include "image/srgb.h"

#include <algorithm>
#include <new>

Image::Image(int width, int height) : width_(width), height_(height), channels_(3), bits_(8), maxValue_(255) {
    allocate(width, height, 3);
}

Image::Image(const char* path) {
    load(path);
}

std::size_t Image::rasterBytes(long long width, long long height, int channels) {
    if (width <= 0 || height <= 0 || (channels != 1 && channels != 3)) return 0;
    // Each side alone must fit before the product is formed, so it cannot
    // overflow.
    const auto cap = static_cast<long long>(kMaxRasterBytes);
    // With both sides at most 2^30 the product is at most 2^60, which fits a long long. A 20000 x
    // 20000 picture passes with one channel (400,000,000 bytes) but gives 0 with three
    // (1,200,000,000).
    if (width > cap || height > cap) return 0;
    const long long pixels = width * height;
    if (pixels > cap) return 0;
    const long long bytes = pixels * channels;
    if (bytes > cap) return 0;
    return static_cast<std::size_t>(bytes);
}

bool Image::allocate(int width, int height, int channels) {
    // The old raster goes first, so a refusal never leaves pixels of another shape behind.
    data_.reset();
    linear_.reset();
    const std::size_t bytes = rasterBytes(width, height, channels);
    if (bytes == 0) return false;
    data_.reset(new (std::nothrow) unsigned char[bytes]());
    return data_ != nullptr;
}

bool Image::admitRaster(std::size_t bytes) {
    if (bytes <= rasterLimit_) return true;
    // Remembers the refusal beyond the return value.
    overLimit_ = true;
    return false;
}

bool Image::keepLastChannel(unsigned char* raster, int count) {
    const std::size_t pixels = std::size_t(width_) * std::size_t(height_);
    std::unique_ptr<unsigned char[]> kept(new (std::nothrow) unsigned char[pixels]);
    if (!kept) return false;
    // With count 4, pixel 2 takes byte 2 * 4 + 3 = 11.
    for (std::size_t i = 0; i < pixels; ++i) kept[i] = raster[i * std::size_t(count) + std::size_t(count - 1)];
    // raster is read to the end before data_ is replaced, and a failed allocation above changes
    // nothing.
    data_ = std::move(kept);
    channels_ = 1;
    alphaRead_ = true;
    return true;
}

bool Image::greyFromColour() {
    const std::size_t pixels = std::size_t(width_) * std::size_t(height_);
    std::unique_ptr<unsigned char[]> grey(new (std::nothrow) unsigned char[pixels]);
    if (!grey) return false;
    const unsigned char* p = data_.get();
    // Adding 1 rounds the mean to the nearest integer: 10, 10, 12 gives 33 / 3 = 11, where plain
    // division would give 10.
    for (std::size_t i = 0; i < pixels; ++i, p += 3) grey[i] = static_cast<unsigned char>((p[0] + p[1] + p[2] + 1) / 3);
    data_ = std::move(grey);
    channels_ = 1;
    return true;
}

void Image::dropRaster() {
    data_.reset();
    linear_.reset();
}

bool Image::keepLinear() {
    // A film already kept stays as it is, contents included.
    if (linear_) return true;
    if (!data_) return false;
    linear_.reset(new (std::nothrow) float[std::size_t(width_) * std::size_t(height_) * 3]());
    return linear_ != nullptr;
}

std::size_t Image::byteCount() const {
    if (!data_) return 0;
    return std::size_t(width_) * std::size_t(height_) * std::size_t(channels_);
}

bool Image::isValid() const {
    return width_ > 0 && height_ > 0 && (channels_ == 1 || channels_ == 3) && bits_ >= 1 && bits_ <= 8 &&
           data_ != nullptr;
}

void Image::clear() {
    if (data_) std::fill_n(data_.get(), byteCount(), static_cast<unsigned char>(0));
    if (linear_) std::fill_n(linear_.get(), byteCount(), 0.0f);
}

Image::Pixel Image::getPixel(int x, int y) const { return pixelThrough(x, y, linearByteLevels()); }

Image::Pixel Image::pixelThrough(int x, int y, const std::array<double, 256>& levels) const {
    Pixel p{0.0, 0.0, 0.0, 0.0};
    if (!isValid() || x < 0 || x >= width_ || y < 0 || y >= height_) return p;
    // Rows are stored bottom-up: in a picture 4 high, y = 0 reads stored row 3.
    const unsigned char* src = data_.get() + (x + std::size_t(height_ - y - 1) * width_) * channels_;
    for (int c = 0; c < channels_; ++c) p[c] = levels[src[c]];
    return p;
}

Image::Pixel Image::sample(double x, double y) const { return sample(x, y, linearByteLevels()); }

Image::Pixel Image::sample(double x, double y, const std::array<double, 256>& levels) const {
    // Coordinates that do not fit an int (or NaN) are far outside the image.
    constexpr double kLimit = 2147483647.0;
    // Written as a negated test so that NaN, which fails every comparison, lands here too. The
    // strict upper bound also keeps x0 + 1 and y0 + 1 within an int.
    if (!(x > -kLimit && x < kLimit && y > -kLimit && y < kLimit)) return Pixel{0.0, 0.0, 0.0, 0.0};
    const int x0 = static_cast<int>(x);
    const int y0 = static_cast<int>(y);
    const double fx = x - x0;
    const double fy = y - y0;
    // With width 4, x = 3.25 blends 0.75 of column 3 with 0.25 of column 0. Other columns outside
    // the picture are not wrapped; pixelThrough reads them as zeros.
    const int x1 = (x0 + 1 == width_) ? 0 : x0 + 1;
    const int y1 = (y0 + 1 == height_) ? 0 : y0 + 1;

    const Pixel p00 = pixelThrough(x0, y0, levels);
    const Pixel p01 = pixelThrough(x0, y1, levels);
    const Pixel p10 = pixelThrough(x1, y0, levels);
    const Pixel p11 = pixelThrough(x1, y1, levels);

    Pixel result{0.0, 0.0, 0.0, 0.0};
    const int used = (channels_ == 1) ? 1 : (channels_ == 3 ? 3 : 0);
    for (int c = 0; c < used; ++c) {
        // Blends along x in both rows, then between the rows by fy.
        result[c] = ((1 - fx) * p00[c] + fx * p10[c]) * (1 - fy) + fy * ((1 - fx) * p01[c] + fx * p11[c]);
    }
    return result;
}
