// Places the shared body of a named macro.
#pragma once

#include "scene/instance.h"

class Macro;

class MacroInstance : public Instance {
public:
    MacroInstance() : Instance("#macro_instance", "MacroInstance") {}

    // The placed macro once linked, null before or after a failed link.
    const Macro* macro() const { return group() != nullptr ? macro_ : nullptr; }

protected:
    // The macro's body; none for an unknown macro, and none for one met
    // again while its own body is being linked (placing it would make the
    // tree infinite: an "ERROR: " line says so).
    Group* find(SceneLinks& scene) override;
    // The body is shared: the first instance links it, later ones find it
    // linked already.
    int linkFound(SceneLinks& scene) override;

private:
    Macro* macro_ = nullptr;  // not owned
};
