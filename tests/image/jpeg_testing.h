// JPEG files made with libjpeg for the reader's tests: grey, colour, CMYK
// and YCCK, baseline, progressive or arithmetic coded, with a pattern the
// tests can evaluate again, and an EXIF orientation segment to put in one.
// libjpeg's errors end the test program, which
// only happens when a test asks for something libjpeg cannot write.
#pragma once

#include <cstdio>  // jpeglib.h needs size_t and FILE declared first

#include <jpeglib.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace jpegtest {

enum class Coding { kBaseline, kProgressive, kArithmetic, kManyScans };

struct Kind {
    const char* label;
    J_COLOR_SPACE fileSpace;  // JCS_GRAYSCALE, JCS_YCbCr, JCS_RGB, JCS_CMYK, JCS_YCCK
    Coding coding = Coding::kBaseline;
    bool subsampled = false;  // 2 x 2 chroma subsampling (colour files)
    int restartRows = 0;      // a restart marker every this many MCU rows
};

inline int inputComponents(J_COLOR_SPACE space) {
    if (space == JCS_GRAYSCALE) return 1;
    if (space == JCS_CMYK || space == JCS_YCCK) return 4;
    return 3;
}

// Sample c of pixel (x, y): a smooth ramp (no wrap in pictures of up to
// 21 x 13 pixels), so that a lossy file at quality 100 stays within a few levels of
// it, subsampled chroma included.
inline int sampleAt(int x, int y, int c) { return (20 + x * 4 + y * 3 + c * 40) % 256; }

// One band of coefficients refined bit by bit: a grey file of more than 500
// scans that libjpeg writes and checks as valid.
inline std::vector<jpeg_scan_info> manyScans() {
    std::vector<jpeg_scan_info> scans;
    scans.push_back({1, {0}, 0, 0, 0, 0});
    for (int k = 1; k <= 63; ++k) {
        scans.push_back({1, {0}, k, k, 0, 10});
        for (int bit = 10; bit > 0; --bit) scans.push_back({1, {0}, k, k, bit, bit - 1});
    }
    return scans;
}

inline std::string makeJpeg(const Kind& kind, int width, int height) {
    jpeg_compress_struct encoder{};
    jpeg_error_mgr errors{};
    encoder.err = jpeg_std_error(&errors);
    jpeg_create_compress(&encoder);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&encoder, &buffer, &size);
    const int components = inputComponents(kind.fileSpace);
    encoder.image_width = static_cast<JDIMENSION>(width);
    encoder.image_height = static_cast<JDIMENSION>(height);
    encoder.input_components = components;
    encoder.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 4 ? JCS_CMYK : JCS_RGB;
    jpeg_set_defaults(&encoder);
    jpeg_set_colorspace(&encoder, kind.fileSpace);
    jpeg_set_quality(&encoder, 100, TRUE);
    if (components > 1 && !kind.subsampled)
        for (int c = 0; c < encoder.num_components; ++c)
            encoder.comp_info[c].h_samp_factor = encoder.comp_info[c].v_samp_factor = 1;
    if (kind.coding == Coding::kProgressive) jpeg_simple_progression(&encoder);
    if (kind.coding == Coding::kArithmetic) encoder.arith_code = TRUE;
    std::vector<jpeg_scan_info> scans;
    if (kind.coding == Coding::kManyScans) {
        scans = manyScans();
        encoder.scan_info = scans.data();
        encoder.num_scans = static_cast<int>(scans.size());
    }
    encoder.restart_in_rows = kind.restartRows;
    jpeg_start_compress(&encoder, TRUE);
    std::vector<JSAMPLE> row(std::size_t(width) * components);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < components; ++c) row[std::size_t(x) * components + c] = JSAMPLE(sampleAt(x, y, c));
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&encoder, rows, 1);
    }
    jpeg_finish_compress(&encoder);
    jpeg_destroy_compress(&encoder);
    std::string file(reinterpret_cast<const char*>(buffer), size);
    std::free(buffer);
    return file;
}

// A header alone, for a picture of the given size (one grey component):
// start of image, quantisation table, frame and scan header, then no data.
inline std::string headerOnly(unsigned width, unsigned height) {
    std::string file = "\xFF\xD8";
    file += std::string("\xFF\xDB\x00\x43\x00", 5) + std::string(64, '\x01');
    file += std::string("\xFF\xC0\x00\x0B\x08", 5);
    file += static_cast<char>(height >> 8);
    file += static_cast<char>(height & 0xff);
    file += static_cast<char>(width >> 8);
    file += static_cast<char>(width & 0xff);
    file += std::string("\x01\x01\x11\x00", 4);
    file += std::string("\xFF\xDA\x00\x08\x01\x01\x00\x00\x3F\x00", 10);
    return file;
}

// An APP1 segment holding an EXIF block whose first directory has the
// orientation tag alone, in either byte order.
inline std::string exifSegment(int orientation, bool bigEndian) {
    const auto u16 = [&](unsigned v) {
        return bigEndian ? std::string{char(v >> 8), char(v & 0xff)} : std::string{char(v & 0xff), char(v >> 8)};
    };
    const auto u32 = [&](unsigned v) {
        return bigEndian ? u16(v >> 16) + u16(v & 0xffff) : u16(v & 0xffff) + u16(v >> 16);
    };
    std::string tiff = bigEndian ? std::string("MM\0*", 4) : std::string("II*\0", 4);
    tiff += u32(8);  // the first directory's offset
    tiff += u16(1);  // one entry: the orientation, one SHORT
    tiff += u16(0x0112) + u16(3) + u32(1) + u16(unsigned(orientation)) + u16(0);
    tiff += u32(0);  // no next directory
    const std::string data = std::string("Exif\0\0", 6) + tiff;
    const std::size_t length = data.size() + 2;
    return std::string("\xFF\xE1", 2) + char(length >> 8) + char(length & 0xff) + data;
}

// The file with that segment put right after its start-of-image marker.
inline std::string withOrientation(const std::string& jpeg, int orientation, bool bigEndian) {
    return jpeg.substr(0, 2) + exifSegment(orientation, bigEndian) + jpeg.substr(2);
}

}  // namespace jpegtest
