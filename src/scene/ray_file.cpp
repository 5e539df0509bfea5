#include "scene/ray_file.h"

#include <cstring>
#include <istream>
#include <new>
#include <string>

#include "lexer/report.h"
#include "model/preview_listener.h"
#include "model/camera.h"
#include "model/directional_light.h"
#include "model/image_cache.h"
#include "model/light.h"
#include "model/material.h"
#include "model/point_light.h"
#include "model/spot_light.h"
#include "scene/group.h"
#include "scene/included_files.h"
#include "shapes/mesh_files.h"
#include "scene/macro.h"
#include "lexer/paths.h"
#include "lexer/reading.h"
#include "scene/shape_factory.h"
#include "lexer/tokens.h"

namespace {

constexpr const char* kVersion2002 = "QRBKX417FALL2002";
constexpr const char* kVersion2005 = "QRBKX417FALL2005";

bool beginsWith(const char* text, const char* prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

}  // namespace

RayFile::RayFile()
    : camera_(std::make_unique<Camera>()),
      root_(std::make_unique<Group>(*this)),
      images_(std::make_shared<ImageCache>()),
      meshes_(std::make_shared<MeshFiles>()),
      includedNodeBudget_(IncludedFiles::kDefaultNodeBudget),
      includedByteBudget_(IncludedFiles::kDefaultByteBudget) {}

void RayFile::setImageBudget(std::size_t bytes) { images_ = std::make_shared<ImageCache>(bytes); }

void RayFile::setMeshBudget(std::size_t bytes) { meshes_ = std::make_shared<MeshFiles>(bytes); }

RayFile::~RayFile() = default;

int RayFile::setFileName(const char* path) {
    sourcePath_ = path != nullptr ? path : "";
    if (!copyName(fileName_.data(), fileName_.size(), path)) {
        report::error(report::here(), "RayFile: file name longer than ", (kPathSize - 1), " characters: ", path);
        fileName_.fill('\0');
        directory_.fill('\0');
        return -1;
    }
    return splitPath(nullptr);
}

int RayFile::splitPath(const char* parentDirectory) {
    directory_.fill('\0');
    const char* lastSlash = std::strrchr(fileName_.data(), '/');

    if (parentDirectory != nullptr) {
        // An empty parent directory stands for the current one.
        copyName(directory_.data(), directory_.size(),
                 parentDirectory[0] == '\0' ? "." : parentDirectory);
    }
    if (lastSlash == nullptr) return 0;  // no directory part: fileName keeps the whole path

    // The directory part is the text before the last slash; a path directly
    // under the root keeps "/" as its directory.
    const std::size_t slashAt = static_cast<std::size_t>(lastSlash - fileName_.data());
    const std::string directoryPart = slashAt == 0 ? std::string("/") : std::string(fileName_.data(), slashAt);
    const std::string filePart(lastSlash + 1);

    if (parentDirectory != nullptr) {
        const std::string parent(directory_.data());
        if (!joinPath(directory_, parent.c_str(), directoryPart.c_str())) {
            report::error(report::here(), "RayFile: path longer than ", (kPathSize - 1), " characters: ", parent, "/",
                          directoryPart);
            fileName_.fill('\0');
            return -1;
        }
    } else {
        copyName(directory_.data(), directory_.size(), directoryPart.c_str());
    }
    copyName(fileName_.data(), fileName_.size(), filePart.c_str());
    return 0;
}

void RayFile::dropContents() {
    root_.reset();
    lights_.clear();
    materials_.clear();
    macros_.clear();
    rayFiles_.clear();
    environment_ = Environment();
    images_ = std::make_shared<ImageCache>(images_->budgetBytes());
    meshes_ = std::make_shared<MeshFiles>(meshes_->budgetBytes());
    root_ = std::make_unique<Group>(*this);
}

void RayFile::clear() {
    dropContents();
    camera_.reset();
    includedFiles_.reset();
    included_ = false;
    placedLinked_ = false;
    linkFailed_ = false;
    name_.fill('\0');
    fileName_.fill('\0');
    directory_.fill('\0');
    sourcePath_.clear();
    sourceFiles_.clear();
    camera_ = std::make_unique<Camera>();
    lens_ = Lens();
    environment_ = Environment();
}

std::istream& RayFile::read(std::istream& in) {
    // Memory that runs out while reading (a scene that holds more than the
    // machine has) ends the reading with a message, never with an exception
    // out of the reader; what was built so far is released on the way out.
    // The scene read so far is dropped as well: with memory spent, rendering
    // it would only fail later, where no message can be given. Including
    // scenes drop theirs too, once their include is refused.
    // Counts lines and columns for the messages' places (the message below
    // included); an included file's stream has been announced by its
    // include directive already.
    const SourceReading reading(in, sourcePath_, sourceFiles_);
    // The first of the scene's inputs; included files are listed as they
    // are opened.
    if (!included_ && !sourcePath_.empty()) noteInputFile(sourcePath_, "scene");
    bool outOfMemory = false;
    try {
        readDirectives(in);
    } catch (const std::bad_alloc&) {
        report::error(report::here(), "RayFile: out of memory while reading");
        if (includedFiles_) includedFiles_->setOutOfMemory();
        outOfMemory = true;
    }
    if (outOfMemory || (includedFiles_ && includedFiles_->outOfMemory())) {
        dropContents();
        in.setstate(std::ios::failbit);
    }
    return in;
}

std::istream& RayFile::readDirectives(std::istream& in) {
    std::array<char, kTokenSize> token{};

    // Phase 1: everything up to "#version" is skipped without a message,
    // also NUL bytes, a byte-order mark and words of any length.
    if (skipToVersion(in)) {
        readToken(in, token.data(), kTokenSize);
        if (beginsWith(token.data(), kVersion2002)) {
            copyName(version_.data(), version_.size(), kVersion2002);
        } else if (beginsWith(token.data(), kVersion2005)) {
            copyName(version_.data(), version_.size(), kVersion2005);
        } else {
            report::error(report::here(), "RayFile: unrecognized file type");
            in.setstate(std::ios::failbit);
            return in;
        }
    }
    if (in.fail()) {
        report::error(report::here(),
                      "RayFile: no RayFile found on stream\n     : possibly missing #version directive?");
        return in;
    }

    // Phase 2: the top-level directives, in the order of their recognised
    // prefixes (several keywords are recognised without their last letter).
    bool endRead = false;
    while (!in.fail() && !endRead) {
        readToken(in, token.data(), kTokenSize);
        if (in.fail()) break;
        const char* t = token.data();
        if (t[0] != '#') {
            report::error(report::here(), "RayFile: unrecognized symbol: ", t);
            in.setstate(std::ios::failbit);
            return in;
        }

        if (beginsWith(t, "#rayfile_end")) {
            endRead = true;
        } else if (beginsWith(t, "#backgroun")) {
            in >> background_;
            if (PreviewListener* preview = previewListener()) preview->backgroundRead(background_);
        } else if (beginsWith(t, "#ambien")) {
            in >> ambient_;
            if (PreviewListener* preview = previewListener()) preview->ambientRead(ambient_);
        } else if (beginsWith(t, "#camer")) {
            in >> *camera_;
        } else if (beginsWith(t, "#lens")) {
            in >> lens_;
        } else if (std::strcmp(t, "#environment") == 0) {
            environment_.read(in, directory(), *images_);
        } else if (beginsWith(t, "#light_di")) {
            lights_.push_back(std::make_unique<DirectionalLight>());
            in >> *lights_.back();
        } else if (beginsWith(t, "#light_poin")) {
            lights_.push_back(std::make_unique<PointLight>());
            in >> *lights_.back();
        } else if (beginsWith(t, "#light_spo")) {
            lights_.push_back(std::make_unique<SpotLight>());
            in >> *lights_.back();
        } else if (beginsWith(t, "#materia")) {
            auto material = std::make_unique<Material>();
            material->setDirectory(directory());
            material->read(in, images_.get());
            const std::string key(material->name());
            materials_[key] = std::move(material);
        } else if (beginsWith(t, "#macro_begi")) {
            auto macro = std::make_unique<Macro>(*this);
            in >> *macro;
            const std::string key(macro->name());
            macros_[key] = std::move(macro);
        } else if (std::strcmp(t, "#rayfile_include") == 0) {
            include(in);
        } else {
            std::unique_ptr<ShapeGroup> node = makeShapeGroup(in, t, *this);
            if (!node) {
                report::error(report::here(), "RayFile: unrecognized directive: ", t);
                in.setstate(std::ios::failbit);
                return in;
            }
            root_->addChild(std::move(node));
        }
    }

    // The link step, at "#rayfile_end" or at the end of the input (also when
    // the last directive failed there).
    if (endRead || in.eof()) {
        const LinkPlaces linking;  // messages name the directive being linked
        if (root_->makeLinks(*this) == -1) {
            // A failure met again in an included scene was told where it
            // happened first, with its place and include chain.
            if (!Group::repeatedFailure()) report::error(report::here(), "RayFile: couldn't make links");
            noteLinkFailure(0);
            in.setstate(std::ios::failbit);
        }
        return in;
    }
    report::error(report::here(), "RayFile: unknown stream error");
    return in;
}

Material* RayFile::findMaterial(const char* name) const {
    const auto it = materials_.find(name);
    if (it == materials_.end()) {
        report::error(report::here(), "RayFile: couldn't find Material: ", name);
        return nullptr;
    }
    return it->second.get();
}

Macro* RayFile::findMacro(const char* name) const {
    const auto it = macros_.find(name);
    if (it == macros_.end()) {
        report::error(report::here(), "RayFile: couldn't find Macro: ", name);
        return nullptr;
    }
    return it->second.get();
}

RayFile* RayFile::findRayFile(const char* name) const {
    const auto it = rayFiles_.find(name);
    if (it == rayFiles_.end()) {
        report::error(report::here(), "RayFile: couldn't find RayFile: ", name);
        return nullptr;
    }
    return it->second.get();
}
