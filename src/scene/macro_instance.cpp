/*
 * Resolves a macro by name for Instance::makeLinks, which calls linkFound() only after find()
 * returned a body, so macro_ is set by then.
 */
#include "scene/macro_instance.h"

#include <istream>

#include "lexer/report.h"
#include "scene/group.h"
#include "scene/macro.h"
#include "scene/ray_file.h"

Group* MacroInstance::find(SceneLinks& scene) {
    // Cleared first, so a failed lookup keeps no earlier macro.
    macro_ = nullptr;
    Macro* macro = scene.findMacro(name());
    if (macro == nullptr) return nullptr;
    if (macro->linking()) {
        report::error(report::here(), "Macro: cyclic instance of macro ", name());
        return nullptr;
    }
    macro_ = macro;
    return &macro->group();
}

int MacroInstance::linkFound(SceneLinks& scene) { return macro_->linkBody(scene); }
