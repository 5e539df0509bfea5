// A material read physically, for a path tracer: the diffuse colour is a
// Lambertian albedo, the specular colour and the shininess an
// energy-conserving normalised Phong lobe, the transparency and the
// refractive index a smooth dielectric with Fresnel reflection. Here the
// lobes' weights at a hit and the choice of the next direction of a path;
// the light a lobe returns from a light's sample is the integrator's.
//
// No allocation; a few multiplications, one square root and at most one
// power per hit.
#pragma once

#include "math/sampling.h"
#include "math/tuple.h"
#include "model/intersection.h"

// The lobes of the surface at one hit.
struct SurfaceLobes {
    // The share of the opaque lobes (diffuse and Phong) in the light
    // returned: 1 minus the transparency, and scaled down where the
    // diffuse and specular colours together would return more light than
    // arrives.
    double opaque = 0.0;
    Color3 diffuse;   // the albedo, the opaque share not yet applied
    Color3 glossy;    // the Phong lobe's colour, the opaque share not yet applied
    double exponent = 0.0;
    double dielectric = 0.0;  // the transparency, 0 to 1
    // The chances of following each lobe, summing to 1 (all 0: the path
    // ends at the surface).
    double chooseDiffuse = 0.0;
    double chooseGlossy = 0.0;
    double chooseDielectric = 0.0;
};

// The lobes of rec's material at rec (its normal turned towards the ray).
SurfaceLobes surfaceLobes(const Intersection& rec);

// The next direction of a path and the factor it carries: the lobe's
// reflected (or transmitted) light over the chance of the direction.
struct Scatter {
    bool followed = false;  // false: the path ends here
    bool transmitted = false;  // the ray goes on below the surface
    bool dielectric = false;  // the smooth boundary's lobe, a single direction
    Vector3 direction;
    Color3 weight;
};

// Picks a lobe with `choice` in [0, 1) and a direction of it with the point
// `cell` of the unit square. rec's normal faces the incoming ray.
Scatter scatterAt(const Intersection& rec, const SurfaceLobes& lobes, const SamplePoint2& cell, double choice);

// The opaque lobes (diffuse and Phong) at rec towards the unit vector
// `direction` above the surface, for a light sampled there: the reflected
// light per unit of arriving radiance and solid angle (the cosine with the
// normal not applied), and the chance per solid angle with which scatterAt
// draws that direction. One power with a Phong lobe.
struct LobeValue {
    Color3 reflected;
    double density = 0.0;
};
LobeValue opaqueLobesToward(const Intersection& rec, const SurfaceLobes& lobes, const Vector3& direction);

// The light the Phong lobe returns along the ray, per unit of the classic
// specular term (the light's colour times the specular colour times the
// cosine power) of a light whose direction makes cosine `cosLight` with the
// normal: the normalisation (n + 2) / 2 and the cosine of the light.
double glossyPerSpecularTerm(const SurfaceLobes& lobes, double cosLight);
