// The scene: one object per loaded ray file, and one more for every file it
// includes. It owns the camera, the lights, the material, macro and include
// tables and the root group; it reads, links and writes itself, and answers
// the renderer's queries through its root group. The preview draws it
// (preview/draw_scene.h).
#pragma once

#include <array>
#include <cstdint>
#include <iosfwd>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "math/tuple.h"
#include "model/environment.h"
#include "model/lens.h"
#include "model/ray.h"
#include "model/scene_links.h"
#include "lexer/limits.h"
#include "lexer/places.h"

class Camera;
class Group;
class Image;
class ImageCache;
class MeshFiles;
class IncludedFiles;
class Light;
class Macro;
class Material;

class RayFile final : public SceneLinks {
public:
    RayFile();
    ~RayFile();
    RayFile(const RayFile&) = delete;
    RayFile& operator=(const RayFile&) = delete;

    // Reading and linking (ray_file.cpp).
    // Stores the path and splits it (splitPath with no parent). A path that
    // does not fit the field is refused with an "ERROR: " line: fileName and
    // directory stay empty and -1 is returned; 0 otherwise.
    int setFileName(const char* path);
    // Splits fileName into directory (the text before the last "/", "/" for
    // a path directly under the root, empty when there is no "/") and file
    // part; with a parent directory (null for none; empty counts as ".") the
    // directory part is joined to it with joinPath. A joined directory that
    // does not fit is refused with an "ERROR: " line, leaving directory and
    // fileName empty, and -1 is returned; 0 otherwise.
    int splitPath(const char* parentDirectory);
    void clear();
    std::istream& read(std::istream& in);
    Material* findMaterial(const char* name) const override;
    Macro* findMacro(const char* name) const override;
    RayFile* findRayFile(const char* name) const override;

    // "#rayfile_include" (include.cpp). An included file is read once per
    // outermost scene, by its real path, and shared by every include of it.
    std::istream& include(std::istream& in);
    // The number of nodes all files included while reading this scene may
    // hold together (IncludedFiles::kDefaultNodeBudget unless set); set it
    // before reading.
    void setIncludedNodeBudget(std::int64_t nodes) { includedNodeBudget_ = nodes; }
    // The same for the bytes of all included files together
    // (IncludedFiles::kDefaultByteBudget unless set).
    void setIncludedByteBudget(std::int64_t bytes) { includedByteBudget_ = bytes; }
    // Counts a node about to be read. In an included file past the budget
    // it reports that once and returns false: the node is not read and
    // reading stops. Always true in the outermost file.
    bool countNode();
    // The bytes all texture and bump-map images of this scene and the files
    // it includes may hold together (ImageCache::kDefaultBudgetBytes unless
    // set); set it before reading. Each image file is loaded once for them all.
    void setImageBudget(std::size_t bytes);
    // The OBJ files of this scene's meshes and those of the files it
    // includes, each read once for them all, within their budget
    // (MeshFiles::kDefaultBudgetBytes unless set; set it before reading).
    MeshFiles& meshFiles() const { return *meshes_; }
    // The texture and bump-map images of this scene and the files it
    // includes (a mesh file's own materials load theirs here too).
    ImageCache& images() const { return *images_; }
    void setMeshBudget(std::size_t bytes);
    // Links the root of this included scene for a "#rayfile_instance" that
    // places it, against its own tables. Every include of a file shares one
    // scene, so many instances place the same tree: it is linked again only
    // from deeper in the link walk than before (so the walk's depth limit
    // sees its deepest use); otherwise the nodes it places are counted
    // (Group::kMaxPlacedNodes) without walking it, as for macro bodies.
    int linkPlaced();

    // Every file opened while this scene was read, with what it is to the
    // scene: its own file, the files of the scenes it includes (at any
    // depth), the texture and bump-map images and the meshes, in the order
    // they were opened, so that a caller can refuse to write over them.
    // Each file opened through SourceFile::open (lexer/source_file.h) with
    // a role is listed, whatever its kind. Empty for a scene read from a
    // stream.
    using InputFile = ::InputFile;
    const std::vector<InputFile>& inputFiles() const { return sourceFiles_.inputs(); }

    // Writing the scene back as a ray file (ray_file_write.cpp).
    std::ostream& write(std::ostream& out) const;
    Camera& camera() { return *camera_; }
    const Camera& camera() const { return *camera_; }
    // The camera's lens; unset (a pinhole) unless a valid "#lens" was read.
    const Lens& lens() const { return lens_; }
    void setLens(const Lens& lens) { lens_ = lens; }
    // The picture of light around the scene; unset unless a valid
    // "#environment" was read (model/environment.h).
    const Environment& environment() const { return environment_; }
    Group& root() { return *root_; }
    const Group& root() const { return *root_; }
    const std::vector<std::unique_ptr<Light>>& lights() const { return lights_; }
    const Color3& background() const { return background_; }
    const Color3& ambient() const { return ambient_; }
    const char* directory() const { return directory_.data(); }
    const char* version() const { return version_.data(); }
    const char* name() const { return name_.data(); }
    const char* fileName() const { return fileName_.data(); }

private:
    // read without the guard against running out of memory.
    std::istream& readDirectives(std::istream& in);
    // Drops what was read (shapes, lights, materials, macros, included
    // files, images, meshes) and leaves an empty root; the camera, the
    // names and the list of files read stay.
    void dropContents();

    std::array<char, kVersionSize> version_{};
    std::array<char, kNameSize> name_{};
    std::array<char, kPathSize> fileName_{};
    std::array<char, kPathSize> directory_{};
    Color3 background_;
    Color3 ambient_;
    std::unique_ptr<Camera> camera_;
    Lens lens_;
    Environment environment_;
    std::unique_ptr<Group> root_;
    std::vector<std::unique_ptr<Light>> lights_;
    std::map<std::string, std::unique_ptr<Material>> materials_;
    std::map<std::string, std::unique_ptr<Macro>> macros_;
    std::map<std::string, std::shared_ptr<RayFile>> rayFiles_;
    // Shared by the outermost scene and everything it includes, from the
    // first include on.
    std::shared_ptr<IncludedFiles> includedFiles_;
    // Shared with everything this scene includes.
    std::shared_ptr<ImageCache> images_;
    std::shared_ptr<MeshFiles> meshes_;  // likewise
    std::int64_t includedNodeBudget_;
    std::int64_t includedByteBudget_;
    bool included_ = false;  // read as an included file
    // What linkPlaced learnt when it last linked the root successfully.
    bool placedLinked_ = false;
    int placedLinkDepth_ = 0;
    std::int64_t placedNodes_ = 0;
    // Whether linking the root failed (its messages given), how shallow the
    // shallowest failure was and whether a limit refused it.
    bool linkFailed_ = false;
    int failedLinkDepth_ = 0;
    bool failedLinkRefused_ = false;
    // Notes a failed link of the root at this depth.
    void noteLinkFailure(int depth);
    // The path as given to setFileName, and the files read for this scene
    // (itself and what it includes) that the nodes' places refer to.
    std::string sourcePath_;
    SourceFiles sourceFiles_;
};

inline std::istream& operator>>(std::istream& in, RayFile& scene) { return scene.read(in); }
inline std::ostream& operator<<(std::ostream& out, const RayFile& scene) { return scene.write(out); }
