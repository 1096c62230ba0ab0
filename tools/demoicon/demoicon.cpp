/*
 * Writes the demo client's icon, an icon file (".info") of the classic layout
 * as Workbench keeps one beside a program, for `quorvdesk --icon`: a tool
 * whose tool types are what a person leaves in one: HIDE (the window starts
 * hidden, the app icon or Tools-menu item shows it), DONOTWAIT, and a line
 * turned off by its parentheses as people do rather than deleting it. Its
 * image is the picture in PICTURE (demoicon.pic beside this file, read by
 * iconfile::ReadPicture); the selected image is the same in the complement
 * pens, as Workbench highlights an icon without one of its own.
 *
 *   demoicon FILE.info PICTURE
 */
#include <iconfile/IconWriter.h>

#include <cstdio>
#include <exception>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: demoicon FILE.info PICTURE\n");
        return 2;
    }
    try {
        const iconfile::IconPicture picture = iconfile::ReadPicture(argv[2]);
        iconfile::IconPicture selected = picture;
        for (uint8& pen : selected.pens)
            pen ^= 3;
        iconfile::IconParts icon;
        icon.type = WBTOOL;
        icon.toolTypes = {"HIDE", "DONOTWAIT", "(PRIORITY=0)"};
        icon.width = static_cast<int16>(picture.width);
        icon.height = static_cast<int16>(picture.height);
        icon.render = iconfile::IconImage{icon.width, icon.height, 2};
        icon.select = iconfile::IconImage{icon.width, icon.height, 2};
        icon.renderPlanes = iconfile::PlanesOf(picture, 2);
        icon.selectPlanes = iconfile::PlanesOf(selected, 2);
        icon.stackSize = 16384;
        iconfile::WriteIcon(argv[1], icon);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "demoicon: %s\n", e.what());
        return 1;
    }
    return 0;
}
