// Writes the benchmark's scene of N random spheres to standard output:
//   make_spheres N > spheres.ray
#include <cstdlib>
#include <iostream>

#include "sphere_scene.h"

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::atoi(argv[1]) : 0;
    if (count < 1) {
        std::cerr << "usage: make_spheres N" << std::endl;
        return 1;
    }
    std::cout << makeSphereScene(count);
    return 0;
}
