#ifndef ICONFILE_ICON_WRITER_H
#define ICONFILE_ICON_WRITER_H
/*
 * Writes icon files (".info") in the classic layout, for the demo client's
 * icon and for tests that need an icon on disk: a tool with tool types such
 * as "HIDE", a project with a default tool, a drawer. The images are filled
 * with a pattern, so that a reader that skips them wrongly lands in it and
 * fails.
 */
#include <exec/types.h>
#include <workbench/workbench.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace iconfile {

struct IconImage {
    int16 width = 0, height = 0, depth = 0;
    int16 leftEdge = 0, topEdge = 0; // where it is drawn in the gadget
};

/* A picture drawn in pens, one a pixel row by row, for an icon's image. */
struct IconPicture {
    int width = 0, height = 0;
    std::vector<uint8> pens;
};
/* A picture from its source file: lines of one character a pixel (". # o *"
 * are pens 0 to 3, the Workbench palette's grey, black, white and blue), all
 * of one length; lines beginning with ';' are remarks. Throws, saying where,
 * for a character of no pen or a line of another length. */
IconPicture ReadPicture(const std::filesystem::path& file);
/* The picture's planes as an image of depth planes stores them (each
 * plane's rows of big-endian words, one plane after the other); each pen's
 * bits above depth are dropped. */
std::vector<uint8> PlanesOf(const IconPicture& picture, int16 depth);

struct IconParts {
    uint8 type = WBTOOL;
    std::vector<std::string> toolTypes;        // none: no tool types at all
    std::optional<std::string> defaultTool;
    std::optional<std::string> toolWindow;
    int16 width = 32, height = 16;              // the gadget
    std::optional<IconImage> render = IconImage{32, 16, 2};
    std::optional<IconImage> select;            // the second (selected) image
    bool drawerData = false;
    uint32 userData = 0;                        // low byte 1 with drawerData: 6 more drawer bytes
    int32 currentX = NO_ICON_POSITION, currentY = NO_ICON_POSITION;
    int32 stackSize = 4096;
    /* The images' planes as stored (PlanesOf); empty: a pattern. */
    std::vector<uint8> renderPlanes = {}, selectPlanes = {};
    std::vector<uint8> extra;                   // after the classic data (a colour-icon chunk)
};

/* The bytes of the icon file. */
std::vector<uint8> IconBytes(const IconParts& parts);

/* Writes them to file (the whole name, ".info" included), making its directory. */
void WriteIcon(const std::filesystem::path& file, const IconParts& parts);
void WriteBytes(const std::filesystem::path& file, const std::vector<uint8>& bytes);

/* Three icons of our own with what icons made on the real system carry (see
 * SampleIcons for what each holds), written into dir as NAME.info. */
struct SampleIcon {
    std::string name;
    IconParts parts;
};
std::vector<SampleIcon> SampleIcons();
void WriteSampleIcons(const std::filesystem::path& dir);

} // namespace iconfile

#endif
