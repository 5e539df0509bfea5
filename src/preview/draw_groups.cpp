// The preview of groups, which push their matrix (when the transforms toggle
// is on) around their children, and of instances, which draw what they
// place.
#include <GL/gl.h>

#include <memory>

#include "model/settings.h"
#include "preview/preview_drawer.h"
#include "scene/group.h"
#include "scene/instance.h"

void PreviewDrawer::visit(const Group& group) {
    glPushMatrix();
    if (renderOptions == nullptr || renderOptions->transforms) glMultMatrixd(group.transform().data());
    for (const std::unique_ptr<ShapeGroup>& child : group.children()) child->accept(*this);
    glPopMatrix();
}

void PreviewDrawer::visit(const Instance& instance) {
    if (instance.group() != nullptr) instance.group()->accept(*this);
}
