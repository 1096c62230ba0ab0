/*
 * Writes the demo client's icon, an icon file (".info") of the classic layout
 * as Workbench keeps one beside a program, for `quorvdesk --icon`: a tool
 * whose tool types are what a person leaves in one: HIDE (the window starts
 * hidden, the app icon or Tools-menu item shows it), DONOTWAIT, and a line
 * turned off by its parentheses as people do rather than deleting it.
 *
 *   demoicon FILE.info
 */
#include <iconfile/IconWriter.h>

#include <cstdio>
#include <exception>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: demoicon FILE.info\n");
        return 2;
    }
    iconfile::IconParts icon;
    icon.type = WBTOOL;
    icon.toolTypes = {"HIDE", "DONOTWAIT", "(PRIORITY=0)"};
    icon.width = 48;
    icon.height = 22;
    icon.render = iconfile::IconImage{48, 22, 2};
    icon.select = iconfile::IconImage{48, 22, 2};
    icon.stackSize = 16384;
    try {
        iconfile::WriteIcon(argv[1], icon);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "demoicon: %s\n", e.what());
        return 1;
    }
    return 0;
}
