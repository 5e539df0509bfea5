// The window's live traced view: instead of the OpenGL preview the window
// shows the traced picture of the current camera, pass by pass (see
// render/live_trace.h), and every change of the camera, the image size or
// a setting the picture depends on starts it again. The passes are traced
// off GLUT's thread; a timer on GLUT's thread takes each finished pass into
// the current image and redraws. All of these run on GLUT's thread.
#pragma once

// Whether the window shows the live view.
bool liveViewOn();

// Turns the live view on (tracing the current camera at once) or off (back
// to the preview).
void setLiveView(bool on);
// Turns the live view on when it is off and off when it is on, and says
// which it now is on the console.
void toggleLiveView();

// The camera moved: a new picture, when the live view is on.
void liveCameraMoved();

// Stops the running passes and waits for the render threads, before the
// scene or a setting that tracing reads changes; liveSettingsChanged starts
// again.
void pauseLiveView();

// After a change of the settings or the image size, or after a pause: a new
// picture when the live view is on and something it depends on changed.
void liveSettingsChanged();

// A drag began or ended; at its end the console gets the passes shown
// during the drag.
void liveDragBegan();
void liveDragEnded();

// Waits until the current camera's last pass is done, writing the progress
// dots of its rows as they finish, and takes it into the current image.
// False when there is no finished picture to take.
bool finishLivePicture();

// Stops tracing for good (before the process ends).
void endLiveView();
