#include "model/light.h"

#include <array>
#include <cmath>

#include "model/intersection.h"
#include "model/material.h"
#include "scenefile/flags.h"

int Light::parseNameFlag(std::istream& in) {
    std::array<FlagSpec, 1> flags{{{"-n", FLAG_STRING, false, kNameSize, name_.data()}}};
    int count = static_cast<int>(flags.size());
    return parseFlags(in, flags.data(), count);
}

Color3 Light::specularTerm(const Vector3& incoming, const Color3& arriving, const Intersection& rec) {
    Vector3 mirrored = incoming - rec.normal * (2.0 * incoming.dot(rec.normal));
    mirrored.normalize();
    const double s = -mirrored.dot(rec.ray.direction);
    if (s < 0.0) return Color3();
    return arriving * rec.material->specular() * std::pow(s, rec.material->kshine());
}
