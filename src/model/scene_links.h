// What a node needs from the scene it is linked into: the scene's tables of
// materials, macros and included scenes, looked up by name. The scene
// implements it; nodes see only this.
#pragma once

class Macro;
class Material;
class RayFile;

class SceneLinks {
public:
    // Each returns null (and reports the missing name) when there is none.
    virtual Material* findMaterial(const char* name) const = 0;
    virtual Macro* findMacro(const char* name) const = 0;
    virtual RayFile* findRayFile(const char* name) const = 0;

protected:
    ~SceneLinks() = default;
};
