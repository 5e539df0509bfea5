#include "model/material.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <istream>
#include <utility>

#include "lexer/report.h"
#include "model/settings.h"
#include "model/preview_listener.h"
#include "image/image.h"
#include "image/srgb.h"
#include "model/image_cache.h"
#include "model/intersection.h"
#include "model/light.h"
#include "math/constants.h"
#include "math/noise.h"
#include "math/tangent_space.h"
#include "lexer/flags.h"
#include "lexer/paths.h"

namespace {

// Every procedural material uses the same pattern.
constexpr std::int32_t kNoiseSeed = 137777893;

// The shininess exponent is stored on OpenGL's scale, 0 to 128.
constexpr double kShineScale = 128.0;

// The render switches, with their defaults when no options record exists.
bool texturesOn() { return renderOptions == nullptr || renderOptions->textures; }
bool bumpMapsOn() { return renderOptions != nullptr && renderOptions->bumpMaps; }
// With -g texture bytes are sRGB-encoded colours, decoded to linear ones
// before they are filtered; bump maps are heights and stay as they are.
bool srgbTextures() { return renderOptions != nullptr && renderOptions->srgb; }
// -f: lookups through the images' levels of detail, made when they load.
bool filteredLookups() { return renderOptions != nullptr && renderOptions->filterTextures; }
const std::array<double, 256>& textureByteLevels() {
    return srgbTextures() ? srgbByteLevels() : linearByteLevels();
}

// A footprint spans this many times the move of a texture coordinate
// towards a neighbouring pixel's hit: the pixel's own extent.
constexpr double kFootprintScale = 1.0;

// Subtracting the floor makes coordinates outside 0 to 1 repeat the image, negative ones included:
// 1.25 gives 0.25 and -0.25 gives 0.75.
double fraction(double t) { return t - std::floor(t); }

// The bump height of a sample: the mean of its squared channels.
double bumpHeight(const Image::Pixel& p) { return (p[0] * p[0] + p[1] * p[1] + p[2] * p[2]) / 3.0; }

// A difference quotient that treats a zero span (an image one pixel wide or
// high) as flat.
double slope(double difference, double span) { return span == 0.0 ? 0.0 : difference / span; }

}  // namespace

Material::Material() { setDirectory(nullptr); }

Material::~Material() = default;

void Material::releaseTexture() {
    texture_.reset();
    texturePyramid_ = nullptr;
}

const Image* Material::textureImage() const { return texture_ ? &texture_->image() : nullptr; }

const Image* Material::bumpMapImage() const { return bumpMap_ ? &bumpMap_->image() : nullptr; }

// Null or empty means the current directory. One too long for a path buffer is recorded as not
// fitting, so joinFileName then fails with a warning rather than using a cut path. Call this
// before read: it clears the joined paths that write prints for loaded images.
void Material::setDirectory(const char* dir) {
    if (dir == nullptr || dir[0] == '\0') dir = ".";
    directoryFits_ = std::strlen(dir) < static_cast<std::size_t>(kPathSize);
    directory_ = directoryFits_ ? dir : "";
    texturePath_.clear();
    bumpMapPath_.clear();
}

bool Material::joinFileName(std::string& path, const char* fileName, const char* what) const {
    std::array<char, kPathSize> joined{};
    if (directoryFits_ && joinPath(joined, directory_.c_str(), fileName)) {
        path = joined.data();
        return true;
    }
    path.clear();
    report::warning(report::here(), what, " path too long (over ", kPathSize - 1,
                    " characters) for material: ", name_.data());
    return false;
}

