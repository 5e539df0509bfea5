// How a surface answers light: colours, shininess, transparency, refractive
// index, and optionally a texture, a bump map or a procedural noise colour.
#pragma once

#include <array>
#include <iosfwd>
#include <memory>

#include "math/tuple.h"
#include "lexer/limits.h"

class Image;
struct Intersection;
struct NoiseTable;

class Material {
public:
    Material();
    ~Material();
    Material(const Material&) = delete;
    Material& operator=(const Material&) = delete;

    // The scene's directory; texture and bump-map names are taken relative
    // to it. Null or empty means ".".
    void setDirectory(const char* dir);
    std::istream& read(std::istream& in);
    std::ostream& write(std::ostream& out) const;

    bool hasTexture() const { return texture_ != nullptr; }
    bool hasBumpMap() const { return bumpMap_ != nullptr; }
    bool isProcedural() const { return noiseTable_ != nullptr; }

    Color3 textureColor(double u, double v) const;
    Color3 proceduralColor(const Point3& p) const;
    Color3 diffuseAt(const Intersection& rec) const;
    // Perturbs normal in place from the bump map (when bump maps are on and
    // one is loaded).
    void bumpNormal(Vector3& normal, const Vector3& tangentV, const Vector3& tangentU,
                    const Intersection& rec, double scale) const;

    void setupOpenGL() const;
    void teardownOpenGL() const;

    const char* name() const { return name_.data(); }
    const Color3& ambient() const { return ambient_; }
    const Color3& diffuse() const { return diffuse_; }
    const Color3& specular() const { return specular_; }
    const Color3& emissive() const { return emissive_; }
    double kshine() const { return kshine_; }
    double ktrans() const { return ktrans_; }
    double refind() const { return refind_; }
    const char* texturePath() const { return texturePath_.data(); }
    const char* bumpMapPath() const { return bumpMapPath_.data(); }
    int octaves() const { return octaves_; }
    double persistence() const { return persistence_; }

private:
    // Deletes the texture image and its OpenGL texture object.
    void releaseTexture();
    void loadTexture(const char* fileName);
    void loadBumpMap(const char* fileName);
    // Joins the scene directory and fileName into path. A result that would
    // not fit is refused with a warning naming what (path then holds the
    // directory alone) and false is returned.
    bool joinFileName(std::array<char, kPathSize>& path, const char* fileName, const char* what) const;

    std::array<char, kNameSize> name_{};
    Color3 ambient_;
    Color3 diffuse_;
    Color3 specular_;
    Color3 emissive_;
    double kshine_ = 0.0;
    double ktrans_ = 0.0;
    double refind_ = 1.0;
    std::array<char, kPathSize> texturePath_{};
    std::unique_ptr<Image> texture_;
    unsigned textureId_ = 0;
    std::array<char, kPathSize> bumpMapPath_{};
    std::unique_ptr<Image> bumpMap_;
    std::unique_ptr<NoiseTable> noiseTable_;
    int octaves_ = 3;
    double persistence_ = 0.5;
    // The scene directory given to setDirectory, and whether it fitted.
    std::array<char, kPathSize> directory_{};
    bool directoryFits_ = true;
};

inline std::istream& operator>>(std::istream& in, Material& m) { return m.read(in); }
inline std::ostream& operator<<(std::ostream& out, const Material& m) { return m.write(out); }
