// The image cache of a scene's textures and bump maps: one load per file
// whatever its name (hard links included), unreadable files tried once, and the byte budget.
#include "model/image_cache.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "image/image.h"
#include "image/jpeg_testing.h"
#include "support/capture.h"
#include "support/temp_dir.h"

namespace {

// Saves a black width x height picture as name in dir.
std::string saveBlack(const TempDir& dir, const std::string& name, int width, int height) {
    const Image image(width, height);
    CaptureStderr quiet;  // the writer names the file it writes
    EXPECT_EQ(image.save(dir.file(name).c_str()), 0);
    return dir.file(name);
}

// An 8-bit BMP file of one pixel whose palette's first entry is (r, g, b).
std::string eightBitBmp(const TempDir& dir, const std::string& name, int r, int g, int b) {
    std::string file = "BM";
    auto put = [&file](std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) file.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
    };
    put(14 + 40 + 4 + 4, 4);
    put(0, 4);
    put(14 + 40 + 4, 4);
    put(40, 4);
    put(1, 4);
    put(1, 4);
    put(1, 2);
    put(8, 2);
    put(0, 4);
    put(4, 4);
    put(0, 4);
    put(0, 4);
    put(1, 4);
    put(0, 4);
    file += std::string{char(b), char(g), char(r), 0};
    file += std::string(4, '\0');
    return dir.write(name, file);
}

