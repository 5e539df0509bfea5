// The in-memory raster: bytes, one per channel, rows stored bottom-up so the
// same bytes go to OpenGL pixel transfers (preview/image_transfers.h) and to
// BMP files without reordering. Pixel coordinates count x from the left and y from the top.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

struct InputFile;

class Image {
public:
    // Four channel values in [0, 1]; unused elements are 0.
    using Pixel = std::array<double, 4>;

    // Largest raster this program creates or loads, in bytes. Larger sizes
    // (and sizes whose allocation fails) leave the image without a raster.
    static constexpr std::size_t kMaxRasterBytes = std::size_t(1) << 30;
    // Bytes of a raster of the given shape, or 0 when a side is not
    // positive, the channel count is not 1 or 3 or the size is over
    // kMaxRasterBytes. Every reader checks a file's size with it.
    static std::size_t rasterBytes(long long width, long long height, int channels);

    // A black three-channel 8-bit image. When the size is not positive, is
    // over kMaxRasterBytes or cannot be allocated, the image is invalid.
    Image(int width, int height);
    // An invalid image without a raster, to load a file into.
    Image() = default;
    // Loads the file (see load); if that fails the image stays invalid.
    explicit Image(const char* path);
    ~Image() = default;
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    int width() const { return width_; }
    int height() const { return height_; }
    int channels() const { return channels_; }
    int bits() const { return bits_; }
    int maxValue() const { return maxValue_; }
    const unsigned char* data() const { return data_.get(); }
    unsigned char* data() { return data_.get(); }
    // Bytes in the raster: width * height * channels, or 0 without one.
    std::size_t byteCount() const;

    bool isValid() const;
    void clear();

    // The byte for value v in [0, 1] with the given bits per channel: v is
    // reduced to 2^bits levels and spread back over 0..255. Values outside
    // [0, 1] saturate.
    static unsigned char quantize(double v, int bits) {
        const int levels = (1 << bits) - 1;
        double q = std::floor(levels * v + 0.5);
        if (!(q > 0.0)) return 0;  // also NaN
        if (q > levels) q = levels;
        return static_cast<unsigned char>(static_cast<int>(q) * 255 / levels);
    }

    // (grey, 0, 0, 0) or (red, green, blue, 0); zeros outside the image or
    // for an invalid image.
    Pixel getPixel(int x, int y) const;
    // Bilinear filtering between the four pixels around (x, y); the last
    // column and row blend with the first ones.
    Pixel sample(double x, double y) const;
    // The same with every byte taken as levels[byte] before filtering
    // (sample uses byte / 255).
    Pixel sample(double x, double y, const std::array<double, 256>& levels) const;
    // No checks: the caller keeps (x, y) inside a valid image.
    void setPixel(int x, int y, const double rgb[3]) {
        unsigned char* p = data_.get() + (x + std::size_t(height_ - y - 1) * width_) * channels_;
        if (channels_ == 1) {
            p[0] = quantize(rgb[0], bits_);
        } else {
            p[2] = quantize(rgb[2], bits_);
            p[1] = quantize(rgb[1], bits_);
            p[0] = quantize(rgb[0], bits_);
        }
    }

    // The film: the picture's linear colours as three floats a pixel (12
    // bytes), rows from the top, unclamped and not sRGB-encoded: what the
    // render computed before the 8-bit bytes clamp it. Only a picture that
    // may be saved as EXR keeps one (keepLinear); false when it cannot be
    // allocated (the image keeps its bytes). The EXR writer writes it, or
    // without it the linear values of the bytes.
    bool keepLinear();
    bool hasLinear() const { return linear_ != nullptr; }
    const float* linear() const { return linear_.get(); }
    float* linear() { return linear_.get(); }
    // No checks, as setPixel.
    void setLinear(int x, int y, const double rgb[3]) {
        float* p = linear_.get() + (std::size_t(y) * width_ + x) * 3;
        p[0] = static_cast<float>(rgb[0]);
        p[1] = static_cast<float>(rgb[1]);
        p[2] = static_cast<float>(rgb[2]);
    }

    // Whether the bytes hold sRGB-encoded values rather than linear ones;
    // PNG files written from such an image say so in an sRGB chunk. New
    // and loaded images are linear.
    bool srgb() const { return srgb_; }
    void setSrgb(bool srgb) { srgb_ = srgb; }

    // What load and the readers return, without a message, for a file whose
    // picture would need more than the byte limit they were given.
    static constexpr int kOverLimit = -2;

