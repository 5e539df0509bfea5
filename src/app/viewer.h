// The interactive mode: a GLUT window with the OpenGL preview of the scene.
#pragma once

// Sets up the window system, parses the options and enters the event loop;
// returns only when the viewer cannot start.
int runInteractive(int argc, char** argv);
