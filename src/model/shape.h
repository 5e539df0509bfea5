// The common part of the six primitive shapes: the material link, the
// texture and bump-map switches and the flags every shape directive takes.
#pragma once

#include <string>
#include <iosfwd>

#include "model/shape_group.h"
#include "lexer/flags.h"

class Material;

class Shape : public ShapeGroup {
public:
    // Looks materialName up in the scene; -1 (and material stays null) when
    // the scene has no such material. A material with a texture on a shape
    // that gives no texture coordinates is warned about, saying what the
    // directive lacks, once however often the shape is linked (an included
    // scene or a macro body may be); the shape is used as it is. A refused
    // shape links to nothing and succeeds.
    int makeLinks(SceneLinks& scene) override;

    const char* materialName() const { return materialName_.c_str(); }
    const Material* material() const { return material_; }
    bool textured() const { return textured_; }
    // A shape whose material did not resolve is an empty node: every ray
    // passes through it and the preview draws nothing for it.
    bool linked() const { return material_ != nullptr; }
    bool bumpMapped() const { return bumpMapped_; }
    double bumpScale() const { return bumpScale_; }

protected:
    // What the directive lacks to give texture coordinates, as advice to
    // the user ("add -t to its flags"), or null when it gives them. By
    // default -t or -u gives them.
    virtual const char* missingTexCoords() const;

    // The four common flag entries, in table order: -n, -m (required), -t, -u.
    // A shape's flag table starts with these (the cylinder and cone add -c).
    void commonFlags(FlagSpec* table);
    // The shape's numbers were refused at reading (their message given):
    // it is never linked, so it stays an empty node.
    void refuse() { refused_ = true; }
    // Call after a successful parseFlags: bumpMapped follows bumpScale.
    void flagsParsed() { bumpMapped_ = bumpScale_ != 0.0; }
    // Writes "#<keyword> -m <material>[ -n <name>][ -t][ -u <scale>]<extra> --"
    // and a line end; the bump scale is written only when withBumpScale is
    // set, and extra holds a shape's own flags (" -c" for capped shapes).
    std::ostream& writeHead(std::ostream& out, const char* keyword, bool withBumpScale = true,
                            const char* extra = "") const;

    std::string materialName_;  // at most kNameSize - 1 characters, as read
    const Material* material_ = nullptr;  // not owned: the scene owns materials
    bool textured_ = false;
    bool bumpMapped_ = false;
    bool warnedTexCoords_ = false;  // the missing coordinates were told
    bool refused_ = false;
    double bumpScale_ = 0.0;
};
