/* The X display connection's descriptor of an SDL window: apart, as X's headers name Window and Screen as the platform does. */
#if QV_HAVE_SDL
#include <SDL.h>
#include <SDL_syswm.h>

namespace qd {

int X11ConnectionOf(SDL_Window* window)
{
#ifdef SDL_VIDEO_DRIVER_X11
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11)
        return ConnectionNumber(info.info.x11.display);
#endif
    return -1;
}

} // namespace qd
#endif
