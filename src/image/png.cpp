// PNG files through libpng. Written: 8-bit RGB (or grey for a one-channel
// image), not interlaced, with an sRGB chunk when the image's bytes are sRGB. Read: every colour type and bit depth, interlaced
// or not, reduced to 8-bit grey or RGB: alpha is dropped, 16-bit channels are
// scaled to 8 bits, palettes are expanded to RGB and low-bit grey to 8 bits.
//
// libpng reports errors by longjmp. Each direction keeps that in one
// function (decode, encode) whose frame holds no object with a destructor;
// everything such a jump could skip lives in a plain context record, and the
// callers own the libpng structures and the raster.
#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <istream>
#include <memory>
#include <new>

#include "image/descriptor_buffer.h"
#include "image/image.h"
#include "image/stream_length.h"
#include "lexer/report.h"

namespace {

// Deflate never expands a stream by more than this factor, so a file of n
// bytes holds at most about this many times n bytes of filtered rows.
constexpr std::uint64_t kMaxDeflateRatio = 1032;
constexpr std::uint64_t kDeflateSlack = 4096;

struct Context {
    Image* image = nullptr;  // being read into, for admitRaster
    std::istream* in = nullptr;
    std::ostream* out = nullptr;
    std::int64_t length = -1;  // of the input, -1 when unknown
    bool streamFailed = false;
    char message[256] = {};

    // Results of decode.
    unsigned char* raster = nullptr;  // new[]; the caller adopts or frees it
    int width = 0;
    int height = 0;
    int channels = 0;

