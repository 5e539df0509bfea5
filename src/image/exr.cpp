// OpenEXR files: the picture written as linear light in 32-bit floats, and
// environment images read from them. OpenEXR works on its own stream
// interfaces; here they are carried over the streams qv reads and writes
// through (the one input function's stream, the descriptor buffer of a save),
// so OpenEXR never opens a file itself. OpenEXR reports every failure by an
// exception, which stops at the functions of this file.
#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfIO.h>
#include <ImfInputFile.h>
#include <ImfOutputFile.h>
#include <ImfVersion.h>
#include <Iex.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <iostream>
#include <istream>
#include <limits>
#include <ostream>
#include <string>

#include "image/descriptor_buffer.h"
#include "image/float_image.h"
#include "image/image.h"
#include "image/srgb.h"
#include "image/stream_length.h"
#include "lexer/report.h"

namespace {

// OpenEXR's output stream over a standard one. The EXR writer goes back to
// fill in its table of line offsets, so the stream must seek
// (DescriptorBuffer does).
class StreamOut final : public Imf::OStream {
public:
    explicit StreamOut(std::ostream& out) : Imf::OStream("picture"), out_(out) {}

    void write(const char c[], int n) override {
        out_.write(c, n);
        if (!out_) throw Iex::IoExc("the picture could not be written");
    }
    uint64_t tellp() override {
        const std::streampos at = out_.tellp();
        if (at < 0) throw Iex::IoExc("the picture's place could not be told");
        return static_cast<uint64_t>(at);
    }
    void seekp(uint64_t pos) override {
        out_.seekp(static_cast<std::streamoff>(pos));
        if (!out_) throw Iex::IoExc("the picture's place could not be moved");
    }

private:
    std::ostream& out_;
};

// OpenEXR's input stream over a standard one that seeks (a SourceFile's),
// refusing any read past its end.
class StreamIn final : public Imf::IStream {
public:
    StreamIn(std::istream& in, const char* name) : Imf::IStream(name), in_(in) {}

    bool read(char c[], int n) override {
        in_.read(c, n);
        if (in_.gcount() != n) {
            in_.clear();
            throw Iex::InputExc("the file ends early");
        }
        return in_.peek() != std::char_traits<char>::eof() || (in_.clear(), false);
    }
    uint64_t tellg() override {
        const std::streampos at = in_.tellg();
        in_.clear();
        return at < 0 ? 0 : static_cast<uint64_t>(at);
    }
    void seekg(uint64_t pos) override {
        in_.clear();
        in_.seekg(static_cast<std::streamoff>(pos));
        if (!in_) {
            in_.clear();
            throw Iex::InputExc("a place past the file's end");
        }
    }
    void clear() override { in_.clear(); }

private:
    std::istream& in_;
};

constexpr const char* kChannels[3] = {"R", "G", "B"};

}  // namespace

int Image::writeEXR(std::ostream& out) const {
    if (!isValid() || channels_ != 3) {
        report::note("Invalid image\n");
        return -1;
    }
    // The film when the render kept one; otherwise the linear values of the
    // bytes (decoded when they hold sRGB).
    std::unique_ptr<float[]> fromBytes;
    const float* pixels = linear_.get();
    const std::size_t values = std::size_t(width_) * std::size_t(height_) * 3;
    if (pixels == nullptr) {
        fromBytes.reset(new (std::nothrow) float[values]);
        if (!fromBytes) {
            report::note("out of memory\n");
            return -1;
        }
        const std::array<double, 256>& levels = srgb_ ? srgbByteLevels() : linearByteLevels();
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x) {
                float* to = fromBytes.get() + (std::size_t(y) * width_ + x) * 3;
                const unsigned char* from = data_.get() + (x + std::size_t(height_ - y - 1) * width_) * 3;
                for (int c = 0; c < 3; ++c) to[c] = static_cast<float>(levels[from[c]]);
            }
        pixels = fromBytes.get();
    }
    try {
        Imf::Header header(width_, height_);
        header.compression() = Imf::ZIP_COMPRESSION;
        Imf::FrameBuffer frame;
        for (int c = 0; c < 3; ++c) {
            header.channels().insert(kChannels[c], Imf::Channel(Imf::FLOAT));
            frame.insert(kChannels[c], Imf::Slice(Imf::FLOAT, const_cast<char*>(reinterpret_cast<const char*>(pixels + c)),
                                                  sizeof(float) * 3, sizeof(float) * 3 * std::size_t(width_)));
        }
        StreamOut stream(out);
        Imf::OutputFile file(stream, header);
        file.setFrameBuffer(frame);
        file.writePixels(height_);
    } catch (const std::exception& failure) {
        // A failure whose system reason is known is reported with it by the
        // owner of the file.
        if (!failureHasReason(out)) report::note("Cannot write the EXR file: ", failure.what(), "\n");
        return -1;
    }
    out.flush();
    if (!out) {
        if (!failureHasReason(out)) report::note("unknown stream error\n");
        return -1;
    }
    return 0;
}

