// How a surface answers light: colours, shininess, transparency, refractive
// index, and optionally a texture, a bump map or a procedural noise colour.
#pragma once

#include <array>
#include <iosfwd>
#include <memory>
#include <string>

#include "math/tuple.h"
#include "lexer/limits.h"
#include "model/image_cache.h"

class CachedImage;
class Image;
struct Intersection;
struct LightSample;
struct NoiseTable;
struct TangentFrame;

class Material {
public:
    Material();
    ~Material();
    Material(const Material&) = delete;
    Material& operator=(const Material&) = delete;

    // The scene's directory; texture and bump-map names are taken relative
    // to it. Null or empty means ".".
    void setDirectory(const char* dir);
    // Reads the material. Texture and bump-map files come from images, the
    // scene's cache, so that each file is loaded once for all materials
    // naming it; without one the material loads its own.
    std::istream& read(std::istream& in, ImageCache* images = nullptr);
    std::ostream& write(std::ostream& out) const;

    // A material given by values rather than read from a scene (a mesh
    // file's own materials): shine on the 0 to 1 scale a scene gives it,
    // ktrans and refind as a scene gives them (refind below 1 is taken as 1).
    struct Terms {
        Color3 ambient, diffuse, specular, emissive;
        double shine = 0.0, ktrans = 0.0, refind = 1.0;
    };
    void define(const char* name, const Terms& terms);
    // Loads the texture from path as it is (not joined to the directory)
    // through images; no message. Returns what the cache gave.
    ImageCache::Outcome setTexture(const std::string& path, ImageCache& images);

    // Loads a normal map (math/tangent_space.h: red along rising u, green
    // along rising v, blue along the normal) from path as it is, through
    // images, its tangent-space slopes multiplied by scale; no message.
    // A mesh whose faces have such a material, from whatever file, turns
    // their shading normals by it (Mesh::intersect, with the tangent frame
    // of each triangle's texture coordinates and mappedNormal below).
    ImageCache::Outcome setNormalMap(const std::string& path, ImageCache& images, double scale = 1.0);
    // The same for a normal map a cache gave (ImageCache::loadBytes, say: a
    // picture held inside a model file); nothing when it did not load.
    ImageCache::Outcome setNormalMap(const ImageCache::Result& loaded, double scale = 1.0);

    // Takes the texture a cache gave (ImageCache::loadBytes), shown as
    // path; nothing when it did not load. Returns its outcome.
    ImageCache::Outcome setTexture(const ImageCache::Result& loaded, const std::string& path);
    bool hasTexture() const { return texture_ != nullptr; }
    bool hasBumpMap() const { return bumpMap_ != nullptr; }
    bool hasNormalMap() const { return normalMap_ != nullptr; }
    // Loads a bump map from path as it is, through images, as -u loads one
    // (an 8-bit BMP file's colour palette read as its reds), its slopes
    // multiplied by multiplier on top of the shape's bump scale; no message.
    ImageCache::Outcome setBumpMap(const std::string& path, ImageCache& images, double multiplier = 1.0);
    // Loads a cut-out map from path as it is, through images: the file's
    // alpha where it has one, else its grey (Image::Channels::Coverage);
    // no message.
    ImageCache::Outcome setCutout(const std::string& path, ImageCache& images);
    bool hasCutout() const { return cutout_ != nullptr; }
    // Whether the surface is cut away at the shape's texture coordinate
    // (u, v): the cut-out map's coverage there is below one half (a fixed
    // threshold keeps the edge crisp and the answer the same on every run).
    // False without a cut-out map. One texture lookup.
    bool cutAway(double u, double v) const;
    // The loaded images (null without one); materials naming one file share it.
    const Image* textureImage() const;
    const Image* bumpMapImage() const;
    // The texture's cache entry, null without a texture.
    const CachedImage* texture() const { return texture_.get(); }
    bool isProcedural() const { return noiseTable_ != nullptr; }

    // The texture's colour at the texture coordinate (u, v), taken through
    // the material's texture transform (textureCoordinate).
    Color3 textureColor(double u, double v) const;
    // The texture's colour at the hit: with filtered lookups (-f) over the
    // part of the texture the hit's pixel covers (its texture footprint;
    // the finest level without one), else textureColor of its texture
    // coordinate.
    Color3 textureColor(const Intersection& rec) const;
    // Where a shape's texture coordinate (u, v) looks in the texture and the
    // bump map: scaled by (scaleU, scaleV), turned by rotation degrees
    // counter-clockwise about (0, 0), then moved by (offsetU, offsetV).
    // Without a transform, (u, v) itself.
    std::array<double, 2> textureCoordinate(double u, double v) const;
    bool hasTextureTransform() const { return textureTransformed_; }
    // The transform's parts: scale, offset and rotation in degrees.
    double textureScaleU() const { return scaleU_; }
    double textureScaleV() const { return scaleV_; }
    double textureOffsetU() const { return offsetU_; }
    double textureOffsetV() const { return offsetV_; }
    double textureRotation() const { return rotation_; }
    Color3 proceduralColor(const Point3& p) const;
    Color3 diffuseAt(const Intersection& rec) const;
    // What the surface at the hit (whose material this is, its normal
    // turned towards the ray) reflects back along the ray of one light
    // sample. Specular: the light's colour times the specular colour times
    // the cosine between the mirrored light and the direction back to the
    // viewer, raised to the shininess; black when that cosine is negative.
    Color3 specularTerm(const Intersection& rec, const LightSample& light) const;
    // Diffuse: the light's colour filtered by the surface colour at the hit
    // (diffuseAt) times the cosine between the normal and the direction to
    // the light; black when the light lies behind the surface.
    Color3 diffuseTerm(const Intersection& rec, const LightSample& light) const;
    // The normal the normal map gives at the shape's texture coordinate
    // (u, v), in the tangent frame of the surface there (whose normal is the
    // one without the map); the frame's normal while textures are off or
    // without a normal map. One texture lookup and a few dozen operations.
    Vector3 mappedNormal(const TangentFrame& frame, double u, double v) const;
    // The same at the hit: with filtered lookups (-f) the map's texels are
    // filtered over the hit's texture footprint before they give a normal.
    Vector3 mappedNormal(const TangentFrame& frame, const Intersection& rec) const;
    // Perturbs normal in place from the bump map (when bump maps are on and
    // one is loaded). With filtered lookups the heights are filtered over the
    // hit's texture footprint and their slopes taken across it.
    void bumpNormal(Vector3& normal, const Vector3& tangentV, const Vector3& tangentU,
                    const Intersection& rec, double scale) const;

