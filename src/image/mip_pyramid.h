// A texture's levels of detail for filtered lookups: the image itself as
// level 0 and ever smaller box-filtered copies down to one pixel, looked up
// bilinearly within a level and linearly between the two levels whose pixel
// size brackets a lookup's footprint. The texture repeats: coordinates wrap
// at both edges, on every level and in the box filter that makes it.
//
// Coordinates follow the unfiltered texture lookup's placement: s along a
// row and t up a column, both over [0, 1) for the whole picture, pixel
// (i, j) of a level of w x h pixels centred at s = i / w and t = j / h (j
// counted from the bottom row, as the raster stores them).
//
// Memory: level 0 is read from the image's own bytes; the coarser levels
// hold a float per channel, together about a third of the image's pixel
// count (4 bytes per pixel of a colour image, 1.33 for a grey one or for
// heights). Building touches each pixel of each level a few times, once
// per image. A lookup allocates nothing: eight pixel reads (four on the
// finest and coarsest levels) and a few dozen multiplications.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

class Image;

class MipPyramid {
public:
    // What a pixel of level 0 stands for: its channels through a table of
    // the 256 byte levels (a colour texture, its grey or red, green and
    // blue), or one height, the mean of its squared channels taken as
    // byte / 255 (a bump map).
    enum class Values { Colour, Height };
    using Texel = std::array<double, 3>;

    // The levels of a valid image; levels outlives the pyramid (the tables
    // of image/srgb.h do). An invalid image gives one level of 1 x 1 zero.
    MipPyramid(const Image& image, Values values, const std::array<double, 256>& levels);

    int levelCount() const { return static_cast<int>(sizes_.size()); }
    int levelWidth(int level) const { return sizes_[level][0]; }
    int levelHeight(int level) const { return sizes_[level][1]; }
    // Channels in a texel: 1 for heights and grey images, else 3.
    int channels() const { return channels_; }
    // Bytes the coarser levels hold (level 0 is the image's).
    std::size_t bytes() const { return coarse_.size() * sizeof(float); }

    // The size of the next level down from a side of n pixels: half of it,
    // rounded down, and never below 1.
    static int halved(int n) { return n > 1 ? n / 2 : 1; }

    // The continuous level whose pixels span a footprint widthS wide along
    // s and widthT along t (in texture coordinates): log2 of the wider of
    // the two in level-0 pixels, within [0, levelCount() - 1].
    double levelFor(double widthS, double widthT) const;
    // The pixel of a level at integer coordinates taken modulo its size.
    Texel texel(int level, long long i, long long j) const;
    // Bilinear between the four pixels of the level around (s, t), wrapping.
    Texel bilinear(int level, double s, double t) const;
    // Trilinear: bilinear on the two levels around levelFor(widthS, widthT),
    // weighted by where it falls between them.
    Texel lookup(double s, double t, double widthS, double widthT) const;

    // A footprint given by its two sides, the moves of (s, t) towards the
    // neighbouring pixels along x and along y.
    struct Footprint {
        double dsdx = 0.0, dtdx = 0.0, dsdy = 0.0, dtdy = 0.0;
    };
    // The most trilinear probes one anisotropic lookup takes.
    static constexpr int kMaxProbes = 8;
    // Anisotropic: the footprint's longer side (in level-0 pixels) is cut
    // into as many probes as it is times longer than the shorter one (at
    // most kMaxProbes); each probe is trilinear on the level of the shorter
    // side (or of the longer one's share, when that is wider), and the
    // probes are averaged. A footprint whose sides are not finite numbers
    // takes the coarsest level.
    Texel filtered(double s, double t, const Footprint& footprint) const;
    // The number of probes and the continuous level filtered takes for a
    // footprint.
    void probesFor(const Footprint& footprint, int& probes, double& level) const;

private:
    // One level's box filter along one axis: for each pixel of the smaller
    // side, the pixels of the larger one it covers and their shares.
    struct Tap {
        int index;
        float weight;
    };
    static std::vector<std::vector<Tap>> boxTaps(int from, int to);
    // Trilinear at a continuous level within [0, levelCount() - 1].
    Texel atLevel(double level, double s, double t) const;
    void build();
    Texel fineTexel(int i, int j) const;
    // texel for coordinates already within the level.
    Texel texelAt(int level, int x, int y) const;

    const Image& image_;
    const Values values_;
    const std::array<double, 256>& byteLevels_;
    int channels_ = 1;
    // The image's bytes (null for an invalid image) and channels per pixel.
    const unsigned char* pixels_ = nullptr;
    int imageChannels_ = 0;
    // Width and height of each level, and where each coarser level starts
    // in coarse_ (offsets_[0] is unused: level 0 is the image).
    std::vector<std::array<int, 2>> sizes_;
    std::vector<std::size_t> offsets_;
    std::vector<float> coarse_;
};
