// The current scene and the current image of the process. The batch run
// creates both once; the interactive viewer replaces them as it goes. Both
// stay alive until the process ends.
#pragma once

class Image;
class RayFile;

extern RayFile* currentScene;
extern Image* currentImage;
