// The interactive mode: one GLUT window that shows either the OpenGL preview
// of the current scene or the last ray-traced image, with the mouse turning
// and moving the camera and the keyboard quitting.
#pragma once

#include <string>

#include <iosfwd>

// What the viewer takes from the program's command line, handed in by the
// program's entry: reading the flags into the settings record (after the
// window library has taken its own arguments) and writing the settings
// summary.
struct CommandLine {
    void (*parse)(int argc, char** argv) = nullptr;
    std::ostream& (*printSummary)(std::ostream& out) = nullptr;
};

// Sets up the window system and the OpenGL state, parses the options, loads
// the source scene, calls installMenus to attach the window's menu and
// enters the event loop. Returns only when the event loop does (it normally
// ends the process itself). The viewer owns the window's state; the menus
// act on it through this header and are handed in, so the two do not
// depend on each other.
int runInteractive(int argc, char** argv, const CommandLine& commandLine, void (*installMenus)());

// The command line runInteractive was handed (or one set for a viewer run
// without a window).
void setCommandLine(const CommandLine& commandLine);
// Writes the settings summary through the command line's printSummary
// (nothing when there is none).
std::ostream& printSettings(std::ostream& out);

// Draws the preview or the current image and swaps the buffers.
void display();
// The window always returns to the image size; GLUT's size is ignored.
void reshape(int width, int height);
// Sizes of 64 or less become 64. A new size replaces the image by a black
// one and brings back the preview; the window and viewport follow.
void setImageSize(int width, int height);
// Closes the window and ends the process with status 0 (q key, Quit entry).
[[noreturn]] void quitViewer();
void keyboard(unsigned char key, int x, int y);
// Focuses the lens on the surface under window point (x, y) (the f key):
// the focal distance becomes that surface's depth along the viewing
// direction; the aperture stays (0, a pinhole, when no lens was set).
void focusAt(int x, int y);
void mouse(int button, int state, int x, int y);
void motion(int x, int y);
void rotateView(int dx, int dy);
void translateView(int dx, int dy);
// Reads the scene named by the source option into the current scene, or
// reports that the file cannot be opened and empties the source option (at
// start-up).
void loadScene();
// Opens the scene file at path (a regular file only: a pipe is refused at
// once, never waited on), then clears the current scene and image, brings
// back the preview, makes path the source option and reads the scene. When
// the file cannot be opened it says so, "ERROR: couldn't open <path>" with
// the reason on the next line unless the file is missing or may not be
// opened, and changes nothing: the scene and the source option stay those of
// before. Returns whether the file opened.
bool openScene(const std::string& path);
// Reads the scene file again (as openScene). The camera the window shows
// stays when the file's camera is the one it gave last time.
void reloadScene();
