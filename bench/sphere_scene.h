// Scenes of N random spheres for the render benchmark: a fixed seed, one
// point light, half of the spheres mirrors, all inside a box in front of
// the camera with a size that keeps the coverage similar for every N.
#pragma once

#include <cmath>
#include <random>
#include <sstream>
#include <string>

inline std::string makeSphereScene(int count, unsigned seed = 20240611u) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const double side = 8.0;
    // Spheres take about a fifth of the box's volume whatever their number.
    const double radius = std::cbrt(0.2 * side * side * side / (count * 4.18879));

    std::ostringstream out;
    out << "#version QRBKX417FALL2002\n"
           "#background 0.1 0.1 0.15\n"
           "#ambient 0.2 0.2 0.2\n"
           "#camera 0 0 14  0 0 -1  0 1 0  25\n"
           "#light_point -- 1 1 1  5 8 12  1 0 0\n";
    const char* colours[4] = {"0.8 0.2 0.2", "0.2 0.7 0.3", "0.2 0.3 0.8", "0.8 0.7 0.2"};
    for (int c = 0; c < 4; ++c) {
        out << "#material -n matte" << c << " -- 0.2 0.2 0.2  " << colours[c]
            << "  0 0 0  0 0 0  0 0 1\n";
        out << "#material -n mirror" << c << " -- 0.1 0.1 0.1  " << colours[c]
            << "  0.6 0.6 0.6  0 0 0  0.8 0 1\n";
    }
    out.precision(9);
    for (int i = 0; i < count; ++i) {
        const double x = (unit(random) - 0.5) * side;
        const double y = (unit(random) - 0.5) * side;
        const double z = (unit(random) - 0.5) * side;
        const double r = radius * (0.6 + 0.8 * unit(random));
        out << "#sphere -m " << (i % 2 == 0 ? "mirror" : "matte") << (i / 2) % 4 << " -- " << x << ' ' << y
            << ' ' << z << ' ' << r << '\n';
    }
    out << "#rayfile_end\n";
    return out.str();
}
