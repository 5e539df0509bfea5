// Numbers the geometry, the lights and the sampling share.
#pragma once

// The double nearest pi.
inline constexpr double kPi = 3.141592653589793;
