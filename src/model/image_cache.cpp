#include "model/image_cache.h"

#include "image/image.h"
#include "image/srgb.h"
#include "lexer/paths.h"
#include "model/preview_listener.h"

CachedImage::CachedImage(std::unique_ptr<Image> image) : image_(std::move(image)) {}

CachedImage::~CachedImage() {
    if (PreviewListener* preview = previewListener()) preview->imageReleased(*this);
}

std::size_t CachedImage::slot(MipPyramid::Values values, const std::array<double, 256>& levels) {
    if (values == MipPyramid::Values::Height) return 2;
    return &levels == &srgbByteLevels() ? 1 : 0;
}

const MipPyramid* CachedImage::preparePyramid(MipPyramid::Values values, const std::array<double, 256>& levels) {
    std::unique_ptr<MipPyramid>& held = pyramids_[slot(values, levels)];
    if (!held) held = std::make_unique<MipPyramid>(*image_, values, levels);
    return held.get();
}

namespace {

// What a load gave, as the cache keeps it.
ImageCache::Result resultOf(int loaded, std::unique_ptr<Image> image, std::size_t& bytesHeld) {
    ImageCache::Result result;
    if (loaded == Image::kOverLimit) {
        result.outcome = ImageCache::Outcome::OverBudget;
    } else if (loaded == 0 && image->isValid()) {
        bytesHeld += image->byteCount();
        result.image = std::make_shared<CachedImage>(std::move(image));
        result.outcome = ImageCache::Outcome::Loaded;
    }
    return result;
}

}  // namespace

ImageCache::Result ImageCache::load(const std::string& path, const char* role, Image::PaletteUse palette,
                                    Image::Channels channels) {
    // A file is loaded once whatever it is used for, unless how its palette
    // is read changes its picture: then once for each way. Its coverage is
    // another picture.
    std::string key = fileIdentity(path);
    if (channels == Image::Channels::Coverage) key += " coverage";
    auto known = images_.find(key);
    if (known != images_.end()) {
        const Result& first = known->second;
        if (!first.image || !first.image->image().paletteHadColours() || loadedAs_[key] == palette) return first;
        key += " palette " + std::to_string(static_cast<int>(palette));
        known = images_.find(key);
        if (known != images_.end()) return known->second;
    }
    loadedAs_[key] = palette;

    auto image = std::make_unique<Image>();
    // A reader that knows the size from the file's header refuses a picture
    // over what is left of the budget before decoding it.
    const std::size_t left = bytesHeld_ < budgetBytes_ ? budgetBytes_ - bytesHeld_ : 0;
    const int loaded = image->load(path.c_str(), left, role, palette, channels);
    const Result result = resultOf(loaded, std::move(image), bytesHeld_);
    images_.emplace(key, result);
    return result;
}

ImageCache::Result ImageCache::loadBytes(const std::string& key, const std::string& bytes, const std::string& name,
                                        Image::PaletteUse palette) {
    // Held apart from the files' keys, which are device and inode numbers
    // or canonical paths; once for each way of reading a palette.
    const std::string held = "embedded " + key + " palette " + std::to_string(static_cast<int>(palette));
    const auto known = images_.find(held);
    if (known != images_.end()) return known->second;
    auto image = std::make_unique<Image>();
    const std::size_t left = bytesHeld_ < budgetBytes_ ? budgetBytes_ - bytesHeld_ : 0;
    const int loaded = image->loadBytes(bytes, name.c_str(), left, palette);
    const Result result = resultOf(loaded, std::move(image), bytesHeld_);
    images_.emplace(held, result);
    return result;
}
