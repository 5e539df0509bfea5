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
