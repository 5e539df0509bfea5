/*
 * Looks up an included scene by name, places its root and leaves linking to that scene.
 */
#include "scene/ray_file_instance.h"

#include "scene/group.h"
#include "scene/ray_file.h"

Group* RayFileInstance::find(SceneLinks& scene) {
    rayFile_ = scene.findRayFile(name());
    return rayFile_ != nullptr ? &rayFile_->root() : nullptr;
}

int RayFileInstance::linkFound(SceneLinks&) { return rayFile_->linkPlaced(); }