std::istream& Material::read(std::istream& in, ImageCache* images) {
    std::array<char, kPathSize> textureName{};
    std::array<char, kPathSize> bumpMapName{};
    bool procedural = false;

    FlagSpec table[] = {
        {"-n", FLAG_STRING, true, kNameSize, name_.data()},
        {"-t", FLAG_STRING, false, kPathSize, textureName.data()},
        {"-u", FLAG_STRING, false, kPathSize, bumpMapName.data()},
        {"-p", FLAG_BOOL, false, sizeof(bool), &procedural},
        {"-po", FLAG_INT, false, sizeof(int), &octaves_},
        {"-pp", FLAG_DOUBLE, false, sizeof(double), &persistence_},
        {"-su", FLAG_DOUBLE, false, sizeof(double), &scaleU_},
        {"-sv", FLAG_DOUBLE, false, sizeof(double), &scaleV_},
        {"-ou", FLAG_DOUBLE, false, sizeof(double), &offsetU_},
        {"-ov", FLAG_DOUBLE, false, sizeof(double), &offsetV_},
        {"-tr", FLAG_DOUBLE, false, sizeof(double), &rotation_},
    };
    int flagCount = static_cast<int>(sizeof(table) / sizeof(table[0]));
    if (parseFlags(in, table, flagCount) != 0) {
        report::error(report::here(), "Material: flag parsing failed!");
        return in;
    }

    textureTransformed_ = scaleU_ != 1.0 || scaleV_ != 1.0 || offsetU_ != 0.0 || offsetV_ != 0.0 || rotation_ != 0.0;
    const double radians = rotation_ * (kPi / 180.0);
    cosRotation_ = std::cos(radians);
    sinRotation_ = std::sin(radians);

    in >> ambient_ >> diffuse_ >> specular_ >> emissive_;

    double shine = readDouble(in);
    if (shine < 0.0 || shine > 1.0) {
        report::warning(report::here(), "Invalid kshine value clamped to [0,1].");
        shine = shine < 0.0 ? 0.0 : 1.0;
    }
    kshine_ = kShineScale * shine;

    ktrans_ = readDouble(in);

    refind_ = readDouble(in);
    if (refind_ < 1.0) {
        report::warning(report::here(), "Invalid refractive index (refind) reset to 1.");
        refind_ = 1.0;
    }

    if (in.fail()) {
        report::error(report::here(), "Material: unknown stream failure");
        return in;
    }

    // Without the scene's cache the material's images are its own.
    ImageCache own;
    ImageCache& cache = images != nullptr ? *images : own;
    if (textureName[0] != '\0') loadTexture(textureName.data(), cache);
    if (bumpMapName[0] != '\0') loadBumpMap(bumpMapName.data(), cache);
    if (procedural) {
        noiseTable_ = std::make_unique<NoiseTable>();
        buildNoiseTable(*noiseTable_, kNoiseSeed);
    }
    return in;
}

namespace {

// The budget warning for an image that was read but does not fit.
void warnOverBudget(const char* what, const std::string& path, const ImageCache& images, const char* material) {
    report::warning(report::here(), what, " ", path, " does not fit in the ", (images.budgetBytes() >> 20),
                    " MB for textures and bump maps; not loaded for material: ", material);
}

}  // namespace

void Material::adoptTexture(std::shared_ptr<CachedImage> image) {
    texture_ = std::move(image);
    if (filteredLookups()) texturePyramid_ = texture_->preparePyramid(MipPyramid::Values::Colour, textureByteLevels());
    // A window makes its texture object now; batch runs have none.
    if (PreviewListener* preview = previewListener()) preview->textureLoaded(*texture_);
}

void Material::adoptBumpMap(std::shared_ptr<CachedImage> image) {
    bumpMap_ = std::move(image);
    if (filteredLookups()) bumpPyramid_ = bumpMap_->preparePyramid(MipPyramid::Values::Height, linearByteLevels());
}

void Material::loadTexture(const char* fileName, ImageCache& images) {
    releaseTexture();
    if (!joinFileName(texturePath_, fileName, "Texture")) return;

    const ImageCache::Result loaded = images.load(texturePath_, "texture", Image::PaletteUse::Colours);
    if (loaded.outcome == ImageCache::Outcome::OverBudget) {
        warnOverBudget("Texture", texturePath_, images, name_.data());
        return;
    }
    if (!loaded.image) {
        report::warning(report::here(), "Unable to load texture for material: ", name_.data());
        return;
    }
    adoptTexture(loaded.image);
}