    const char* name() const { return name_.data(); }
    const Color3& ambient() const { return ambient_; }
    const Color3& diffuse() const { return diffuse_; }
    const Color3& specular() const { return specular_; }
    const Color3& emissive() const { return emissive_; }
    double kshine() const { return kshine_; }
    double ktrans() const { return ktrans_; }
    double refind() const { return refind_; }
    // The joined path of the texture or bump-map file; the directory alone
    // while none was named (or the joined path did not fit).
    const char* texturePath() const { return texturePath_.empty() ? directory_.c_str() : texturePath_.c_str(); }
    const char* bumpMapPath() const { return bumpMapPath_.empty() ? directory_.c_str() : bumpMapPath_.c_str(); }
    int octaves() const { return octaves_; }
    double persistence() const { return persistence_; }

private:
    // Lets go of the texture image (the cache keeps it for other materials).
    void releaseTexture();
    // Takes the loaded image as the texture or the bump map, with its levels
    // of detail under filtered lookups; a texture is also made in the window.
    void adoptTexture(std::shared_ptr<CachedImage> image);
    void adoptBumpMap(std::shared_ptr<CachedImage> image);
    void loadTexture(const char* fileName, ImageCache& images);
    void loadBumpMap(const char* fileName, ImageCache& images);
    // What the map holds where the shape's texture coordinate (u, v)
    // falls, through the texture transform, the picture repeating across u
    // and v; with srgb its bytes are decoded from sRGB first. Every map of
    // the material (texture, normal and cut-out map) is read through it.
    Image::Pixel lookup(const CachedImage& map, double u, double v, bool srgb) const;
    // Joins the scene directory and fileName into path. A result longer than
    // kPathSize - 1 characters is refused with a warning naming what (path
    // is then left empty: the directory alone) and false is returned.
    bool joinFileName(std::string& path, const char* fileName, const char* what) const;
    // The hit's texture footprint in the transformed coordinates s and t;
    // zero without one.
    MipPyramid::Footprint footprintAt(const Intersection& rec) const;
    // The normal a normal map's texel (its channels in [0, 1]) stands for.
    Vector3 normalFromTexel(const TangentFrame& frame, double red, double green, double blue) const;
    // Turns the bump map's slopes along s and t into the normal's tilt.
    void tiltNormal(Vector3& normal, const Vector3& tangentV, const Vector3& tangentU, double du, double dv,
                    double scale) const;

    std::array<char, kNameSize> name_{};
    Color3 ambient_;
    Color3 diffuse_;
    Color3 specular_;
    Color3 emissive_;
    double kshine_ = 0.0;
    double ktrans_ = 0.0;
    double refind_ = 1.0;
    // Paths hold what was joined, at most kPathSize - 1 characters; empty
    // stands for the directory alone.
    std::string texturePath_;
    std::shared_ptr<CachedImage> texture_;
    std::string bumpMapPath_;
    std::shared_ptr<CachedImage> bumpMap_;
    double bumpMultiplier_ = 1.0;  // of a mesh file's bump map (-bm)
    std::shared_ptr<CachedImage> normalMap_;
    std::shared_ptr<CachedImage> cutout_;
    double normalScale_ = 1.0;
    std::unique_ptr<NoiseTable> noiseTable_;
    // With filtered lookups, the levels of detail of the texture, the bump
    // map and the normal map (held by their cached images); null without.
    const MipPyramid* texturePyramid_ = nullptr;
    const MipPyramid* bumpPyramid_ = nullptr;
    const MipPyramid* normalPyramid_ = nullptr;
    // The texture transform (-su, -sv, -ou, -ov, -tr) and its rotation's
    // cosine and sine; textureTransformed_ once any differs from identity.
    double scaleU_ = 1.0;
    double scaleV_ = 1.0;
    double offsetU_ = 0.0;
    double offsetV_ = 0.0;
    double rotation_ = 0.0;
    double cosRotation_ = 1.0;
    double sinRotation_ = 0.0;
    bool textureTransformed_ = false;
    int octaves_ = 3;
    double persistence_ = 0.5;
    // The scene directory given to setDirectory ("." for none; empty when
    // it was too long), and whether it fitted.
    std::string directory_;
    bool directoryFits_ = true;
};

inline std::istream& operator>>(std::istream& in, Material& m) { return m.read(in); }
inline std::ostream& operator<<(std::ostream& out, const Material& m) { return m.write(out); }