    // Files (image_file.cpp). load recognises the format by the file's
    // first bytes ("BM" or "MB" for BMP, the PNG signature, FF D8 FF for
    // JPEG; TGA and Radiance HDR by their headers) whatever its name; 0 on success, kOverLimit when the raster
    // would be larger than byteLimit (nothing is decoded: the readers check
    // the size in the file's header first), -1 after a message and a line
    // naming the file and the formats read. The file is opened through
    // SourceFile::open (lexer/source_file.h), regular files only, under
    // role.
    //
    // An 8-bit BMP file whose palette holds colours is read as the palette
    // says: by default as its red channel after a warning (the picture stays
    // one grey channel), with PaletteUse::Colours as a three-channel colour
    // picture, and with PaletteUse::RedQuietly as the red channel without
    // the reader's warning (the caller tells colourPaletteReduced and names
    // the file itself).
    enum class PaletteUse { RedWithWarning, Colours, RedQuietly };
    //
    // channels says what is kept of the picture: the picture itself, or
    // with Channels::Coverage one channel that says how much of the
    // surface is there (a cut-out map): the file's alpha where it has one
    // (PNG files with an alpha channel or a transparent colour, TGA files
    // with alpha), else the mean of its colour channels, the grey of a grey
    // picture.
    enum class Channels { Picture, Coverage };
    int load(const char* path, std::size_t byteLimit = kMaxRasterBytes, const char* role = "image",
             PaletteUse palette = PaletteUse::RedWithWarning, Channels channels = Channels::Picture);
    // The same for a file's bytes already in memory (a picture held inside
    // a model file); name is what the messages call it.
    int loadBytes(const std::string& bytes, const char* name, std::size_t byteLimit = kMaxRasterBytes,
                  PaletteUse palette = PaletteUse::RedWithWarning);
    // Whether the last file read was an 8-bit one whose palette holds
    // colours, whichever way it was read.
    bool paletteHadColours() const { return paletteColours_; }
    // Whether the last coverage read took the file's alpha.
    bool alphaRead() const { return alphaRead_; }
    // The format comes from the name: ".bmp", ".png" or ".exr" in any letter
    // case (EXR: the film's linear values, exr.cpp).
    // The picture goes to a new file in the destination's directory that
    // replaces the destination only once it is complete; a failure leaves
    // the destination as it was. 0 on success, -1 on failure; then, when
    // reason is given, it says why if the cause is known (else it is empty).
    // With inputs (the files a scene read), a destination that is one of
    // them, before the picture is written or at the moment it replaces the
    // destination, is refused (replaceFile).
    int save(const char* path, std::string* reason = nullptr, const std::vector<InputFile>* inputs = nullptr) const;
    // Whether save writes the film for this path (a name ending in ".exr").
    static bool savesLinear(const char* path);
    // Why save would fail for this path before any picture is written (a
    // name without a known extension, a missing or unwritable directory, a
    // destination that is a directory or not a regular file); empty when
    // nothing stands in the way.
    static std::string saveProblem(const char* path);

    // The formats (bmp.cpp, png.cpp): 0 on success, -1 after a message,
    // kOverLimit without one when the raster is over the limit (admitRaster).
    int readBMP(std::istream& in, PaletteUse palette = PaletteUse::RedWithWarning);
    int writeBMP(std::ostream& out) const;
    int readPNG(std::istream& in);
    int writePNG(std::ostream& out) const;
    // Three 32-bit float channels R, G, B, ZIP-compressed (exr.cpp); the
    // stream must seek.
    int writeEXR(std::ostream& out) const;
    // JPEG is read only (jpeg.cpp). The size in the file's header is checked
    // against byteLimit (admitRaster, which holds that limit for this read)
    // before anything is decoded: kOverLimit, no message.
    int readJPEG(std::istream& in, std::size_t byteLimit = kMaxRasterBytes);
    // TGA and Radiance HDR files (tga_hdr.cpp), told from anything else by
    // their decoders' header tests: "Unknown filetype!" and -1 for neither.
    // The size and the file's length are checked before anything is
    // decoded; a file that ends before its pixels do is refused.
    int readTGAOrHDR(std::istream& in);
    // For the readers: the step every reader takes once the file's header
    // is known to be sound and before it allocates or decodes anything.
    // Whether a raster of bytes fits in what the load may take (load's
    // byteLimit); when it does not, the reader returns kOverLimit without a
    // message of its own.
    bool admitRaster(std::size_t bytes);

private:
    // Reads the picture from in, its format told by its first bytes; path
    // names it in the line after a failure.
    int decodeFile(std::istream& in, const char* path, std::size_t byteLimit, PaletteUse palette);
    // Replaces the raster by a zeroed one of the given shape; on refusal or
    // allocation failure the image is left without a raster (fields kept).
    bool allocate(int width, int height, int channels);
    void dropRaster();
    // The readers' step for a coverage read: the raster of count bytes per
    // pixel (interleaved, at most four) becomes one channel, its last byte
    // (the alpha). False when the smaller raster cannot be allocated.
    bool keepLastChannel(unsigned char* raster, int count);
    // Coverage from a colour picture: the mean of the three channels.
    bool greyFromColour();
    // getPixel with every byte taken as levels[byte].
    Pixel pixelThrough(int x, int y, const std::array<double, 256>& levels) const;

    int width_ = 0;
    int height_ = 0;
    int channels_ = 0;
    int bits_ = 0;
    int maxValue_ = 0;
    bool srgb_ = false;
    std::unique_ptr<unsigned char[]> data_;
    std::unique_ptr<float[]> linear_;
    // The limit of the load in progress and whether a reader passed it.
    std::size_t rasterLimit_ = kMaxRasterBytes;
    bool overLimit_ = false;
    bool paletteColours_ = false;
    // The load in progress keeps the coverage, and a reader took the alpha.
    bool coverage_ = false;
    bool alphaRead_ = false;
};