void Material::loadBumpMap(const char* fileName, ImageCache& images) {
    bumpMap_.reset();
    bumpPyramid_ = nullptr;
    if (!joinFileName(bumpMapPath_, fileName, "Bump map")) return;

    const ImageCache::Result loaded = images.load(bumpMapPath_, "bump map", Image::PaletteUse::RedQuietly);
    if (loaded.outcome == ImageCache::Outcome::OverBudget) {
        warnOverBudget("Bump map", bumpMapPath_, images, name_.data());
        return;
    }
    if (!loaded.image) {
        report::warning(report::here(), "Unable to load bump map for material: ", name_.data());
        return;
    }
    adoptBumpMap(loaded.image);
    // Heights come from one channel of an indexed file, as they always have.
    if (bumpMap_->image().paletteHadColours())
        report::warning(
            report::here(), "Bump map ", bumpMapPath_,
            " has a colour palette; its heights are taken from the red of each entry for material: ", name_.data());
}

void Material::define(const char* name, const Terms& terms) {
    copyName(name_.data(), name_.size(), name);
    ambient_ = terms.ambient;
    diffuse_ = terms.diffuse;
    specular_ = terms.specular;
    emissive_ = terms.emissive;
    const double shine = terms.shine < 0.0 ? 0.0 : (terms.shine > 1.0 ? 1.0 : terms.shine);
    kshine_ = kShineScale * shine;
    ktrans_ = terms.ktrans;
    refind_ = terms.refind < 1.0 ? 1.0 : terms.refind;
}

ImageCache::Outcome Material::setTexture(const std::string& path, ImageCache& images) {
    return setTexture(images.load(path, "texture"), path);
}

ImageCache::Outcome Material::setTexture(const ImageCache::Result& loaded, const std::string& path) {
    releaseTexture();
    if (!loaded.image) return loaded.outcome;
    texturePath_ = path;
    adoptTexture(loaded.image);
    return loaded.outcome;
}

ImageCache::Outcome Material::setNormalMap(const std::string& path, ImageCache& images, double scale) {
    return setNormalMap(images.load(path, "normal map", Image::PaletteUse::Colours), scale);
}

ImageCache::Outcome Material::setNormalMap(const ImageCache::Result& loaded, double scale) {
    normalMap_.reset();
    normalPyramid_ = nullptr;
    if (!loaded.image) return loaded.outcome;
    normalMap_ = loaded.image;
    if (filteredLookups()) normalPyramid_ = normalMap_->preparePyramid(MipPyramid::Values::Colour, linearByteLevels());
    normalScale_ = scale;
    return loaded.outcome;
}

ImageCache::Outcome Material::setBumpMap(const std::string& path, ImageCache& images, double multiplier) {
    bumpMap_.reset();
    bumpPyramid_ = nullptr;
    const ImageCache::Result loaded = images.load(path, "bump map", Image::PaletteUse::RedQuietly);
    if (!loaded.image) return loaded.outcome;
    bumpMapPath_ = path;
    adoptBumpMap(loaded.image);
    bumpMultiplier_ = multiplier;
    return loaded.outcome;
}

ImageCache::Outcome Material::setCutout(const std::string& path, ImageCache& images) {
    cutout_.reset();
    const ImageCache::Result loaded =
        images.load(path, "cut-out map", Image::PaletteUse::Colours, Image::Channels::Coverage);
    if (!loaded.image) return loaded.outcome;
    cutout_ = loaded.image;
    return loaded.outcome;
}

bool Material::cutAway(double u, double v) const {
    if (!cutout_) return false;
    return lookup(*cutout_, u, v, false)[0] < 0.5;
}

