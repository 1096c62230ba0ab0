#ifndef QUORVDESK_WINDOW_H
#define QUORVDESK_WINDOW_H
/*
 * The desktop in a window of the host (SDL2): the pixel screen shown 1:1 or
 * by a whole factor, the mouse and keys as the platform takes them, and a
 * strip below the screen for the front end's own lines (messages, the
 * prompt, the keys).
 */
#include <string>

namespace qd {

class App;

/* Whether the environment names a display (X11 or Wayland). */
bool DisplayNamed();
/* Makes ready to show windows on the display; false with *why when it
 * cannot (no display, no driver for it). Built without SDL2, always false. */
bool OpenDisplay(std::string* why);
/* Shows the desktop until the person quits or the clients end; the
 * process's exit status. */
int RunWindow(App& app, int scale);

} // namespace qd

#endif
