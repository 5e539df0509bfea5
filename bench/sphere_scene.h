// Scenes of N random spheres for the render benchmark: a fixed seed, one
// point light, half of the spheres mirrors, all inside a box in front of
// the camera with a size that keeps the coverage similar for every N.
#pragma once

#include <unistd.h>

#include <cmath>
#include <fstream>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

// One sphere of the benchmark scene.
struct BenchSphere {
    double x, y, z, r;
    bool mirror;
    int colour;  // 0 to 3
};

inline const char* benchColour(int c) {
    static const char* colours[4] = {"0.8 0.2 0.2", "0.2 0.7 0.3", "0.2 0.3 0.8", "0.8 0.7 0.2"};
    return colours[c];
}

// The spheres of the scene of count spheres, in file order.
inline std::vector<BenchSphere> makeBenchSpheres(int count, unsigned seed = 20240611u) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const double side = 8.0;
    // Spheres take about a fifth of the box's volume whatever their number.
    const double radius = std::cbrt(0.2 * side * side * side / (count * 4.18879));
    std::vector<BenchSphere> spheres;
    spheres.reserve(count);
    for (int i = 0; i < count; ++i) {
        BenchSphere s;
        s.x = (unit(random) - 0.5) * side;
        s.y = (unit(random) - 0.5) * side;
        s.z = (unit(random) - 0.5) * side;
        s.r = radius * (0.6 + 0.8 * unit(random));
        s.mirror = i % 2 == 0;
        s.colour = (i / 2) % 4;
        spheres.push_back(s);
    }
    return spheres;
}

// Writes the scene in the ray-file language.
inline void writeSphereScene(std::ostream& out, int count, unsigned seed = 20240611u) {
    out << "#version QRBKX417FALL2002\n"
           "#background 0.1 0.1 0.15\n"
           "#ambient 0.2 0.2 0.2\n"
           "#camera 0 0 14  0 0 -1  0 1 0  25\n"
           "#light_point -- 1 1 1  5 8 12  1 0 0\n";
    for (int c = 0; c < 4; ++c) {
        out << "#material -n matte" << c << " -- 0.2 0.2 0.2  " << benchColour(c) << "  0 0 0  0 0 0  0 0 1\n";
        out << "#material -n mirror" << c << " -- 0.1 0.1 0.1  " << benchColour(c)
            << "  0.6 0.6 0.6  0 0 0  0.8 0 1\n";
    }
    out.precision(9);
    for (const BenchSphere& s : makeBenchSpheres(count, seed)) {
        out << "#sphere -m " << (s.mirror ? "mirror" : "matte") << s.colour << " -- " << s.x << ' ' << s.y << ' '
            << s.z << ' ' << s.r << '\n';
    }
    out << "#rayfile_end\n";
}

inline std::string makeSphereScene(int count, unsigned seed = 20240611u) {
    std::ostringstream out;
    writeSphereScene(out, count, seed);
    return out.str();
}

// Writes the scene of count spheres to a file in /tmp named after the prefix,
// the process and the count, and returns its path; a count of 0 gives the same
// scene without spheres, the fixed cost of a run.
inline std::string writeSphereSceneFile(const std::string& prefix, int count) {
    const std::string path = "/tmp/" + prefix + "_" + std::to_string(getpid()) + "_" + std::to_string(count) + ".ray";
    std::ofstream out(path);
    if (count > 0) {
        writeSphereScene(out, count);
    } else {
        const std::string text = makeSphereScene(1);
        out << text.substr(0, text.find("#sphere")) << "#rayfile_end\n";
    }
    return path;
}

// Writes the same scene in POV-Ray's language: the same camera (POV-Ray's
// axes are left-handed, so z is mirrored), light, colours and spheres;
// mirrors reflect 0.6 of the light, recursion as deep as qv's -r 4
// (max_trace_level 5 counts the primary ray), no anti-aliasing (a command
// line matter).
inline void writeSpherePovScene(std::ostream& out, int count, unsigned seed = 20240611u) {
    out << "#version 3.7;\n"
           "global_settings { max_trace_level 5 assumed_gamma 1 ambient_light rgb <1, 1, 1> }\n"
           "background { color rgb <0.1, 0.1, 0.15> }\n"
           "camera { perspective location <0, 0, -14> look_at <0, 0, 0> up y right x angle 50 }\n"
           "light_source { <5, 8, -12> color rgb <1, 1, 1> }\n";
    for (int c = 0; c < 4; ++c) {
        std::string rgb = benchColour(c);
        for (char& ch : rgb)
            if (ch == ' ') ch = ',';
        out << "#declare Matte" << c << " = texture { pigment { color rgb <" << rgb
            << "> } finish { ambient 0.2 diffuse 1 } }\n";
        out << "#declare Mirror" << c << " = texture { pigment { color rgb <" << rgb
            << "> } finish { ambient 0.1 diffuse 1 specular 0.6 reflection 0.6 } }\n";
    }
    out.precision(9);
    for (const BenchSphere& s : makeBenchSpheres(count, seed)) {
        out << "sphere { <" << s.x << ", " << s.y << ", " << -s.z << ">, " << s.r << " texture { "
            << (s.mirror ? "Mirror" : "Matte") << s.colour << " } }\n";
    }
}
