#include "viewer/menus.h"

#include <GL/freeglut.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iostream>
#include <string>

#include "image/image.h"
#include "lexer/report.h"
#include "model/lens.h"
#include "model/settings.h"
#include "preview/image_transfers.h"
#include "render/path_integrator.h"
#include "render/raytrace.h"
#include "scene/scene_summary.h"
#include "scene/ray_file.h"
#include "viewer/console.h"
#include "viewer/globals.h"
#include "viewer/live_view.h"
#include "viewer/viewer.h"

namespace {

enum MenuValue {
    kQuit = 0,
    kHelp = 1,
    kOpen = 2,
    kReload = 3,
    kSaveImage = 4,
    kSaveRayFile = 5,
    kRaytrace = 6,
    kJittering = 7,
    kShadowRays = 8,
    kRecursiveDepth = 9,
    kContributionLimit = 10,
    kImageSize = 11,
    kToggleLighting = 12,
    kToggleTransforms = 13,
    kToggleTextures = 14,
    kToggleBumpMaps = 15,
    kToggleTransparency = 16,
    kToggleBackfaceCulling = 17,
    kPrintOptions = 18,
    kAdaptiveThreshold = 19,
    kToggleLiveView = 20,
    kLens = 21,
    kTogglePathTracing = 22,
};

struct MenuEntry {
    const char* label;
    int value;
};

constexpr MenuEntry kFileEntries[] = {
    {"Open...", kOpen},
    {"Reload", kReload},
    {"Save Image...", kSaveImage},
    {"Save RayFile...", kSaveRayFile},
};
constexpr MenuEntry kRenderEntries[] = {
    {"Raytrace", kRaytrace},
    {"Image Size...", kImageSize},
    {"Jittering...", kJittering},
    {"Shadows Rays...", kShadowRays},
    {"Recursive Depth...", kRecursiveDepth},
    {"Contribution Limit...", kContributionLimit},
    {"Adaptive Threshold...", kAdaptiveThreshold},
    {"Toggle Live View", kToggleLiveView},
    {"Lens...", kLens},
    {"Toggle Path Tracing", kTogglePathTracing},
};
constexpr MenuEntry kOptionEntries[] = {
    {"Toggle Lighting", kToggleLighting},
    {"Toggle Transforms", kToggleTransforms},
    {"Toggle Textures", kToggleTextures},
    {"Toggle Bump Maps", kToggleBumpMaps},
    {"Toggle Transparency", kToggleTransparency},
    {"Toggle Backface Culling", kToggleBackfaceCulling},
};
constexpr MenuEntry kMainEntries[] = {
    {"Print Options", kPrintOptions},
    {"Help", kHelp},
    {"Quit", kQuit},
};

// The help text; the second column starts at the 23rd character.
constexpr const char* kHelpLines[] = {
    "qrb kx417 ray tracer",
    "",
    "action                result",
    "------                ------",
    "left mouse            rotate view left-right and up-down",
    "shift-left mouse      rotate view around view direction",
    "middle mouse          translate left-right and up-down",
    "shift-middle mouse    translate along view direction",
    "ctrl-left mouse       turn the view about the surface under the pointer",
    "                      (or the lens's focal point)",
    "right mouse           access pop-up menu",
    "q key                 quit",
    "l key                 live view on or off",
    "f key                 focus the lens on the surface under the pointer",
    "",
    "See the qv manual for a more detailed explanation.",
};

// Returns the identifier that glutAddSubMenu needs. glutCreateMenu makes the new menu current and
// glutAddMenuEntry adds to the current one, so the entries must be added before another menu is
// created.
template <std::size_t N>
int makeMenu(const MenuEntry (&entries)[N]) {
    const int menu = glutCreateMenu(menuSelect);
    for (const MenuEntry& entry : entries) glutAddMenuEntry(entry.label, entry.value);
    return menu;
}

std::int64_t nowInSeconds() { return static_cast<std::int64_t>(std::time(nullptr)); }

void help() {
    for (const char* line : kHelpLines) std::cerr << line << std::endl;
}

// A scene that cannot be opened leaves the current one and its file as
// they were, so Reload still reads that file.
void openAsked(std::istream& answers) {
    std::cerr << "Open file (string) : " << std::flush;
    PathField name{};
    if (!readLineAnswer(answers, name)) {
        report::error(report::kNowhere, "couldn't read filename");
        return;
    }
    unquoteName(name);
    openScene(name.data());
    requestRedisplay();
}

void reload() {
    reloadScene();
    requestRedisplay();
}

void saveImage(std::istream& answers) {
    RenderOptions& options = *renderOptions;
    if (showPreview || !currentImage) {
        report::error(report::kNowhere, "no image to save");
        return;
    }
    options.destination.fill('\0');
    std::cerr << "Save image as (string) : " << std::flush;
    if (!readWordAnswer(answers, options.destination)) {
        report::error(report::kNowhere, "couldn't read filename");
        return;
    }
    // The live view saves its finished picture, waiting for the last pass.
    if (liveViewOn() && !finishLivePicture()) {
        report::error(report::kNowhere, "no image to save");
        options.destination.fill('\0');
        return;
    }
    // The reason, when one is known, goes on a line of its own.
    std::string reason = Image::saveProblem(options.destination.data());
    // Never over a file the scene read (its own file, a texture, ...).
    if (reason.empty() && currentImage->save(options.destination.data(), &reason, &currentScene->inputFiles()) == 0) {
        options.destination.fill('\0');
        return;
    }
    report::error(report::kNowhere, "couldn't save image to ", options.destination.data());
    if (!reason.empty()) std::cerr << "  " << reason << std::endl;
    options.destination.fill('\0');
}

void saveRayFile(std::istream& answers) {
    RenderOptions& options = *renderOptions;
    if (!currentScene) {
        report::error(report::kNowhere, "no scene to save");
        return;
    }
    options.destination.fill('\0');
    std::cerr << "Save rayfile as (string) : " << std::flush;
    if (!readWordAnswer(answers, options.destination)) {
        report::error(report::kNowhere, "couldn't read filename");
        return;
    }
    std::ofstream out(options.destination.data());
    if (out.good()) {
        out << *currentScene;
        out.close();
    } else {
        report::error(report::kNowhere, "couldn't open ", options.destination.data());
    }
    options.destination.fill('\0');
}

void raytrace() {
    if (!currentScene || !currentImage) {
        report::error(report::kNowhere, "no scene to raytrace");
        return;
    }
    std::cerr << "raytracing..." << std::endl;
    printSettings(std::cerr) << std::endl;
    printSceneSummary(*currentScene, std::cerr);
    const std::int64_t start = nowInSeconds();

    // The live view traces the same picture: its last pass is awaited
    // instead of tracing it again.
    if (liveViewOn()) {
        if (!finishLivePicture()) report::error(report::kNowhere, "no image traced");
        std::cerr << "elapsed time " << (nowInSeconds() - start) << "s" << std::endl;
        requestRedisplay();
        return;
    }

    // The window holds the current preview; the ray tracer then overwrites
    // the image read from it row by row.
    display();
    showPreview = false;
    currentImage->clear();
    readPixels(*currentImage);
    raytrace(*currentScene, *currentImage);

    std::cerr << "elapsed time " << (nowInSeconds() - start) << "s" << std::endl;
    requestRedisplay();
}

void promptInteger(std::istream& answers, const char* oldLabel, const char* prompt, const char* error,
                   int& field, bool nonNegative) {
    std::cerr << oldLabel << field << std::endl;
    std::cerr << prompt << std::flush;
    int value = 0;
    if (readNumberAnswer(answers, value) && (!nonNegative || value >= 0))
        field = value;
    else
        report::error(report::kNowhere, error);
}

void contributionLimit(std::istream& answers) {
    RenderOptions& options = *renderOptions;
    std::cerr << "Old contribution limit : " << options.contributionLimit << std::endl;
    std::cerr << "New contribution limit (double) : " << std::flush;
    double value = 0.0;
    if (readNumberAnswer(answers, value) && value >= 0)
        options.contributionLimit = value;
    else
        report::error(report::kNowhere, "contribution limit must be a non-negative double");
}

// The threshold of adaptive sampling (-a); 0 turns it off.
void adaptiveThreshold(std::istream& answers) {
    RenderOptions& options = *renderOptions;
    std::cerr << "Old adaptive threshold : " << options.threshold << std::endl;
    std::cerr << "New adaptive threshold (double, 0 for none) : " << std::flush;
    double value = 0.0;
    if (readNumberAnswer(answers, value) && value >= 0 && std::isfinite(value))
        options.threshold = value + 0.0;  // -0 becomes 0
    else
        report::error(report::kNowhere, "adaptive threshold must be a non-negative double");
}

// The camera's lens, as "#lens" gives it; aperture 0 is a pinhole.
void lens(std::istream& answers) {
    const Lens& old = currentScene->lens();
    if (old.isSet())
        std::cerr << "Old lens : " << old.aperture() << " " << old.focalDistance() << std::endl;
    else
        std::cerr << "Old lens : none" << std::endl;
    std::cerr << "New lens (aperture focal distance, aperture 0 for a pinhole) : " << std::flush;
    double aperture = 0.0;
    double focalDistance = 0.0;
    if (readNumberAnswer(answers, aperture, focalDistance) && Lens::acceptable(aperture, focalDistance))
        currentScene->setLens(Lens(aperture + 0.0, focalDistance));  // -0 becomes 0
    else
        report::error(report::kNowhere,
                      "the aperture must be a number of at least 0 and the focal distance one greater than 0");
}

void imageSize(std::istream& answers) {
    const RenderOptions& options = *renderOptions;
    std::cerr << "Old size : " << options.width << " " << options.height << std::endl;
    std::cerr << "New size (int int) : " << std::flush;
    int width = 0;
    int height = 0;
    if (readNumberAnswer(answers, width, height) && width > 0 && height > 0)
        setImageSize(width, height);
    else
        report::error(report::kNowhere, "width and height must be positive integers");
}

// Entries that change the scene or a setting the tracing reads while it
// runs; the live view's passes stop before them.
bool changesWhatIsTraced(int value) {
    switch (value) {
        case kRaytrace:
            return !liveViewOn();
        case kOpen:
        case kReload:
        case kLens:
        case kToggleLighting:
        case kToggleTransforms:
        case kToggleTextures:
        case kToggleBumpMaps:
        case kToggleTransparency:
        case kToggleBackfaceCulling:
            return true;
        default:
            return false;
    }
}

// Quit asks first, as a wrong entry can be chosen without the user meaning
// to: the window library, on a release of the button over an entry of a
// submenu, may take the main menu's entry found at the same place measured
// from the window's corner instead of the screen's. Only an answer that
// starts with y or Y quits (an empty line does not).
bool quitConfirmed(std::istream& answers) {
    std::cerr << "Quit (y/n) : " << std::flush;
    PathField answer{};
    return readLineAnswer(answers, answer) && (answer[0] == 'y' || answer[0] == 'Y');
}

void toggle(bool& field, const char* label) {
    field = !field;
    std::cerr << label << (field ? "on" : "off") << std::endl;
    requestRedisplay();
}

// Path tracing on or off. Without -r the depth follows the mode, as on the
// command line (the longest path with it, the ray tracer's default without),
// unless it was changed in the window since.
void togglePathTracing(RenderOptions& options) {
    if (!options.recursiveDepthGiven) {
        const int leaving = options.pathTracing ? kPathTracingDepth : 0;
        if (options.recursiveDepth == leaving) options.recursiveDepth = options.pathTracing ? 0 : kPathTracingDepth;
    }
    toggle(options.pathTracing, "Path tracing ");
}

}  // namespace