    // For encode: the bytes are sRGB-encoded.
    bool srgb = false;
    // For decode: keep the alpha (the raster then holds two or four
    // channels, the last of them alpha) where the file has any.
    bool alpha = false;
};

void onError(png_structp png, png_const_charp text) {
    auto* context = static_cast<Context*>(png_get_error_ptr(png));
    std::snprintf(context->message, sizeof context->message, "%s", text ? text : "unknown error");
    png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

void readBytes(png_structp png, png_bytep data, png_size_t count) {
    auto* context = static_cast<Context*>(png_get_io_ptr(png));
    context->in->read(reinterpret_cast<char*>(data), static_cast<std::streamsize>(count));
    if (context->in->gcount() != static_cast<std::streamsize>(count)) png_error(png, "the file ends too early");
}

void writeBytes(png_structp png, png_bytep data, png_size_t count) {
    auto* context = static_cast<Context*>(png_get_io_ptr(png));
    context->out->write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(count));
    if (!*context->out) {
        context->streamFailed = true;
        png_error(png, "write error");
    }
}

void flushBytes(png_structp png) {
    auto* context = static_cast<Context*>(png_get_io_ptr(png));
    context->out->flush();
}

// Reads the whole file into context->raster (bottom-up rows, 8 bits, one or
// three channels). 0 on success; -1 with context->message set, and then
// context->raster freed.
int decode(png_structp png, png_infop info, Context* context) {
    if (setjmp(png_jmpbuf(png))) {
        delete[] context->raster;
        context->raster = nullptr;
        return -1;
    }
    png_set_read_fn(png, context, readBytes);
    png_read_info(png, info);

    png_uint_32 width = 0, height = 0;
    int depth = 0, colourType = 0, interlace = 0;
    png_get_IHDR(png, info, &width, &height, &depth, &colourType, &interlace, nullptr, nullptr);
    const int fileChannels = png_get_channels(png, info);

    // The filtered rows the image needs (each with its filter byte) must fit
    // in what the compressed file could expand to; this bounds the raster a
    // short file can ask for.
    const std::uint64_t rowBits = std::uint64_t(width) * std::uint64_t(fileChannels) * std::uint64_t(depth);
    const std::uint64_t filtered = std::uint64_t(height) * (1 + (rowBits + 7) / 8);
    if (context->length >= 0 && filtered > kMaxDeflateRatio * std::uint64_t(context->length) + kDeflateSlack)
        png_error(png, "the image is larger than the file can hold");

    if (depth == 16) png_set_scale_16(png);
    if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (colourType == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    const bool keepAlpha = context->alpha && ((colourType & PNG_COLOR_MASK_ALPHA) != 0 ||
                                              png_get_valid(png, info, PNG_INFO_tRNS) != 0);
    context->alpha = keepAlpha;
    if (keepAlpha)
        png_set_tRNS_to_alpha(png);
    else
        png_set_strip_alpha(png);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);

    const int channels = png_get_channels(png, info);
    if (png_get_bit_depth(png, info) != 8 || (keepAlpha ? channels != 2 && channels != 4 : channels != 1 && channels != 3))
        png_error(png, "unsupported pixel layout");
    // With alpha only one channel is kept: that is what must fit.
    const std::size_t kept = Image::rasterBytes(width, height, keepAlpha ? 1 : channels);
    if (kept == 0 || (keepAlpha && kept > Image::kMaxRasterBytes / std::size_t(channels)))
        png_error(png, "the image is too large");
    const std::size_t bytes = keepAlpha ? kept * std::size_t(channels) : kept;
    const std::size_t rowBytes = std::size_t(width) * std::size_t(channels);
    if (png_get_rowbytes(png, info) != rowBytes) png_error(png, "unsupported pixel layout");

    if (!context->image->admitRaster(kept)) png_error(png, "the image is over the limit of this load");
    context->raster = new (std::nothrow) unsigned char[bytes]();
    if (context->raster == nullptr) png_error(png, "out of memory");
    context->width = static_cast<int>(width);
    context->height = static_cast<int>(height);
    context->channels = channels;
    // The file's rows run top-down, the raster's bottom-up. Interlaced
    // files come in passes that each fill in part of every row.
    for (int pass = 0; pass < passes; ++pass) {
        for (png_uint_32 y = 0; y < height; ++y)
            png_read_row(png, context->raster + std::size_t(height - 1 - y) * rowBytes, nullptr);
    }
    png_read_end(png, nullptr);
    return 0;
}

// Writes the raster (bottom-up rows, 8 bits, one or three channels). 0 on
// success; -1 with context->message set.
int encode(png_structp png, png_infop info, Context* context, const unsigned char* raster) {
    if (setjmp(png_jmpbuf(png))) return -1;
    png_set_write_fn(png, context, writeBytes, flushBytes);
    const png_uint_32 width = static_cast<png_uint_32>(context->width);
    const png_uint_32 height = static_cast<png_uint_32>(context->height);
    png_set_IHDR(png, info, width, height, 8, context->channels == 1 ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // The chunk that tells viewers the bytes are sRGB, with the gAMA and cHRM
    // values that stand for it in readers that know only those.
    if (context->srgb) png_set_sRGB_gAMA_and_cHRM(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
    png_write_info(png, info);
    const std::size_t rowBytes = std::size_t(width) * std::size_t(context->channels);
    for (png_uint_32 y = 0; y < height; ++y)
        png_write_row(png, const_cast<png_bytep>(raster + std::size_t(height - 1 - y) * rowBytes));
    png_write_end(png, nullptr);
    return 0;
}

}  // namespace

int Image::readPNG(std::istream& in) {
    dropRaster();
    overLimit_ = false;
    Context context;
    context.image = this;
    context.in = &in;
    context.length = streamLength(in);
    context.alpha = coverage_;

    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &context, onError, onWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    int result = -1;
    if (png == nullptr || info == nullptr) {
        std::snprintf(context.message, sizeof context.message, "out of memory");
    } else {
        // libpng's own default limit (a million pixels a side) is lifted so
        // that the raster size cap is the one rule for every format.
        png_set_user_limits(png, 0x7fffffffu, 0x7fffffffu);
        // Only the header, the palette, transparency and the image data
        // matter here. libpng reads any other chunk it knows into memory
        // whole, at the size the chunk's header claims, before the file is
        // known to hold it: a file of a few bytes could ask for gigabytes.
        // Skipped chunks are passed over in small pieces instead.
        png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
        result = decode(png, info, &context);
    }
    png_destroy_read_struct(png ? &png : nullptr, info ? &info : nullptr, nullptr);
    if (result != 0) {
        if (overLimit_) return kOverLimit;
        report::note("Cannot read the PNG file: ", context.message, "\n");
        return -1;
    }
    width_ = context.width;
    height_ = context.height;
    bits_ = 8;
    maxValue_ = 255;
    if (context.alpha) {
        const std::unique_ptr<unsigned char[]> decoded(context.raster);
        if (!keepLastChannel(decoded.get(), context.channels)) {
            report::note("Cannot read the PNG file: out of memory\n");
            return -1;
        }
        return 0;
    }
    data_.reset(context.raster);
    channels_ = context.channels;
    return 0;
}

int Image::writePNG(std::ostream& out) const {
    if (!isValid()) {
        report::note("Invalid image\n");
        return -1;
    }
    Context context;
    context.out = &out;
    context.width = width_;
    context.height = height_;
    context.channels = channels_;
    context.srgb = srgb_;

    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &context, onError, onWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    int result = -1;
    if (png == nullptr || info == nullptr) {
        std::snprintf(context.message, sizeof context.message, "out of memory");
    } else {
        result = encode(png, info, &context, data_.get());
    }
    png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
    if (result == 0) {
        out.flush();
        if (!out) context.streamFailed = true;
    }
    if (result != 0 || context.streamFailed) {
        if (context.streamFailed) {
            // A failure whose system reason is known is reported with it by
            // the owner of the file.
            if (!failureHasReason(out)) report::note("unknown stream error\n");
        } else {
            report::note("Cannot write the PNG file: ", context.message, "\n");
        }
        return -1;
    }
    return 0;
}
