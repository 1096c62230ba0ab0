/* The settings file reader, fed any bytes as ENV:quorvgui_ra.prefs (on RAM:). */
#include "FuzzSystem.h"

#include "clients/GuiState.h"
#include "library/GuiLibrary.h"

#include <intuition/intuition.h>

#include <cstring>
#include <string>
#include <tuple>

/* What library.cpp and the GUI code define for the module. */
struct GuiState gui;
struct ExecIFace* IExec = NULL;
struct DOSIFace* IDOS = NULL;

namespace {

char screenFontName[] = "topaz.font";
struct TextAttr screenFont = {screenFontName, 8, 0, 0};
struct Screen screen;

auto Fields(const GuiPrefs& p)
{
    return std::make_tuple(p.size, p.version, p.font.ta_YSize, p.font.ta_Style, p.font.ta_Flags, p.left, p.top,
                           p.width, p.height, p.position, p.maxLines, p.flags, p.unknownMask);
}

void Reset()
{
    gui = GuiState{};
    SetDefaultPrefs(&screen);
}

void CheckName()
{
    FUZZ_CHECK(strnlen(gui.fontName, sizeof gui.fontName) < sizeof gui.fontName);
    FUZZ_CHECK(strlen(gui.fontName) <= PREFS_MAXFONTNAME);
    FUZZ_CHECK(gui.prefs.font.ta_Name == gui.fontName);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const host::Snapshot start = [] {
        ::IExec = fuzz::Sys().IExec();
        ::IDOS = fuzz::Dos();
        screen.Font = &screenFont;
        return fuzz::Sys().counts().Take();
    }();
    if (size > 4096)
        return -1;

    fuzz::WriteFile(PREFS_ENVFILE, data, size);
    Reset();
    LoadPrefs();
    CheckName();

    // Flag bits come from the file or the defaults, nowhere else. Bytes of the
    // flags word the file does not hold are defaults, so count them as zero.
    uint32 fileFlags = 0;
    for (size_t i = 24; i < 28 && i < size; ++i)
        fileFlags |= uint32(data[i]) << (8 * (27 - i));
    FUZZ_CHECK((gui.prefs.flags & ~(fileFlags | PREF_DEFAULTFLAGS)) == 0);

    // What was read is written and read back the same.
    SavePrefs(PREFS_ENVFILE);
    const auto saved = Fields(gui.prefs);
    const std::string savedName = gui.fontName;
    Reset();
    LoadPrefs();
    CheckName();
    FUZZ_CHECK(Fields(gui.prefs) == saved);
    FUZZ_CHECK(savedName == gui.fontName);

    FUZZ_CHECK(::IDOS->DeleteFile(PREFS_ENVFILE));
    fuzz::Clean(start);
    return 0;
}
