#include "viewer/viewer.h"

#include <GL/freeglut.h>

#include <cstdlib>
#include <ctime>
#include <iostream>
#include <memory>
#include <sstream>

#include "image/image.h"
#include "lexer/report.h"
#include "lexer/source_file.h"
#include "model/camera.h"
#include "model/lens.h"
#include "model/preview_listener.h"
#include "model/settings.h"
#include "preview/draw_scene.h"
#include "preview/image_transfers.h"
#include "preview/scene_preview.h"
#include "preview/window_frame.h"
#include "render/raytrace.h"
#include "scene/surface_under.h"
#include "scene/ray_file.h"
#include "viewer/display_check.h"
#include "viewer/globals.h"
#include "viewer/live_view.h"

namespace {

constexpr const char* kWindowTitle = "qrb kx417 ray tracer";
// Smallest image (and window) side, in pixels.
constexpr int kMinimumSide = 64;
// Camera movement per pixel of mouse movement.
constexpr double kRadiansPerPixel = 0.01;
constexpr double kUnitsPerPixel = 0.05;

CommandLine commandLine;

// The camera the scene file gave when it was last read.
Camera fileCamera;

// Whether two cameras as read stand for the same "#camera" numbers.
bool sameNumbers(const Camera& a, const Camera& b) {
    std::ostringstream first;
    std::ostringstream second;
    // Any picture size: a camera given by its horizontal field of view is
    // told apart by that angle as well.
    a.writeValues(first, 1, 1);
    b.writeValues(second, 1, 1);
    return first.str() == second.str() && a.horizontalAngle() == b.horizontalAngle();
}

// The mouse: a two-state machine on the last accepted button event.
bool shiftHeld = false;
// A left drag with Ctrl held turns the camera about a point of the scene:
// the surface under the pointer where the drag began, else the lens's
// focal point; with neither it turns about the eye.
bool orbiting = false;
Point3 orbitCentre;
int lastButtonState = GLUT_UP;
int lastButton = -1;
int lastX = -1;
int lastY = -1;

// Replaces the current image by a black one of the given size. Returns false,
// leaving the old image in place, when no image of that size can be made.
bool replaceImage(int width, int height) {
    auto image = std::make_unique<Image>(width, height);
    // Save Image may write EXR, from the film (12 bytes a pixel).
    if (!image->isValid() || !image->keepLinear()) {
        report::error(report::kNowhere, "cannot create an image of ", width, " x ", height, " pixels");
        return false;
    }
    delete currentImage;
    currentImage = image.release();
    return true;
}

// The point a Ctrl-drag starting at window point (x, y) turns about.
bool orbitCentreAt(int x, int y, Point3& centre) {
    const RenderOptions& options = *renderOptions;
    const Camera& camera = currentScene->camera();
    SurfaceUnder found;
    if (surfaceUnder(*currentScene, camera, options.width, options.height, x + 0.5, y + 0.5, found)) {
        centre = found.point;
        return true;
    }
    const Lens& lens = currentScene->lens();
    if (!lens.isSet()) return false;
    centre = camera.position() + camera.direction() * lens.focalDistance();
    return true;
}

}  // namespace

void setCommandLine(const CommandLine& given) { commandLine = given; }

std::ostream& printSettings(std::ostream& out) {
    return commandLine.printSummary ? commandLine.printSummary(out) : out;
}

void display() {
    beginFrame();
    if (showPreview) {
        if (currentScene) drawScene(*currentScene, *scenePreview);
    } else {
        setUpImageFrame(renderOptions->width, renderOptions->height);
        if (currentImage) drawPixels(*currentImage);
    }
    glutSwapBuffers();
}

void reshape(int, int) { setImageSize(renderOptions->width, renderOptions->height); }

void setImageSize(int width, int height) {
    RenderOptions& options = *renderOptions;
    if (width <= kMinimumSide) width = kMinimumSide;
    if (height <= kMinimumSide) height = kMinimumSide;

    if (width != options.width || height != options.height) {
        if (replaceImage(width, height)) {
            showPreview = !liveViewOn();
            options.width = width;
            options.height = height;
        }
    }

    if (previewWindowExists()) {
        glutReshapeWindow(options.width, options.height);
        setViewport(options.width, options.height);
    }
    liveSettingsChanged();
}

void quitViewer() {
    // The live view's passes stop between rows; then closing the window
    // system releases the window's OpenGL buffers and the display
    // connection before the process ends.
    endLiveView();
    if (previewWindowExists()) {
        setPreviewListener(nullptr);
        setPreviewWindowExists(false);
        glutExit();
    }
    std::exit(0);
}

void keyboard(unsigned char key, int x, int y) {
    if (key == 'q' || key == 'Q') quitViewer();
    if (key == 'l' || key == 'L') toggleLiveView();
    if (key == 'f' || key == 'F') focusAt(x, y);
}

void focusAt(int x, int y) {
    if (!currentScene) return;
    const RenderOptions& options = *renderOptions;
    SurfaceUnder found;
    if (!surfaceUnder(*currentScene, currentScene->camera(), options.width, options.height, x + 0.5, y + 0.5, found)) {
        std::cerr << "Nothing under the pointer to focus on" << std::endl;
        return;
    }
    const Lens& lens = currentScene->lens();
    const double aperture = lens.isSet() ? lens.aperture() : 0.0;
    if (!Lens::acceptable(aperture, found.depth)) {
        report::error(report::kNowhere, "cannot focus at distance ", found.depth);
        return;
    }
    // Tracing reads the lens: the live view's passes stop first.
    pauseLiveView();
    currentScene->setLens(Lens(aperture, found.depth));
    std::cerr << "Focal distance " << found.depth << std::endl;
    liveSettingsChanged();
    requestRedisplay();
}

