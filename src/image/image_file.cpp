// Image files: the format of a file read is told by its first bytes, the
// format of a file written by its name.
#include <cctype>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>

#include "image/image.h"
#include "image/replace_file.h"
#include "lexer/report.h"
#include "lexer/source_file.h"

namespace {

// kUnknown also stands for a null path and for one too short to hold an extension, so callers test
// a single value.
enum class Format { kUnknown, kBmp, kPng, kExr };

// decodeFile also takes from this array's size how many bytes it reads to tell the format.
constexpr unsigned char kPngSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};

// The format named by the path's last four characters, in any letter case.
Format formatOfName(const char* path) {
    if (path == nullptr) return Format::kUnknown;
    const std::size_t length = std::strlen(path);
    if (length < 4) return Format::kUnknown;
    std::string extension(path + length - 4);
    // tolower is defined only for unsigned char values and EOF, so a negative char has to be
    // converted first; "Out.PNG" is compared as ".png".
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (extension == ".bmp") return Format::kBmp;
    if (extension == ".png") return Format::kPng;
    if (extension == ".exr") return Format::kExr;
    return Format::kUnknown;
}

// The line after a reader's message about a file that could not be read.
void failedFile(const char* path) {
    report::note("     : image file ", path, " not read (the formats read are PNG, JPEG, BMP, TGA and Radiance HDR)\n");
}

const char* const kUnknownExtension = "unknown image file type: the name must end in .bmp or .png";

}  // namespace

// Sets the state of this read first, since decodeFile works from members such as coverage_, then
// opens the file and hands its stream on. Returns -1 after a message when the file cannot be
// opened, otherwise decodeFile's result.
int Image::load(const char* path, std::size_t byteLimit, const char* role, PaletteUse palette, Channels channels) {
    if (path == nullptr) path = "";
    rasterLimit_ = byteLimit;
    overLimit_ = false;
    paletteColours_ = false;
    coverage_ = channels == Channels::Coverage;
    alphaRead_ = false;
    // A directory, a pipe or a device would not read as an image, or would
    // wait or never end.
    SourceFile file;
    std::string reason;
    if (!file.open(path, SourceKind::Regular, reason, role)) {
        if (file.failure() == SourceFile::Failure::NotRegular)
            report::note(path, " is not a regular file\n");
        else
            report::note("Couldn't open file ", path, "\n");
        // decodeFile, which clears this after a read, is not reached on this path.
        coverage_ = false;
        failedFile(path);
        return -1;
    }
    return decodeFile(file.stream(), path, byteLimit, palette);
}

// Needs a seekable stream: after the first bytes are looked at, the place goes back to 0 so that
// the chosen reader gets the file from its start.
int Image::decodeFile(std::istream& in, const char* path, std::size_t byteLimit, PaletteUse palette) {
    unsigned char magic[sizeof kPngSignature] = {};
    in.read(reinterpret_cast<char*>(magic), sizeof magic);
    const std::streamsize got = in.gcount();
    // A file shorter than the signature leaves the stream failed, and seekg does nothing on a
    // failed stream, so the state is cleared first.
    in.clear();
    in.seekg(0);
    int result = -1;
    if (got >= 2 && ((magic[0] == 'B' && magic[1] == 'M') || (magic[0] == 'M' && magic[1] == 'B'))) {
        result = readBMP(in, palette);
    } else if (got == std::streamsize(sizeof magic) && std::memcmp(magic, kPngSignature, sizeof magic) == 0) {
        result = readPNG(in);
    } else if (got >= 3 && magic[0] == 0xFF && magic[1] == 0xD8 && magic[2] == 0xFF) {
        // The limit goes along as an argument because readJPEG sets rasterLimit_ itself and puts
        // the former value back.
        result = readJPEG(in, byteLimit);
    } else {
        // TGA has no signature at its start, so this reader comes last and gets whatever matched
        // nothing above, an empty file included.
        result = readTGAOrHDR(in);
    }
    rasterLimit_ = kMaxRasterBytes;
    // A coverage read of a picture without alpha keeps its grey.
    if (result == 0 && coverage_ && channels_ == 3 && !greyFromColour()) {
        report::note("Cannot read the image: out of memory\n");
        dropRaster();
        result = -1;
    }
    coverage_ = false;
    if (result == -1) failedFile(path);
    return result;
}

// Reads from memory through the same decodeFile. The name serves as the path in messages, and no
// coverage read can be asked for here.
int Image::loadBytes(const std::string& bytes, const char* name, std::size_t byteLimit, PaletteUse palette) {
    rasterLimit_ = byteLimit;
    overLimit_ = false;
    paletteColours_ = false;
    coverage_ = false;
    alphaRead_ = false;
    std::istringstream in(bytes);
    return decodeFile(in, name, byteLimit, palette);
}

bool Image::savesLinear(const char* path) { return formatOfName(path) == Format::kExr; }

std::string Image::saveProblem(const char* path) {
    if (formatOfName(path) == Format::kUnknown) return kUnknownExtension;
    return replaceProblem(path);
}

int Image::save(const char* path, std::string* reason, const std::vector<InputFile>* inputs) const {
    // Cleared before anything can fail, so that a message from an earlier call does not remain.
    if (reason) reason->clear();
    const Format format = formatOfName(path);
    if (format == Format::kUnknown) {
        if (reason) *reason = kUnknownExtension;
        return -1;
    }
    const char* const name = format == Format::kPng ? "PNG" : format == Format::kExr ? "EXR" : "BMP";
    std::cerr << "Writing " << name << " " << path << std::endl;
    // The callback picks the encoder when replaceFile hands it a stream; replaceFile's result is
    // returned as it is.
    return replaceFile(
        path,
        [&](std::ostream& out) {
            if (format == Format::kExr) return writeEXR(out);
            return format == Format::kPng ? writePNG(out) : writeBMP(out);
        },
        reason, inputs);
}
