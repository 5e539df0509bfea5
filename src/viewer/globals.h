// The viewer's current scene and current image. The viewer creates both at
// start-up and replaces them as it goes; the menus act on them. Both stay
// alive until the process ends.
#pragma once

class Image;
class RayFile;

extern RayFile* currentScene;
extern Image* currentImage;
