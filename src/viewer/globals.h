// What the parts of the window share: whether the window exists, the
// viewer's current scene and current image with the preview's OpenGL state
// for the scene, what the window shows and the request to draw it again. The
// viewer creates the scene, the image and the preview state at start-up and
// replaces the scene and the image as it goes; the menus and the live view
// act on them. They stay alive until the process ends. All of it is used on
// GLUT's thread only.
#pragma once

class Image;
class RayFile;
class ScenePreview;

// Whether the window, and with it an OpenGL context, exists.
bool previewWindowExists();
void setPreviewWindowExists(bool exists);

extern RayFile* currentScene;
extern Image* currentImage;
// The textures and display lists of the current scene's preview; it is the
// preview listener while the window exists.
extern ScenePreview* scenePreview;

// True while the window shows the preview, false while it shows the
// ray-traced image. Set by navigation, loading and a change of image size;
// cleared when a ray trace starts.
extern bool showPreview;

// Asks for a redisplay when there is a window to redraw.
void requestRedisplay();