void buildMenus() {
    // The submenus come first because glutAddSubMenu takes their identifiers. The main menu is
    // created last and so stays current, which the calls that fill and attach it rely on.
    const int fileMenu = makeMenu(kFileEntries);
    const int renderMenu = makeMenu(kRenderEntries);
    const int optionsMenu = makeMenu(kOptionEntries);

    glutCreateMenu(menuSelect);
    glutAddSubMenu("File", fileMenu);
    glutAddSubMenu("Render", renderMenu);
    glutAddSubMenu("Options", optionsMenu);
    for (const MenuEntry& entry : kMainEntries) glutAddMenuEntry(entry.label, entry.value);
    glutAttachMenu(GLUT_RIGHT_BUTTON);
}

void menuSelect(int value) { runMenuEntry(value, std::cin); }

void runMenuEntry(int value, std::istream& answers) {
    RenderOptions& options = *renderOptions;
    if (changesWhatIsTraced(value)) pauseLiveView();
    switch (value) {
        case kQuit:
            if (quitConfirmed(answers)) quitViewer();
            std::cerr << "Not quitting" << std::endl;
            break;
        case kHelp:
            help();
            break;
        case kOpen:
            openAsked(answers);
            break;
        case kReload:
            reload();
            break;
        case kSaveImage:
            saveImage(answers);
            break;
        case kSaveRayFile:
            saveRayFile(answers);
            break;
        case kRaytrace:
            raytrace();
            break;
        case kJittering:
            promptInteger(answers, "Old jitter rays : ", "New jitter rays (int) : ", "jitter must be an integer",
                          options.jitterRays, false);
            break;
        case kShadowRays:
            promptInteger(answers, "Old shadow rays : ", "New shadow rays (int) : ", "shadow rays must be an integer",
                          options.shadowRays, false);
            break;
        case kRecursiveDepth:
            promptInteger(answers, "Old recursive depth : ", "New recursive depth (int) : ",
                          "recursive depth must be a non-negative integer", options.recursiveDepth, true);
            break;
        case kContributionLimit:
            contributionLimit(answers);
            break;
        case kImageSize:
            imageSize(answers);
            break;
        case kLens:
            lens(answers);
            break;
        case kAdaptiveThreshold:
            adaptiveThreshold(answers);
            break;
        case kToggleLighting:
            toggle(options.lights, "Lights ");
            break;
        case kToggleTransforms:
            toggle(options.transforms, "Transforms ");
            break;
        case kToggleTextures:
            toggle(options.textures, "Textures ");
            break;
        case kToggleBumpMaps:
            toggle(options.bumpMaps, "Bump maps ");
            break;
        case kToggleTransparency:
            toggle(options.transparency, "Transparency ");
            break;
        case kToggleBackfaceCulling:
            toggle(options.backfaceCulling, "Backface Culling ");
            break;
        case kPrintOptions:
            printSettings(std::cerr) << std::endl;
            if (currentScene) printSceneSummary(*currentScene, std::cerr);
            break;
        case kToggleLiveView:
            toggleLiveView();
            break;
        case kTogglePathTracing:
            togglePathTracing(options);
            break;
        default:
            return;  // no such entry: nothing was done
    }
    // A change of the camera, the size or a setting starts a new picture.
    liveSettingsChanged();
    std::cerr << "done!" << std::endl;
}
