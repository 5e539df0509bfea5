// JPEG files through libjpeg (libjpeg-turbo), read only. Baseline, extended
// and progressive files, Huffman or arithmetic coded, load as 8-bit grey
// (one-component files) or RGB (YCbCr and RGB files). CMYK and YCCK files
// are refused, and so is a file whose data is cut short or corrupt.
//
// libjpeg reports errors through its error manager, which here jumps back
// by longjmp. As in the PNG reader, the jumps stay in one function (decode)
// whose frame holds no object with a destructor; everything a jump could
// skip lives in a plain context record, and the caller owns the decoder and
// the raster.
#include <cstdio>  // jpeglib.h needs size_t and FILE declared first

#include <jpeglib.h>
#include <jerror.h>

#include <csetjmp>
#include <cstddef>
#include <cstring>
#include <istream>
#include <memory>
#include <string>
#include <new>

#include "image/exif_orientation.h"
#include "image/image.h"
#include "lexer/report.h"

namespace {

constexpr std::size_t kBufferBytes = 4096;
// A progressive file may hold any number of scans, and each one passes over
// the whole picture; real files have about ten. More than this many is
// refused, counted in the file's bytes before any scan is decoded, so that a
// small file cannot keep the decoder busy for minutes.
constexpr int kMaxScans = 500;
// Besides the raster and what its coefficients take (charged with the raster),
// decoding may use this much more.
constexpr long kDecoderSlackBytes = 64L << 20;

// The number of scans (start-of-scan markers) in the JPEG file that begins at
// the stream's place, counted by walking its markers and skipping the
// segments' contents, up to kMaxScans + 1; -1 when the stream cannot return
// to its place. The place is kept.
int countScans(std::istream& in) {
    const std::streampos start = in.tellg();
    if (start == std::streampos(-1)) return -1;
    std::streambuf& bytes = *in.rdbuf();
    const auto next = [&bytes] { return bytes.sbumpc(); };
    constexpr int kEnd = std::char_traits<char>::eof();
    int scans = 0;
    int marker = 0;
    for (int byte = next(); byte != kEnd && scans <= kMaxScans;) {
        if (byte != 0xFF) {
            byte = next();
            continue;
        }
        do {
            marker = next();
        } while (marker == 0xFF);
        if (marker == kEnd) break;
        // Inside coded data 0xFF 0x00 is a data byte and restart markers
        // stand alone; so do the start and the end of the image.
        if (marker == 0x00 || (marker >= 0xD0 && marker <= 0xD8) || marker == 0x01) {
            byte = next();
            continue;
        }
        if (marker == 0xD9) break;
        const int high = next();
        const int low = high == kEnd ? kEnd : next();
        if (low == kEnd) break;
        const long length = (long(high) << 8 | long(low)) - 2;
        if (length < 0) break;
        // A segment's contents are passed over; the coded data after a
        // scan's header is read on for the next marker.
        if (marker == 0xDA) ++scans;
        if (bytes.pubseekoff(length, std::ios_base::cur, std::ios_base::in) == std::streampos(-1)) break;
        byte = next();
    }
    in.clear();
    in.seekg(start);
    if (!in) {
        in.clear();
        return -1;
    }
    return scans;
}

// The bytes the coefficient buffers of a file of several scans take: each
// component's blocks, padded to whole sampling units, 64 two-byte values a
// block; 0 for a file of one scan, which is decoded row by row.
std::size_t coefficientBytes(j_decompress_ptr decoder) {
    if (!jpeg_has_multiple_scans(decoder)) return 0;
    std::size_t total = 0;
    for (int c = 0; c < decoder->num_components; ++c) {
        const jpeg_component_info& component = decoder->comp_info[c];
        const auto roundUp = [](std::size_t value, std::size_t unit) { return (value + unit - 1) / unit * unit; };
        const std::size_t columns = roundUp(component.width_in_blocks, std::size_t(component.h_samp_factor));
        const std::size_t rows = roundUp(component.height_in_blocks, std::size_t(component.v_samp_factor));
        total += columns * rows * sizeof(JBLOCK);
    }
    return total;
}

struct Context {
    // First, so that libjpeg's pointer to the error manager is also a
    // pointer to the context.
    jpeg_error_mgr errors;
    jpeg_source_mgr source;
    jpeg_progress_mgr progress;
    jpeg_decompress_struct decoder;
    std::jmp_buf jump;

