// The preview drawing of the scene tree: one visit per kind of node, each
// drawing the node into the current OpenGL context under the current
// modelview matrix. Primitive shapes bracket their drawing with their
// material's set-up and tear-down; an unlinked shape draws nothing. The
// visits live by family: draw_round_shapes.cpp (sphere, cylinder, cone,
// torus), draw_flat_shapes.cpp (box, triangle, plane), draw_mesh.cpp,
// draw_groups.cpp (groups and instances); the material's state is
// material_setup.cpp's.
#pragma once

#include "math/tuple.h"
#include "model/node_visitor.h"

class Material;
class ScenePreview;
class Shape;

class PreviewDrawer : public NodeVisitor {
public:
    // sceneAmbient is the ambient light of the scene being drawn, which
    // unlit previews add to every material (included scenes' too).
    PreviewDrawer(ScenePreview& preview, const Color3& sceneAmbient) : preview_(preview), sceneAmbient_(sceneAmbient) {}

    void visit(const Sphere& sphere) override;
    void visit(const Triangle& triangle) override;
    void visit(const Box& box) override;
    void visit(const Cylinder& cylinder) override;
    void visit(const Cone& cone) override;
    void visit(const Torus& torus) override;
    void visit(const Plane& plane) override;
    void visit(const Mesh& mesh) override;
    void visit(const Group& group) override;
    void visit(const Instance& instance) override;

    // The material's colours (lit: OpenGL material colours with the
    // transparency as alpha, and the shininess; unlit: the current colour,
    // ambient times the scene's ambient plus emissive) and, when it has a
    // texture and textures are on, its texture bound with its transform on
    // the texture matrix. teardownMaterial undoes the texture part.
    void setupMaterial(const Material& material);
    void teardownMaterial(const Material& material);

private:
    ScenePreview& preview_;
    const Color3 sceneAmbient_;
};

// Whether the preview maps the material's texture onto the shape: the
// textures toggle is on, the shape asks for texture mapping (-t) and its
// material has a texture. Only for a linked shape.
bool drawsTexture(const Shape& shape);
