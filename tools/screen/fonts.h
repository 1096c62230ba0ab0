#ifndef QVSCREEN_FONTS_H
#define QVSCREEN_FONTS_H
/*
 * The fonts of the host that the platform's programs may name: the ROM font
 * ("topaz.font", drawn from Debian's fonts-amiga) and every outline family
 * fontconfig knows, each named as the platform names a font: the family and
 * ".font" ("DejaVu Sans.font"). The font requester offers these; the pixel
 * screen draws a pane in the one its font names.
 *
 * Without fontconfig (a build for a target that lacks it) only the ROM font
 * is there.
 */
#include <string>
#include <utility>
#include <vector>

namespace host {
class Desktop;
}

namespace qs {

/* The ROM font's name, which every other name falls back to. */
constexpr const char* kRomFontName = "topaz.font";

/* The fonts the font requester lists, by name and size: the ROM font at 8
 * and 9 pixels, then each installed outline family (its regular face) at
 * kOutlineListSize, sorted by name. Looked up once for the process. */
const std::vector<std::pair<std::string, int>>& InstalledFonts();
constexpr int kOutlineListSize = 13;

/* The same for the font requester, a name each with the sizes its list of
 * sizes offers: the ROM font's two, an outline font's usual ones (any other
 * size can be typed, and is drawn). */
struct ListedFont {
    std::string name;
    std::vector<int> sizes;
    bool scalable = false;
};
const std::vector<ListedFont>& RequesterFonts();
/* Gives the desktop's font requester these to offer. */
void OfferInstalledFonts(host::Desktop& desk);

/* Where a font of that name is drawn from. */
struct FontFile {
    std::string path; // the file to load
    int index = 0;    // the face in it
    bool rom = true;  // the ROM font: drawn pixel for pixel, not antialiased
    bool found = true; // false when the name is not installed: the ROM font stands in
};
FontFile FindFont(const std::string& name);

/* A font's name as the platform shows it: without ".font". */
std::string FontTitle(const std::string& name);
/* Whether two names name one font: case does not count, nor ".font". */
bool SameFontName(const std::string& a, const std::string& b);

} // namespace qs

#endif
