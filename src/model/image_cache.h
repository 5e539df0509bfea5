// The image files a scene's textures and bump maps are read from: each file
// is loaded once, whatever name it is given (told by its device and inode),
// and shared by every material that names it,
// within a budget on the bytes all loaded images hold together. The scene
// owns one and hands it to each material it reads.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <string>

#include "image/image.h"
#include "image/mip_pyramid.h"

// One loaded file. A preview window keeps the texture object it makes from
// the image on its own side, and is told when the image goes
// (model/preview_listener.h).
class CachedImage {
public:
    explicit CachedImage(std::unique_ptr<Image> image);
    ~CachedImage();
    CachedImage(const CachedImage&) = delete;
    CachedImage& operator=(const CachedImage&) = delete;

    const Image& image() const { return *image_; }

    // The levels of detail for filtered lookups of the image as colours
    // (its bytes through levels: the linear or the sRGB table of
    // image/srgb.h) or as a bump map's heights, made the first time they are
    // asked for and kept with the image (preparePyramid gives them); null
    // until then. Preparing is for
    // the scene's reading, before any render; the lookups read only what it
    // made.
    const MipPyramid* preparePyramid(MipPyramid::Values values, const std::array<double, 256>& levels);
    const MipPyramid* pyramid(MipPyramid::Values values, const std::array<double, 256>& levels) const {
        return pyramids_[slot(values, levels)].get();
    }

private:
    std::unique_ptr<Image> image_;
    // Linear colours, sRGB-decoded colours, heights.
    static std::size_t slot(MipPyramid::Values values, const std::array<double, 256>& levels);
    std::array<std::unique_ptr<MipPyramid>, 3> pyramids_;
};

class ImageCache {
public:
    static constexpr std::size_t kDefaultBudgetBytes = std::size_t(4) << 30;

    enum class Outcome { Loaded, Unreadable, OverBudget };
    struct Result {
        std::shared_ptr<CachedImage> image;  // null unless Loaded
        Outcome outcome = Outcome::Unreadable;
    };

    explicit ImageCache(std::size_t budgetBytes = kDefaultBudgetBytes) : budgetBytes_(budgetBytes) {}

    // The image of the file at path: the one loaded before from the same
    // file (under any of its names), or loaded now; role is what the file
    // is to the scene ("texture", "bump map"), under which it is listed as
    // one of the scene's inputs. A file that cannot be read is tried only
    // once, and so is one whose image would take the total over the budget:
    // that is told from the file's header, before anything is decoded.
    // palette says how an 8-bit BMP file's colour palette is read
    // (Image::load); such a file read both ways is loaded once for each.
    // channels says what is kept (Image::load): a file's coverage is an
    // image of its own, loaded once beside its picture.
    Result load(const std::string& path, const char* role = "image",
                Image::PaletteUse palette = Image::PaletteUse::RedWithWarning,
                Image::Channels channels = Image::Channels::Picture);
    // The image of a picture held inside another file (a model's embedded
    // texture), decoded from its bytes the first time key is asked for;
    // name is what messages call it. Within the same budget.
    Result loadBytes(const std::string& key, const std::string& bytes, const std::string& name,
                     Image::PaletteUse palette = Image::PaletteUse::RedWithWarning);
    std::size_t bytesHeld() const { return bytesHeld_; }
    // What the budget has left.
    std::size_t bytesLeft() const { return bytesHeld_ < budgetBytes_ ? budgetBytes_ - bytesHeld_ : 0; }
    // Counts bytes held elsewhere for the scene (its environment image)
    // against the budget; the caller checked them against bytesLeft.
    void charge(std::size_t bytes) { bytesHeld_ += bytes; }
    std::size_t budgetBytes() const { return budgetBytes_; }

private:
    std::map<std::string, Result> images_;
    // How each entry read an 8-bit BMP file's palette.
    std::map<std::string, Image::PaletteUse> loadedAs_;
    std::size_t budgetBytes_;
    std::size_t bytesHeld_ = 0;
};
