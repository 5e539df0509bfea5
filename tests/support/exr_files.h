// EXR files for tests, read and written with OpenEXR itself: the linear
// values a picture holds, and environment images of known values.
#pragma once

#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfInputFile.h>
#include <ImfOutputFile.h>

#include <exception>
#include <string>
#include <vector>

struct ExrPicture {
    int width = 0;
    int height = 0;
    std::vector<float> rgb;  // rows from the top, three floats a pixel
    float at(int x, int y, int channel) const {
        return rgb[(static_cast<std::size_t>(y) * width + x) * 3 + channel];
    }
};

// The R, G and B channels of the file as floats; an empty picture when it
// cannot be read.
inline ExrPicture readExr(const std::string& path) {
    ExrPicture picture;
    try {
        Imf::InputFile file(path.c_str());
        const Imath::Box2i window = file.header().dataWindow();
        picture.width = window.max.x - window.min.x + 1;
        picture.height = window.max.y - window.min.y + 1;
        picture.rgb.assign(static_cast<std::size_t>(picture.width) * picture.height * 3, 0.0f);
        Imf::FrameBuffer frame;
        const char* names[3] = {"R", "G", "B"};
        char* base = reinterpret_cast<char*>(picture.rgb.data()) -
                     (static_cast<std::ptrdiff_t>(window.min.y) * picture.width + window.min.x) * 3 * sizeof(float);
        for (int c = 0; c < 3; ++c)
            frame.insert(names[c], Imf::Slice(Imf::FLOAT, base + c * sizeof(float), 3 * sizeof(float),
                                              3 * sizeof(float) * picture.width));
        file.setFrameBuffer(frame);
        file.readPixels(window.min.y, window.max.y);
    } catch (const std::exception&) {
        return ExrPicture();
    }
    return picture;
}

// Writes a width x height picture (rows from the top, three floats a pixel)
// in the given channel type (Imf::HALF or Imf::FLOAT).
inline bool writeExr(const std::string& path, int width, int height, const std::vector<float>& rgb,
                     Imf::PixelType type = Imf::FLOAT) {
    try {
        Imf::Header header(width, height);
        Imf::FrameBuffer frame;
        std::vector<half> halves;
        const char* names[3] = {"R", "G", "B"};
        if (type == Imf::HALF) halves.assign(rgb.begin(), rgb.end());
        char* base = type == Imf::HALF ? reinterpret_cast<char*>(halves.data())
                                       : reinterpret_cast<char*>(const_cast<float*>(rgb.data()));
        const std::size_t size = type == Imf::HALF ? sizeof(half) : sizeof(float);
        for (int c = 0; c < 3; ++c) {
            header.channels().insert(names[c], Imf::Channel(type));
            frame.insert(names[c], Imf::Slice(type, base + c * size, 3 * size, 3 * size * width));
        }
        Imf::OutputFile file(path.c_str(), header);
        file.setFrameBuffer(frame);
        file.writePixels(height);
    } catch (const std::exception&) {
        return false;
    }
    return true;
}