std::ostream& Material::write(std::ostream& out) const {
    out << "#material -n " << name_.data();
    if (texture_) out << " -t " << texturePath_;
    if (bumpMap_) out << " -u " << bumpMapPath_;
    if (scaleU_ != 1.0) out << " -su " << scaleU_;
    if (scaleV_ != 1.0) out << " -sv " << scaleV_;
    if (offsetU_ != 0.0) out << " -ou " << offsetU_;
    if (offsetV_ != 0.0) out << " -ov " << offsetV_;
    if (rotation_ != 0.0) out << " -tr " << rotation_;
    // The procedural settings are written too, so a saved scene reads back
    // with the same pattern.
    if (noiseTable_) out << " -p -po " << octaves_ << " -pp " << persistence_;
    out << " --\n";
    out << "  " << ambient_ << '\n';
    out << "  " << diffuse_ << '\n';
    out << "  " << specular_ << '\n';
    out << "  " << emissive_ << '\n';
    out << "  " << kshine_ / kShineScale << ' ' << ktrans_ << ' ' << refind_ << '\n';
    return out;
}

std::array<double, 2> Material::textureCoordinate(double u, double v) const {
    if (!textureTransformed_) return {u, v};
    const double a = scaleU_ * u;
    const double b = scaleV_ * v;
    return {a * cosRotation_ - b * sinRotation_ + offsetU_, a * sinRotation_ + b * cosRotation_ + offsetV_};
}

Image::Pixel Material::lookup(const CachedImage& map, double u, double v, bool srgb) const {
    const Image& image = map.image();
    const std::array<double, 2> at = textureCoordinate(u, v);
    const double width = image.width();
    const double height = image.height();
    const double x = width * fraction(at[0]);
    const double y = (height - 1) - height * fraction(at[1]);
    return srgb ? image.sample(x, y, srgbByteLevels()) : image.sample(x, y);
}

Color3 Material::textureColor(double u, double v) const {
    if (!texture_) return Color3();
    const Image::Pixel p = lookup(*texture_, u, v, srgbTextures());
    // A grey texture shows as grey, as the preview's luminance upload does.
    if (texture_->image().channels() == 1) return Color3(p[0], p[0], p[0]);
    return Color3(p[0], p[1], p[2]);
}

Vector3 Material::mappedNormal(const TangentFrame& frame, double u, double v) const {
    if (!normalMap_ || !texturesOn()) return frame.normal;
    // A grey picture holds no directions: the normal stays.
    if (normalMap_->image().channels() != 3) return frame.normal;
    const Image::Pixel p = lookup(*normalMap_, u, v, false);
    return normalFromTexel(frame, p[0], p[1], p[2]);
}

Vector3 Material::mappedNormal(const TangentFrame& frame, const Intersection& rec) const {
    const MipPyramid* const pyramid = normalPyramid_;
    if (pyramid == nullptr || !texturesOn() || pyramid->channels() != 3)
        return mappedNormal(frame, rec.texCoord[0], rec.texCoord[1]);
    const std::array<double, 2> at = textureCoordinate(rec.texCoord[0], rec.texCoord[1]);
    const MipPyramid::Texel p = pyramid->filtered(at[0], at[1], footprintAt(rec));
    return normalFromTexel(frame, p[0], p[1], p[2]);
}

Vector3 Material::normalFromTexel(const TangentFrame& frame, double red, double green, double blue) const {
    double x = texelComponent(red);
    double y = texelComponent(green);
    if (textureTransformed_) {
        // The texel's x and y run along the transformed coordinates: turned
        // back (and mirrored by a negative scale) they run along u and v.
        const double alongU = x * cosRotation_ + y * sinRotation_;
        const double alongV = y * cosRotation_ - x * sinRotation_;
        x = scaleU_ < 0 ? -alongU : alongU;
        y = scaleV_ < 0 ? -alongV : alongV;
    }
    return fromTangentSpace(frame, x * normalScale_, y * normalScale_, texelComponent(blue));
}

