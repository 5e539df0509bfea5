// The triangle primitive ("#triangle"): three vertices, optionally with a
// texture coordinate each, and the plane normal fixed by their winding.
#pragma once

#include <array>
#include <iosfwd>

#include "math/tuple.h"
#include "model/shape.h"

class Triangle : public Shape {
public:
    Triangle() = default;

    // Plane hit inside the triangle (edges and vertices included). The
    // normal faces the ray; entering is true when the ray meets the side the
    // winding normal points to. The result may be negative (plane behind
    // the origin), which callers treat as a miss.
    double intersect(Intersection& rec) const override;
    // The distance intersect returns, without its record.
    double occluderDistance(Intersection& rec, double near, double far) const override;
    void accept(NodeVisitor& visitor) const override { visitor.visit(*this); }
    std::istream& read(std::istream& in) override;
    std::ostream& write(std::ostream& out) const override;

    const Point3& vertex(int i) const { return vertices_[i]; }
    const TexCoord2& texCoord(int i) const { return texCoords_[i]; }
    const Vector3& normal() const { return normal_; }

protected:
    // Without -t (or -u) no coordinates are read after the vertices.
    const char* missingTexCoords() const override;

private:
    // Whether the ray meets the triangle's plane inside the triangle (at any
    // t, including behind the origin): t and the barycentric alpha and beta.
    bool meets(const Ray& ray, double& t, double& alpha, double& beta) const;

    std::array<Point3, 3> vertices_{};
    std::array<TexCoord2, 3> texCoords_{};
    Vector3 normal_;
};