void mouse(int button, int state, int x, int y) {
    // A press counts only after a release, a release only after a press.
    if (state == GLUT_DOWN && lastButtonState != GLUT_UP) return;
    if (state == GLUT_UP && lastButtonState != GLUT_DOWN) return;

    if (state == GLUT_DOWN) {
        const int modifiers = glutGetModifiers();
        shiftHeld = modifiers == GLUT_ACTIVE_SHIFT;
        orbiting = button == GLUT_LEFT_BUTTON && modifiers == GLUT_ACTIVE_CTRL && currentScene &&
                   orbitCentreAt(x, y, orbitCentre);
        if (button == GLUT_LEFT_BUTTON && currentScene) currentScene->camera().beginNavigation();
        if (button == GLUT_LEFT_BUTTON || button == GLUT_MIDDLE_BUTTON) liveDragBegan();
    } else if (button == GLUT_LEFT_BUTTON) {
        rotateView(x - lastX, y - lastY);
        if (currentScene) currentScene->camera().endNavigation();
        liveCameraMoved();
        liveDragEnded();
        requestRedisplay();
    } else if (button == GLUT_MIDDLE_BUTTON) {
        translateView(x - lastX, y - lastY);
        liveCameraMoved();
        liveDragEnded();
        requestRedisplay();
    }

    lastButtonState = state;
    lastButton = button;
    lastX = x;
    lastY = y;
}

void motion(int x, int y) {
    // The live view goes on showing traced passes while the camera moves.
    if (lastButton == GLUT_LEFT_BUTTON) {
        if (!liveViewOn()) showPreview = true;
        rotateView(x - lastX, y - lastY);
        liveCameraMoved();
        requestRedisplay();
    } else if (lastButton == GLUT_MIDDLE_BUTTON) {
        if (!liveViewOn()) showPreview = true;
        translateView(x - lastX, y - lastY);
        liveCameraMoved();
        requestRedisplay();
    }
    lastX = x;
    lastY = y;
}

void rotateView(int dx, int dy) {
    if (!currentScene) return;
    Camera& camera = currentScene->camera();
    if (shiftHeld)
        camera.roll(kRadiansPerPixel * dx);
    else if (orbiting)
        // The scene turns with the pointer, the eye going the other way round.
        camera.orbit(orbitCentre, kRadiansPerPixel * dx, kRadiansPerPixel * dy);
    else
        camera.rotate(-kRadiansPerPixel * dx, -kRadiansPerPixel * dy);
}

void translateView(int dx, int dy) {
    if (!currentScene) return;
    Camera& camera = currentScene->camera();
    if (shiftHeld)
        camera.translate(0, 0, kUnitsPerPixel * dy);
    else
        camera.translate(kUnitsPerPixel * dx, kUnitsPerPixel * dy, 0);
}

bool openScene(const std::string& path) {
    RenderOptions& options = *renderOptions;
    SourceFile in;
    std::string reason;
    if (!openSceneFile(in, path.c_str(), reason)) {
        const std::string shown = in.failure() != SourceFile::Failure::Open ? "\n     : " + reason : std::string();
        report::error(report::kNowhere, "couldn't open ", path, shown);
        return false;
    }
    currentScene->clear();
    if (currentImage) currentImage->clear();
    showPreview = true;
    // The path fits: it was read into a field of the same size.
    options.source.fill('\0');
    path.copy(options.source.data(), options.source.size() - 1);
    currentScene->setFileName(options.source.data());
    in.stream() >> *currentScene;
    fileCamera = currentScene->camera();
    return true;
}

void reloadScene() {
    const Camera windowCamera = currentScene->camera();
    const Camera before = fileCamera;
    if (!openScene(renderOptions->source.data())) return;
    if (sameNumbers(before, fileCamera)) currentScene->camera() = windowCamera;
}

void loadScene() {
    RenderOptions& options = *renderOptions;
    if (!openScene(options.source.data())) options.source.fill('\0');
}

int runInteractive(int argc, char** argv, const CommandLine& given, void (*installMenus)()) {
    setCommandLine(given);
    {
        // The check's connection stays open until the window library has
        // its own and the window is up.
        const DisplayConnection check(argc, argv);
        if (!check.ok()) return -1;
        reportWindowSystemFailures();
        glutInit(&argc, argv);
        glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_DEPTH);
        glutInitWindowPosition(100, 100);
        glutInitWindowSize(100, 100);
        glutCreateWindow(kWindowTitle);
        setPreviewWindowExists(true);
        // The scene's OpenGL state is the preview's; it lives, like the
        // scene, until the process ends.
        scenePreview = new ScenePreview();
        setPreviewListener(scenePreview);
    }

    glutDisplayFunc(display);
    glutReshapeFunc(reshape);
    // A ray trace started from the menu redraws the window after every row.
    setDisplayRoutine(display);

    setUpWindowState();

    std::srand(static_cast<unsigned>(std::time(nullptr)));

    initRenderOptions();
    if (commandLine.parse) commandLine.parse(argc, argv);

    // The scene and the image live until the process ends; the process ends
    // from inside the event loop (q key, Quit entry), so they are never freed.
    currentScene = new RayFile();
    if (renderOptions->source[0] != '\0') loadScene();

    currentImage = new Image(renderOptions->width, renderOptions->height);
    if (!currentImage->isValid() || !currentImage->keepLinear()) {
        report::error(report::kNowhere, "cannot create an image of ", renderOptions->width, " x ",
                      renderOptions->height, " pixels");
        return -1;
    }

    installMenus();
    if (renderOptions->liveView) setLiveView(true);

    glutKeyboardFunc(keyboard);
    glutMouseFunc(mouse);
    glutMotionFunc(motion);

    glutMainLoop();
    return -1;
}