int readExrFloats(std::istream& in, std::size_t byteLimit, std::size_t bytesPerPixel, FloatImage& image,
                  std::string& reason) {
    image = FloatImage();
    try {
        StreamIn stream(in, "environment image");
        stream.seekg(0);
        // The magic number and the version word, then the header alone: the
        // picture's size is known before OpenEXR reads anything that depends
        // on it (its table of line offsets, the pixels).
        unsigned char start[8] = {};
        stream.read(reinterpret_cast<char*>(start), sizeof start);
        int version = static_cast<int>(std::uint32_t(start[4]) | std::uint32_t(start[5]) << 8 |
                                       std::uint32_t(start[6]) << 16 | std::uint32_t(start[7]) << 24);
        if (!isExrSignature(start, sizeof start)) {
            reason = "not an OpenEXR file";
            return -1;
        }
        if (Imf::isMultiPart(version) || Imf::isNonImage(version) || Imf::getVersion(version) != 2) {
            reason = "only single-part scan-line or tiled OpenEXR files are read";
            return -1;
        }
        Imf::Header header;
        header.readFrom(stream, version);
        const Imath::Box2i window = header.dataWindow();
        const long long width = static_cast<long long>(window.max.x) - window.min.x + 1;
        const long long height = static_cast<long long>(window.max.y) - window.min.y + 1;
        if (width <= 0 || height <= 0) {
            reason = "its data window is empty";
            return -1;
        }
        if (!floatImageFits(width, height, bytesPerPixel, byteLimit)) {
            image.width = width > 0x7fffffff ? 0x7fffffff : static_cast<int>(width);
            image.height = height > 0x7fffffff ? 0x7fffffff : static_cast<int>(height);
            return Image::kOverLimit;
        }

        stream.seekg(0);
        Imf::InputFile file(stream);
        const Imf::ChannelList& channels = file.header().channels();
        const bool colour = channels.findChannel("R") != nullptr || channels.findChannel("G") != nullptr ||
                            channels.findChannel("B") != nullptr;
        const bool grey = !colour && channels.findChannel("Y") != nullptr;
        if (!colour && !grey) {
            reason = "it has no R, G, B or Y channel";
            return -1;
        }
        image.width = static_cast<int>(width);
        image.height = static_cast<int>(height);
        image.rgb.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3, 0.0f);
        // The slices address the data window's corner as the first value.
        const std::size_t row = sizeof(float) * 3 * static_cast<std::size_t>(width);
        Imf::FrameBuffer frame;
        for (int c = 0; c < (grey ? 1 : 3); ++c)
            frame.insert(grey ? "Y" : kChannels[c], Imf::Slice::Make(Imf::FLOAT, image.rgb.data() + c, window,
                                                                     sizeof(float) * 3, row, 1, 1, 0.0));
        file.setFrameBuffer(frame);
        file.readPixels(window.min.y, window.max.y);
        if (grey)
            for (std::size_t i = 0; i < image.rgb.size(); i += 3) image.rgb[i + 1] = image.rgb[i + 2] = image.rgb[i];
    } catch (const std::exception& failure) {
        image = FloatImage();
        reason = failure.what();
        return -1;
    }
    return 0;
}
