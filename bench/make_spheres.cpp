// Writes the benchmark's scene of N random spheres to standard output, as a
// ray file or, with --pov, as the same scene in POV-Ray's language:
//   make_spheres N > spheres.ray
//   make_spheres --pov N > spheres.pov
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "sphere_scene.h"

int main(int argc, char** argv) {
    const bool pov = argc > 2 && std::strcmp(argv[1], "--pov") == 0;
    const char* countText = argc > 1 ? argv[pov ? 2 : 1] : "0";
    const int count = std::atoi(countText);
    if (count < 1) {
        std::cerr << "usage: make_spheres [--pov] N" << std::endl;
        return 1;
    }
    if (pov)
        writeSpherePovScene(std::cout, count);
    else
        writeSphereScene(std::cout, count);
    return 0;
}
