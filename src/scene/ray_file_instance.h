// Places the root of an included scene.
#pragma once

#include "scene/instance.h"

class RayFile;

class RayFileInstance : public Instance {
public:
    RayFileInstance() : Instance("#rayfile_instance", "RayFileInstance") {}

    // The included scene once linked, null before or after a failed link.
    const RayFile* rayFile() const { return group() != nullptr ? rayFile_ : nullptr; }

protected:
    // The included scene's root; none for an unknown name.
    Group* find(SceneLinks& scene) override;
    // The included tree resolves its names in its own file's tables.
    int linkFound(SceneLinks& scene) override;

private:
    RayFile* rayFile_ = nullptr;  // the included scene, not owned
};
