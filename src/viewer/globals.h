// What the parts of the window share: the viewer's current scene and current
// image, what the window shows and the request to draw it again. The viewer
// creates the scene and the image at start-up and replaces them as it goes;
// the menus and the live view act on them. Both stay alive until the process
// ends. All of it is used on GLUT's thread only.
#pragma once

class Image;
class RayFile;

extern RayFile* currentScene;
extern Image* currentImage;

// True while the window shows the preview, false while it shows the
// ray-traced image. Set by navigation, loading and a change of image size;
// cleared when a ray trace starts.
extern bool showPreview;

// Asks for a redisplay when there is a window to redraw.
void requestRedisplay();
