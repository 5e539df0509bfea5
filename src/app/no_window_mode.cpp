#include "app/window_mode.h"

#include <iostream>

int runWindowMode(int, char**) {
    std::cerr << "ERROR: this qv was built without the interactive viewer; for batch mode give -I as the first argument"
              << std::endl;
    return -1;
}