MipPyramid::Footprint Material::footprintAt(const Intersection& rec) const {
    MipPyramid::Footprint f;
    if (!rec.texFootprint) return f;
    double dsdx = rec.texMoves[0], dtdx = rec.texMoves[1];
    double dsdy = rec.texMoves[2], dtdy = rec.texMoves[3];
    if (textureTransformed_) {
        // The transform's linear part: scaled, then turned.
        auto turn = [this](double& ds, double& dt) {
            const double a = scaleU_ * ds;
            const double b = scaleV_ * dt;
            ds = a * cosRotation_ - b * sinRotation_;
            dt = a * sinRotation_ + b * cosRotation_;
        };
        turn(dsdx, dtdx);
        turn(dsdy, dtdy);
    }
    f.dsdx = kFootprintScale * dsdx;
    f.dtdx = kFootprintScale * dtdx;
    f.dsdy = kFootprintScale * dsdy;
    f.dtdy = kFootprintScale * dtdy;
    return f;
}

Color3 Material::textureColor(const Intersection& rec) const {
    const MipPyramid* const pyramid = texturePyramid_;
    if (pyramid == nullptr) return textureColor(rec.texCoord[0], rec.texCoord[1]);
    const std::array<double, 2> at = textureCoordinate(rec.texCoord[0], rec.texCoord[1]);
    const MipPyramid::Texel p = pyramid->filtered(at[0], at[1], footprintAt(rec));
    if (pyramid->channels() == 1) return Color3(p[0], p[0], p[0]);
    return Color3(p[0], p[1], p[2]);
}

// Sums noise at doubling frequencies and uses the sum to disturb a striped grey pattern. Without a
// noise table, or with zero octaves, the result is black.
Color3 Material::proceduralColor(const Point3& p) const {
    if (!noiseTable_ || octaves_ == 0) return Color3();
    const double x = p[0];
    const double y = p[1];
    const double z = p[2];
    double sum = 0.0;
    double frequency = 1.0;
    // Past 2^1023 the frequency is no longer a number; octaves beyond that
    // cannot contribute anything meaningful, so the sum stops there.
    for (int i = 0; i < octaves_ && std::isfinite(frequency); ++i) {
        // With two octaves and persistence 0.5 the sum is noise(p) + 0.5 * noise(2p), so a
        // persistence below 1 makes finer detail weaker.
        sum += std::pow(persistence_, i) * noise(*noiseTable_, frequency * x, frequency * y, frequency * z);
        frequency *= 2.0;
    }
    // Without noise this gives straight bands across x that repeat every pi; the sum shifts them
    // and so bends the bands. The absolute value keeps the grey between 0 and 1.
    const double g = std::fabs(std::cos(x + sum));
    return Color3(g, g, g);
}

Color3 Material::diffuseAt(const Intersection& rec) const {
    if (texture_) return textureColor(rec);
    if (noiseTable_) return proceduralColor(rec.hitPoint);
    return diffuse_;
}

Color3 Material::specularTerm(const Intersection& rec, const LightSample& light) const {
    const Vector3& incoming = light.direction;
    Vector3 reflected = mirrored(incoming, rec.normal);
    reflected.normalize();
    const double s = -reflected.dot(rec.ray.direction);
    if (s < 0.0) return Color3();
    return light.color * specular_ * std::pow(s, kshine_);
}

Color3 Material::diffuseTerm(const Intersection& rec, const LightSample& light) const {
    const double c = -light.direction.dot(rec.normal);
    if (c < 0.0) return Color3();
    return light.color * diffuseAt(rec) * c;
}

