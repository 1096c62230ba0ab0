#ifndef QUORVDESK_WINDOW_H
#define QUORVDESK_WINDOW_H
/*
 * The desktop in a window of the host (SDL2): the pixel screen shown 1:1 or
 * by a whole factor, the mouse and keys as the platform takes them, and a
 * strip below the screen for the front end's own lines (messages, the
 * prompt, the keys).
 */
#include "display.h"

#include <memory>
#include <string>

namespace qd {

class App;

/* Whether the environment names a display (X11 or Wayland). */
bool DisplayNamed();
/* Makes ready to show windows on the display; false with *why when it
 * cannot (no display, no driver for it). Built without SDL2, always false. */
bool OpenDisplay(std::string* why);
/* The window, open on the display OpenDisplay made ready, each of the
 * screen's pixels scale by scale; null with *why when it cannot open. */
std::unique_ptr<Display> OpenWindow(App& app, int scale, std::string* why);
/* Ends what OpenDisplay began (the connections to the desktop's buses among
 * it), once the window has gone. */
void CloseDisplay();

} // namespace qd

#endif
