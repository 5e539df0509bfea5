/*
 * Writes one error line and returns -1, whatever the arguments.
 */
#include "app/viewer.h"

#include <iostream>

int runInteractive(int, char**) {
    std::cerr << "ERROR: the interactive viewer is not built yet" << std::endl;
    return -1;
}
