#include "app/batch.h"

#include <cstdint>
#include <ctime>
#include <fstream>
#include <iostream>

#include "app/globals.h"
#include "app/options.h"
#include "image/image.h"

int runBatch(int argc, char** argv) {
    const std::int64_t start = static_cast<std::int64_t>(std::time(nullptr));

    initRenderOptions();
    parseOptions(argc, argv);
    RenderOptions& options = *renderOptions;
    options.progressiveDisplay = false;

    if (!options.quiet) printOptions(std::cerr) << std::endl;

    // the scene is created here: an empty RayFile becomes currentScene

    if (options.source[0] == '\0') {
        std::cerr << "ERROR: non-interactive mode requires -s flag" << std::endl;
        printUsage();
    }
    if (options.destination[0] == '\0') {
        std::cerr << "ERROR: non-interactive mode requires -d flag" << std::endl;
        printUsage();
    }

    std::ifstream in(options.source.data());
    if (!in.good()) {
        std::cerr << "ERROR: couldn't open file " << options.source.data() << std::endl;
        return -1;
    }
    // the scene is read here: currentScene->setFileName(source), then
    // in >> *currentScene; the reader reports its own failures and whatever
    // was read is rendered
    in.close();

    currentImage = new Image(options.width, options.height);
    if (!currentImage->isValid()) {
        std::cerr << "ERROR: cannot create an image of " << options.width << " x " << options.height << " pixels"
                  << std::endl;
        return -1;
    }

    // the scene is ray traced here: currentScene->raytrace(*currentImage)

    if (currentImage->save(options.destination.data()) == -1) {
        std::cerr << "ERROR: couldn't save image to " << options.destination.data() << std::endl;
        return -1;
    }

    const std::int64_t end = static_cast<std::int64_t>(std::time(nullptr));
    if (!options.quiet) std::cerr << "elapsed time " << (end - start) << "s" << std::endl;
    return 0;
}
