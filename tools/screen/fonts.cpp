/*
 * The host's fonts, from fontconfig: one entry per outline family, its
 * regular face (upright, the weight and width nearest the normal ones). The family that
 * holds the ROM font's shape itself is the ROM font, listed under its own
 * name and not twice.
 */
#include "fonts.h"

#include <desktop/Desktop.h>

#ifdef QV_HAVE_FONTCONFIG
#include <fontconfig/fontconfig.h>
#endif

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>

namespace qs {

namespace {

// Keeps one table of the host's outline families, keyed by lower-case name, and derives from it
// both the lists offered for choosing and the file a name is drawn from. The table and the two
// lists are function-local statics, filled at the first call and constant afterwards, so a font
// installed later is not seen by a running process. FindFont passes a name through FontTitle and
// Lower before the lookup, so neither the suffix nor the case matters. A name the table lacks
// yields the ROM font's path with found set to false.
std::string Lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

std::string RomPath()
{
#ifdef QV_PICTURE_FONT
    return QV_PICTURE_FONT;
#else
    return {};
#endif
}

struct Family {
    std::string name; // as fontconfig spells it
    FontFile file;
    // Starts far above a real distance, so the first candidate replaces a fresh entry. A bold face
    // of normal width is 200 - 80 = 120 off, a regular condensed one 100 - 75 = 25.
    int weightOff = 1 << 20; // how far its weight and width are from the regular ones
};

/* Each outline family, by its name in lower case. */
const std::map<std::string, Family>& Families()
{
    static const std::map<std::string, Family> families = [] {
        std::map<std::string, Family> out;
#ifdef QV_HAVE_FONTCONFIG
        FcConfig* config = FcInitLoadConfigAndFonts();
        if (!config)
            return out;
        FcPattern* pattern = FcPatternCreate();
        FcPatternAddBool(pattern, FC_OUTLINE, FcTrue);
        FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_FILE, FC_INDEX, FC_WEIGHT, FC_SLANT, FC_WIDTH, nullptr);
        FcFontSet* set = FcFontList(config, pattern, objects);
        const std::string rom = RomPath();
        for (int i = 0; set && i < set->nfont; ++i) {
            FcPattern* f = set->fonts[i];
            FcChar8 *family = nullptr, *file = nullptr;
            // These defaults stand when a pattern has no plain integer for a property, since the
            // getters then leave the variable as it was.
            int index = 0, weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN, width = FC_WIDTH_NORMAL;
            if (FcPatternGetString(f, FC_FAMILY, 0, &family) != FcResultMatch ||
                FcPatternGetString(f, FC_FILE, 0, &file) != FcResultMatch)
                continue;
            FcPatternGetInteger(f, FC_INDEX, 0, &index);
            FcPatternGetInteger(f, FC_WEIGHT, 0, &weight);
            FcPatternGetInteger(f, FC_SLANT, 0, &slant);
            FcPatternGetInteger(f, FC_WIDTH, 0, &width);
            // The strings belong to the pattern, which goes with the font set below, so the table
            // keeps copies.
            const std::string path = reinterpret_cast<const char*>(file);
            if (slant != FC_SLANT_ROMAN || path == rom)
                continue;
            Family candidate{reinterpret_cast<const char*>(family), {path, index, false, true},
                             std::abs(weight - FC_WEIGHT_REGULAR) + std::abs(width - FC_WIDTH_NORMAL)};
            Family& held = out[Lower(candidate.name)];
            // At equal distance the lower path wins, so the choice between two files does not
            // depend on the order fontconfig lists them in.
            if (candidate.weightOff < held.weightOff ||
                (candidate.weightOff == held.weightOff && candidate.file.path < held.file.path))
                held = candidate;
        }
        if (set)
            FcFontSetDestroy(set);
        FcObjectSetDestroy(objects);
        FcPatternDestroy(pattern);
        FcConfigDestroy(config);
#endif
        return out;
    }();
    return families;
}

} // namespace

const std::vector<std::pair<std::string, int>>& InstalledFonts()
{
    static const std::vector<std::pair<std::string, int>> fonts = [] {
        std::vector<std::pair<std::string, int>> out = {{kRomFontName, 8}, {kRomFontName, 9}};
        // The map's key is the lower-case name, so the list is sorted without regard to case while
        // showing fontconfig's spelling.
        for (const auto& [key, family] : Families())
            out.emplace_back(family.name + ".font", kOutlineListSize);
        return out;
    }();
    return fonts;
}

const std::vector<ListedFont>& RequesterFonts()
{
    static const std::vector<ListedFont> fonts = [] {
        std::vector<ListedFont> out = {{kRomFontName, {8, 9}, false}};
        for (const auto& [key, family] : Families())
            out.push_back({family.name + ".font", {8, 9, 10, 11, 12, 13, 14, 16, 18, 20, 24, 28, 32, 40, 48}, true});
        return out;
    }();
    return fonts;
}

void OfferInstalledFonts(host::Desktop& desk)
{
    std::vector<host::Desktop::FontEntry> fonts;
    for (const ListedFont& f : RequesterFonts())
        fonts.push_back({f.name, f.sizes, f.scalable});
    desk.SetFonts(std::move(fonts));
}

std::string FontTitle(const std::string& name)
{
    // The size must exceed 5, so a bare ".font" comes back whole and not as an empty title.
    // "DejaVu Sans.FONT" gives "DejaVu Sans".
    if (name.size() > 5 && Lower(name.substr(name.size() - 5)) == ".font")
        return name.substr(0, name.size() - 5);
    return name;
}

bool SameFontName(const std::string& a, const std::string& b) { return Lower(FontTitle(a)) == Lower(FontTitle(b)); }

FontFile FindFont(const std::string& name)
{
    const std::string family = Lower(FontTitle(name));
    // Tested before the table, so a host family of the same name cannot take the ROM font's place.
    if (family == "topaz")
        return {RomPath(), 0, true, true};
    auto it = Families().find(family);
    if (it == Families().end())
        return {RomPath(), 0, true, false};
    return it->second.file;
}

} // namespace qs
