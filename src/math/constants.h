// Numbers the geometry, the lights and the sampling share.
#pragma once

// The double nearest pi.
inline constexpr double kPi = 3.141592653589793;

// The largest magnitude a coordinate, a length or a scale factor of a scene
// may have where the ray arithmetic squares it (lengths, dot products): the
// square of 1e150, summed a few times, stays far below the largest double
// (about 1.8e308), while from about 1.3e154 on the square itself is infinite
// and no ray that uses the number can be normalised.
inline constexpr double kLargestMagnitude = 1e150;

// Whether v may be used as such a number (NaN may not).
inline bool withinLargestMagnitude(double v) { return v <= kLargestMagnitude && v >= -kLargestMagnitude; }