    Image* image = nullptr;  // being read into, for admitRaster
    std::istream* in = nullptr;
    bool created = false;  // the decoder exists and must be destroyed
    JOCTET buffer[kBufferBytes];
    char message[JMSG_LENGTH_MAX + 64] = {};

    // Results of decode.
    unsigned char* raster = nullptr;  // new[]; the caller adopts or frees it
    int width = 0;
    int height = 0;
    int channels = 0;
    int orientation = 1;  // EXIF's, 1 to 8
};

Context& contextOf(j_common_ptr common) { return *reinterpret_cast<Context*>(common->err); }

[[noreturn]] void fail(Context& context, const char* text) {
    std::snprintf(context.message, sizeof context.message, "%s", text);
    std::longjmp(context.jump, 1);
}

void onError(j_common_ptr common) {
    Context& context = contextOf(common);
    char text[JMSG_LENGTH_MAX] = {};
    common->err->format_message(common, text);
    fail(context, text);
}

// Warnings that mean the picture is not what the file meant (data cut short
// or corrupt) end the read as errors do; the others (extra bytes between
// markers, an unknown JFIF revision or Adobe transform, a bad ICC profile,
// which is not used) are passed over. Trace messages are ignored.
void onMessage(j_common_ptr common, int level) {
    if (level >= 0) return;
    switch (common->err->msg_code) {
        case JWRN_EXTRANEOUS_DATA:
        case JWRN_JFIF_MAJOR:
        case JWRN_ADOBE_XFORM:
        case JWRN_BOGUS_ICC:
            return;
        default:
            onError(common);
    }
}

void onProgress(j_common_ptr common) {
    auto* decoder = reinterpret_cast<j_decompress_ptr>(common);
    if (decoder->input_scan_number > kMaxScans) fail(contextOf(common), "the file has more than 500 scans");
}

void initSource(j_decompress_ptr) {}

boolean fillBuffer(j_decompress_ptr decoder) {
    Context& context = contextOf(reinterpret_cast<j_common_ptr>(decoder));
    context.in->read(reinterpret_cast<char*>(context.buffer), kBufferBytes);
    const std::streamsize got = context.in->gcount();
    if (got <= 0) {
        // Raises the premature-end warning, which ends the read.
        WARNMS(decoder, JWRN_JPEG_EOF);
        // Not reached while that warning is an error; otherwise an end of
        // image marker stands in for the missing data, as libjpeg expects.
        context.buffer[0] = 0xFF;
        context.buffer[1] = JPEG_EOI;
        decoder->src->next_input_byte = context.buffer;
        decoder->src->bytes_in_buffer = 2;
        return TRUE;
    }
    decoder->src->next_input_byte = context.buffer;
    decoder->src->bytes_in_buffer = static_cast<std::size_t>(got);
    return TRUE;
}

void skipBytes(j_decompress_ptr decoder, long count) {
    if (count <= 0) return;
    jpeg_source_mgr& source = *decoder->src;
    while (count > static_cast<long>(source.bytes_in_buffer)) {
        count -= static_cast<long>(source.bytes_in_buffer);
        source.bytes_in_buffer = 0;
        fillBuffer(decoder);
    }
    source.next_input_byte += count;
    source.bytes_in_buffer -= static_cast<std::size_t>(count);
}

void termSource(j_decompress_ptr) {}

// Makes the decoder and reads the whole file into context->raster (bottom-up rows, 8 bits, one or
// three channels). 0 on success; -1 with context->message set (or after
// admitRaster refused the picture), and then context->raster freed.
int decode(Context* context) {
    jpeg_decompress_struct& decoder = context->decoder;
    if (setjmp(context->jump)) {
        delete[] context->raster;
        context->raster = nullptr;
        return -1;
    }
    jpeg_create_decompress(&decoder);
    context->created = true;
    context->source.init_source = initSource;
    context->source.fill_input_buffer = fillBuffer;
    context->source.skip_input_data = skipBytes;
    context->source.resync_to_restart = jpeg_resync_to_restart;
    context->source.term_source = termSource;
    decoder.src = &context->source;
    context->progress.progress_monitor = onProgress;
    decoder.progress = &context->progress;
    // APP1 segments, for an EXIF block's orientation (each at most 64 KiB).
    jpeg_save_markers(&decoder, JPEG_APP0 + 1, 0xFFFF);
    jpeg_read_header(&decoder, TRUE);
    for (jpeg_saved_marker_ptr marker = decoder.marker_list; marker != nullptr; marker = marker->next) {
        if (marker->marker != JPEG_APP0 + 1 || marker->data_length < 6 ||
            std::memcmp(marker->data, "Exif\0\0", 6) != 0)
            continue;
        context->orientation = exifOrientation(marker->data + 6, marker->data_length - 6);
        break;
    }

    int channels = 0;
    switch (decoder.jpeg_color_space) {
        case JCS_GRAYSCALE:
            decoder.out_color_space = JCS_GRAYSCALE;
            channels = 1;
            break;
        case JCS_YCbCr:
        case JCS_RGB:
            decoder.out_color_space = JCS_RGB;
            channels = 3;
            break;
        case JCS_CMYK:
        case JCS_YCCK:
            fail(*context, "CMYK images are not supported (only grey and colour ones)");
        default:
            fail(*context, "unsupported colour space (only grey and colour images are read)");
    }
    const std::size_t bytes = Image::rasterBytes(decoder.image_width, decoder.image_height, channels);
    if (bytes == 0) fail(*context, "the image is too large");
    // The coefficients of a file of several scans are held while it is
    // decoded, beside the raster: both are charged before decoding.
    const std::size_t coefficients = coefficientBytes(&decoder);
    if (!context->image->admitRaster(bytes + coefficients)) fail(*context, "the image is over the byte limit");
    context->decoder.mem->max_memory_to_use = static_cast<long>(coefficients) + kDecoderSlackBytes;

    jpeg_start_decompress(&decoder);
    if (decoder.output_components != channels || decoder.output_width != decoder.image_width ||
        decoder.output_height != decoder.image_height)
        fail(*context, "unsupported pixel layout");

    context->raster = new (std::nothrow) unsigned char[bytes];
    if (context->raster == nullptr) fail(*context, "out of memory");
    context->width = static_cast<int>(decoder.output_width);
    context->height = static_cast<int>(decoder.output_height);
    context->channels = channels;
    // The file's rows run top-down, the raster's bottom-up.
    const std::size_t rowBytes = std::size_t(context->width) * std::size_t(channels);
    while (decoder.output_scanline < decoder.output_height) {
        JSAMPROW row = context->raster + std::size_t(context->height - 1 - int(decoder.output_scanline)) * rowBytes;
        if (jpeg_read_scanlines(&decoder, &row, 1) != 1) fail(*context, "the file ends too early");
    }
    jpeg_finish_decompress(&decoder);
    return 0;
}

}  // namespace

