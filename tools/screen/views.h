#ifndef QVSCREEN_VIEWS_H
#define QVSCREEN_VIEWS_H
/*
 * What a drawing of the screen reads from the desktop, each view built once:
 * the front end reads them once a frame and every way of showing them (the
 * terminal's cells, the pixel screen) draws from that one reading.
 */
#include <desktop/Desktop.h>

#include <optional>
#include <string>
#include <vector>

namespace qs {

struct Views {
    std::optional<host::ScreenSetup> setup; // none: no screen is open
    std::string screenTitle;                // the screen's bar: the active window's screen title, else the screen's
    std::vector<host::AppIconView> icons;
    std::vector<host::WindowView> windows;  // frontmost first
    std::optional<host::RequesterView> request;
    std::optional<host::FontRequestView> fontRequest;
};

/* Reads them: each window's view once, the screen's bar taken from the
 * active one's (as Desktop::ScreenTitleBar says it, without building that
 * view again). */
inline Views ReadViews(host::Desktop& desk)
{
    Views v;
    v.setup = desk.ScreenShown();
    v.windows = desk.Windows();
    if (v.setup) {
        v.screenTitle = v.setup->title;
        for (const host::WindowView& w : v.windows)
            if (w.active && !w.screenTitle.empty())
                v.screenTitle = w.screenTitle;
    }
    v.icons = desk.AppIcons();
    v.request = desk.Requester();
    v.fontRequest = desk.FontRequester();
    return v;
}

} // namespace qs

#endif