TEST(ImageCache, AColourPaletteIsLoadedOnceForEachWayItIsRead) {
    TempDir dir;
    using Use = Image::PaletteUse;
    const struct {
        const char* label;
        std::string path;
        bool shared;
    } cases[] = {
        {"colour_palette", eightBitBmp(dir, "colour.bmp", 200, 40, 90), false},
        {"grey_palette", eightBitBmp(dir, "grey.bmp", 70, 70, 70), true},
        {"no_palette", saveBlack(dir, "plain.bmp", 2, 2), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ImageCache cache;
        const ImageCache::Result texture = cache.load(c.path, "texture", Use::Colours);
        const ImageCache::Result bump = cache.load(c.path, "bump map", Use::RedQuietly);
        ASSERT_TRUE(texture.image && bump.image);
        EXPECT_EQ(texture.image == bump.image, c.shared);
        // Each way is kept for the next material that asks for it.
        EXPECT_EQ(cache.load(c.path, "texture", Use::Colours).image, texture.image);
        EXPECT_EQ(cache.load(c.path, "bump map", Use::RedQuietly).image, bump.image);
        if (!c.shared) {
            EXPECT_EQ(texture.image->image().channels(), 3);
            EXPECT_EQ(bump.image->image().channels(), 1);
            EXPECT_EQ(bump.image->image().getPixel(0, 0)[0], 200 / 255.0);
        }
    }
}

TEST(ImageCache, EachFileIsLoadedOnceWhateverItsName) {
    TempDir dir;
    ASSERT_EQ(mkdir(dir.file("sub").c_str(), 0755), 0);
    const std::string path = saveBlack(dir, "a.bmp", 4, 3);
    ASSERT_EQ(link(path.c_str(), dir.file("sub/hard.bmp").c_str()), 0);
    ASSERT_EQ(symlink(path.c_str(), dir.file("soft.bmp").c_str()), 0);
    ImageCache cache;
    const ImageCache::Result first = cache.load(path);
    ASSERT_EQ(first.outcome, ImageCache::Outcome::Loaded);
    ASSERT_NE(first.image, nullptr);
    EXPECT_EQ(first.image->image().width(), 4);
    for (const std::string& spelling :
         {path, dir.file("sub/../a.bmp"), dir.file("./a.bmp"), dir.file("sub/hard.bmp"), dir.file("soft.bmp")}) {
        SCOPED_TRACE(spelling);
        const ImageCache::Result again = cache.load(spelling);
        EXPECT_EQ(again.outcome, ImageCache::Outcome::Loaded);
        EXPECT_EQ(again.image, first.image);
    }
    EXPECT_EQ(cache.bytesHeld(), 4u * 3u * 3u);
}

TEST(ImageCache, UnreadableFilesAreTriedOnce) {
    TempDir dir;
    const std::string broken = dir.write("broken.bmp", "BM not really");
    ImageCache cache;
    std::string messages;
    {
        CaptureStderr capture;
        EXPECT_EQ(cache.load(broken).outcome, ImageCache::Outcome::Unreadable);
        messages = capture.text();
    }
    EXPECT_NE(messages, "");  // the reader says why
    CaptureStderr capture;
    const ImageCache::Result again = cache.load(broken);
    EXPECT_EQ(again.outcome, ImageCache::Outcome::Unreadable);
    EXPECT_EQ(again.image, nullptr);
    EXPECT_EQ(capture.text(), "");
    EXPECT_EQ(cache.load(dir.file("missing.bmp")).outcome, ImageCache::Outcome::Unreadable);
}

TEST(ImageCache, ImagesBeyondTheBudgetAreRefused) {
    TempDir dir;
    const std::string a = saveBlack(dir, "a.bmp", 10, 10);  // 300 bytes
    const std::string b = saveBlack(dir, "b.bmp", 10, 10);
    const std::string c = saveBlack(dir, "c.bmp", 2, 2);  // 12 bytes
    ImageCache cache(400);
    EXPECT_EQ(cache.budgetBytes(), 400u);
    EXPECT_EQ(cache.load(a).outcome, ImageCache::Outcome::Loaded);
    EXPECT_EQ(cache.load(b).outcome, ImageCache::Outcome::OverBudget);
    EXPECT_EQ(cache.load(b).image, nullptr);
    EXPECT_EQ(cache.load(c).outcome, ImageCache::Outcome::Loaded);  // a smaller one still fits
    EXPECT_EQ(cache.load(a).outcome, ImageCache::Outcome::Loaded);  // and a shared one costs nothing more
    EXPECT_EQ(cache.bytesHeld(), 312u);
}

TEST(ImageCache, AJpegOverWhatIsLeftIsRefusedFromItsHeader) {
    TempDir dir;
    const std::string small = saveBlack(dir, "small.bmp", 10, 10);  // 300 bytes
    // 900 MB of grey in the header and no data: decoding it would fail, so
    // the budget is checked before.
    const std::string huge = dir.write("huge.jpg", jpegtest::headerOnly(30000, 30000));
    const std::string fits = dir.write("fits.jpg", jpegtest::makeJpeg(jpegtest::Kind{"grey", JCS_GRAYSCALE}, 10, 10));
    ImageCache cache(400);
    EXPECT_EQ(cache.load(small).outcome, ImageCache::Outcome::Loaded);
    CaptureStderr capture;
    EXPECT_EQ(cache.load(huge).outcome, ImageCache::Outcome::OverBudget);
    EXPECT_EQ(cache.load(fits).outcome, ImageCache::Outcome::Loaded);  // 100 bytes: what is left holds it
    EXPECT_EQ(capture.text(), "");
    EXPECT_EQ(cache.bytesHeld(), 400u);
}

// A picture whose header is sound but whose pixels cannot be read: a PNG
// cut inside its image data, a BMP whose rows start past the end.
std::string brokenAfterHeader(const TempDir& dir, const std::string& name) {
    std::string bytes = readFileBytes(saveBlack(dir, name, 10, 10));
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".png") == 0) {
        bytes.resize(bytes.find("IDAT") + 6);
    } else {
        const std::uint32_t rowsOffset = static_cast<std::uint32_t>(bytes.size() - 10);
        for (int i = 0; i < 4; ++i) bytes[10 + i] = static_cast<char>(rowsOffset >> (8 * i));
    }
    return dir.write(name, bytes);
}

TEST(ImageCache, AnImageOverWhatIsLeftIsRefusedFromItsHeaderBeforeDecoding) {
    for (const char* name : {"cut.png", "cut.bmp"}) {
        SCOPED_TRACE(name);
        TempDir dir;
        const std::string first = saveBlack(dir, "first.bmp", 10, 10);  // 300 bytes
        const std::string broken = brokenAfterHeader(dir, name);        // 300 bytes by its header
        {
            // With room for it, the file is decoded and found broken.
            ImageCache roomy(1000);
            CaptureStderr capture;
            EXPECT_EQ(roomy.load(broken).outcome, ImageCache::Outcome::Unreadable);
            EXPECT_NE(capture.text(), "");
        }
        // Without room, its header alone refuses it: nothing is decoded, so
        // the reader has nothing to say.
        ImageCache cache(599);
        ASSERT_EQ(cache.load(first).outcome, ImageCache::Outcome::Loaded);
        CaptureStderr capture;
        EXPECT_EQ(cache.load(broken).outcome, ImageCache::Outcome::OverBudget);
        EXPECT_EQ(capture.text(), "");
        EXPECT_EQ(cache.bytesHeld(), 300u);
    }
}

}  // namespace
