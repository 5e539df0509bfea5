// The OpenGL preview of a whole scene, with the window's context current:
// the camera's projection and view, up to eight lights when the lights
// toggle is on, back faces culled when that toggle is on, then the tree; in
// two passes when transparency is on (the opaque surfaces, then the
// transparent ones blended over them without depth writes). preview holds
// the scene's textures and display lists.
#pragma once

class RayFile;
class ScenePreview;

void drawScene(const RayFile& scene, ScenePreview& preview);