void Material::bumpNormal(Vector3& normal, const Vector3& tangentV, const Vector3& tangentU,
                          const Intersection& rec, double scale) const {
    if (!bumpMapsOn() || !bumpMap_) return;

    const MipPyramid* const pyramid = bumpPyramid_;
    if (pyramid != nullptr) {
        // The map is placed as below: its first and last pixels' centres at
        // the two edges of a tile, (width - 1) pixels across it. A footprint
        // within one pixel of the map takes the lookup below as it is; a
        // wider one takes the slopes of the heights filtered across it, in
        // height per pixel of the map as below, so the relief keeps its
        // strength from near to far. Filtered heights are smoother, not
        // darker: what the fine relief's shading averages to (its steep
        // slopes turned from the light) is not kept.
        const double pixelsS = pyramid->levelWidth(0);
        const double pixelsT = pyramid->levelHeight(0);
        const double acrossS = std::max(pixelsS - 1.0, 1.0) / pixelsS;
        const double acrossT = std::max(pixelsT - 1.0, 1.0) / pixelsT;
        MipPyramid::Footprint f = footprintAt(rec);
        f.dsdx *= acrossS;
        f.dsdy *= acrossS;
        f.dtdx *= acrossT;
        f.dtdy *= acrossT;
        int probes = 1;
        double level = 0.0;
        pyramid->probesFor(f, probes, level);
        if (probes > 1 || level > 0.0) {
            // The slope across the footprint from heights half a footprint
            // apart, each filtered over half of it: together they reach
            // about as far as the footprint itself.
            MipPyramid::Footprint half = f;
            half.dsdx *= 0.5;
            half.dsdy *= 0.5;
            half.dtdx *= 0.5;
            half.dtdy *= 0.5;
            const std::array<double, 2> at = textureCoordinate(rec.texCoord[0], rec.texCoord[1]);
            const double s = acrossS * fraction(at[0]);
            const double t = acrossT * fraction(at[1]);
            const double stepS = std::max(1.0 / pixelsS, 0.5 * std::max(std::fabs(f.dsdx), std::fabs(f.dsdy)));
            const double stepT = std::max(1.0 / pixelsT, 0.5 * std::max(std::fabs(f.dtdx), std::fabs(f.dtdy)));
            const double a = pyramid->filtered(s - stepS, t, half)[0];
            const double b = pyramid->filtered(s + stepS, t, half)[0];
            const double c = pyramid->filtered(s, t - stepT, half)[0];
            const double d = pyramid->filtered(s, t + stepT, half)[0];
            tiltNormal(normal, tangentV, tangentU, (a - b) / (2.0 * stepS * pixelsS),
                       (c - d) / (2.0 * stepT * pixelsT), scale);
            return;
        }
    }

    const double maxX = bumpMap_->image().width() - 1;
    const double maxY = bumpMap_->image().height() - 1;
    auto clampTo = [](double t, double lo, double hi) { return t < lo ? lo : (t > hi ? hi : t); };

    const std::array<double, 2> at = textureCoordinate(rec.texCoord[0], rec.texCoord[1]);
    const double x = maxX * fraction(at[0]);
    const double y = maxY * fraction(at[1]);
    const double x0 = clampTo(x - 1, 0.0, maxX);
    const double x1 = clampTo(x + 1, 0.0, maxX);
    const double y0 = clampTo(y - 1, 0.0, maxY);
    const double y1 = clampTo(y + 1, 0.0, maxY);

    // Rows count from the top of the picture, as in textureColor.
    const double a = bumpHeight(bumpMap_->image().sample(x0, maxY - y));
    const double b = bumpHeight(bumpMap_->image().sample(x1, maxY - y));
    const double c = bumpHeight(bumpMap_->image().sample(x, maxY - y0));
    const double d = bumpHeight(bumpMap_->image().sample(x, maxY - y1));

    tiltNormal(normal, tangentV, tangentU, slope(a - b, x1 - x0), slope(c - d, y1 - y0), scale);
}

void Material::tiltNormal(Vector3& normal, const Vector3& tangentV, const Vector3& tangentU, double du, double dv,
                          double scale) const {
    if (textureTransformed_) {
        // The slopes are along the transformed coordinates; the chain rule
        // carries them back to the shape's u and v, so a turned map's
        // ridges turn with it and a map drawn smaller is steeper.
        const double alongU = scaleU_ * (du * cosRotation_ + dv * sinRotation_);
        const double alongV = scaleV_ * (dv * cosRotation_ - du * sinRotation_);
        du = alongU;
        dv = alongV;
    }
    // A mesh file's -bm multiplies the shape's scale (1 for a scene's
    // materials, which leaves it exactly as it is).
    scale *= bumpMultiplier_;
    normal = normal + tangentU * (scale * du) + tangentV * (scale * dv);
    normal.normalize();
}