int Image::readJPEG(std::istream& in, std::size_t byteLimit) {
    dropRaster();
    // Large: the context holds the read buffer.
    std::unique_ptr<Context> context(new (std::nothrow) Context());
    if (!context) {
        report::note("Cannot read the JPEG file: out of memory\n");
        return -1;
    }
    context->image = this;
    context->in = &in;
    if (countScans(in) > kMaxScans) {
        report::note("Cannot read the JPEG file: the file has more than 500 scans\n");
        return -1;
    }
    // The limit admitRaster holds while this file is read.
    const std::size_t outerLimit = rasterLimit_;
    rasterLimit_ = byteLimit;
    overLimit_ = false;

    jpeg_decompress_struct& decoder = context->decoder;
    decoder.err = jpeg_std_error(&context->errors);
    context->errors.error_exit = onError;
    context->errors.emit_message = onMessage;
    const int result = decode(context.get());
    if (context->created) jpeg_destroy_decompress(&decoder);
    rasterLimit_ = outerLimit;
    if (overLimit_) return kOverLimit;
    if (result != 0) {
        report::note("Cannot read the JPEG file: ", context->message, "\n");
        return -1;
    }
    if (context->orientation != 1) {
        // The picture is turned as its EXIF block says, into a second raster.
        const std::size_t bytes = Image::rasterBytes(context->width, context->height, context->channels);
        std::unique_ptr<unsigned char[]> stored(context->raster);
        context->raster = new (std::nothrow) unsigned char[bytes];
        if (context->raster == nullptr) {
            report::note("Cannot read the JPEG file: out of memory\n");
            return -1;
        }
        orientRaster(stored.get(), context->raster, context->width, context->height, context->channels,
                     context->orientation);
    }
    data_.reset(context->raster);
    width_ = context->width;
    height_ = context->height;
    channels_ = context->channels;
    bits_ = 8;
    maxValue_ = 255;
    return 0;
}
