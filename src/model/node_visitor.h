// The kinds of node the scene tree holds, for code that treats each kind in
// its own way without the nodes knowing it (the preview draws them): a node's
// accept calls the visit of its kind. The kinds are only named here; each is
// defined in its own folder (the primitives in shapes/, groups and instances
// in scene/).
#pragma once

class Box;
class Cone;
class Cylinder;
class Group;
class Instance;
class Mesh;
class Plane;
class Sphere;
class Torus;
class Triangle;

class NodeVisitor {
public:
    virtual ~NodeVisitor() = default;

    virtual void visit(const Sphere& sphere) = 0;
    virtual void visit(const Triangle& triangle) = 0;
    virtual void visit(const Box& box) = 0;
    virtual void visit(const Cylinder& cylinder) = 0;
    virtual void visit(const Cone& cone) = 0;
    virtual void visit(const Torus& torus) = 0;
    virtual void visit(const Plane& plane) = 0;
    virtual void visit(const Mesh& mesh) = 0;
    virtual void visit(const Group& group) = 0;
    // Macro and ray-file instances alike.
    virtual void visit(const Instance& instance) = 0;
};
