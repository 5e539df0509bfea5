// The preview of a mesh: its triangles compiled into display lists at the
// first drawing, one list per material number of its file (or one for all
// when the file's materials play no part), each drawn with its material.
#include <GL/gl.h>

#include <vector>

#include "model/material.h"
#include "model/settings.h"
#include "preview/preview_drawer.h"
#include "preview/scene_preview.h"
#include "shapes/mesh.h"

namespace {

// Fills lists with one display list per material number that has
// triangles, 0 for the others.
void compileDisplayLists(const Mesh& mesh, std::vector<unsigned>& lists) {
    const MeshFile* file = mesh.file();
    const MeshTriangles& triangles = mesh.triangles();
    const bool ownOnly = mesh.ownMaterialOnly() || file == nullptr || !file->materialsRead() ||
                         !file->triangles().hasMaterials() || file->materials().byNumber.empty();
    const std::size_t numbers = ownOnly ? 1 : file->materials().byNumber.size();
    std::vector<bool> used(numbers, ownOnly);
    if (!ownOnly)
        for (std::size_t i = 0; i < triangles.triangleCount(); ++i)
            if (triangles.materialOf(i) < numbers) used[triangles.materialOf(i)] = true;
    lists.assign(numbers, 0);
    for (std::size_t m = 0; m < numbers; ++m) {
        if (!used[m]) continue;
        const unsigned list = glGenLists(1);
        if (list == 0) continue;
        lists[m] = list;
        glNewList(list, GL_COMPILE);
        glBegin(GL_TRIANGLES);
        for (std::size_t i = 0; i < triangles.triangleCount(); ++i) {
            if (!ownOnly && triangles.materialOf(i) != m) continue;
            const bool smooth = triangles.normal(i, 0) != nullptr;
            if (!smooth) {
                const Vector3 n = triangles.planeNormal(i);
                glNormal3d(n[0], n[1], n[2]);
            }
            for (int j = 0; j < 3; ++j) {
                if (smooth) glNormal3fv(triangles.normal(i, j));
                if (const float* uv = triangles.texCoordAt(i, j)) glTexCoord2fv(uv);
                glVertex3fv(triangles.position(i, j));
            }
        }
        glEnd();
        glEndList();
    }
}

}  // namespace

void PreviewDrawer::visit(const Mesh& mesh) {
    if (!mesh.linked() || mesh.triangles().empty()) return;  // an unlinked or empty mesh is an empty node

    bool made = false;
    std::vector<unsigned>& lists = preview_.displayLists(mesh, made);
    if (!made) compileDisplayLists(mesh, lists);
    for (std::size_t m = 0; m < lists.size(); ++m) {
        if (lists[m] == 0) continue;
        const Material* own = m == 0 ? nullptr : mesh.file()->materials().byNumber[m];
        const Material& material = own != nullptr ? *own : *mesh.material();
        setupMaterial(material);
        // The file's own textures show wherever textures are on.
        const bool textured = own != nullptr
                                  ? material.hasTexture() && renderOptions != nullptr && renderOptions->textures
                                  : drawsTexture(mesh);
        if (textured) glEnable(GL_TEXTURE_2D);
        glCallList(lists[m]);
        if (textured) glDisable(GL_TEXTURE_2D);
        teardownMaterial(material);
    }
}
