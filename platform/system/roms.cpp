/* The libraries built into the system, made when it starts. */
#include "host.h"

namespace host {

// Gathers the addresses of the built-in libraries' resident tags in one table without a count: the
// closing nullptr marks its end, so a new entry goes before it. The entries from
// windowClassLibResident on belong to the CLASS_LIBRARY lines of classlibs.cpp.
const struct Resident* const romResidents[] = {
    &dosResident,
    &utilityResident,
    &graphicsResident,
    &intuitionResident,
    &gadtoolsResident,
    &iconResident,
    &workbenchResident,
    &mathffpResident,
    &mathtransResident,
    &mathieeesingbasResident,
    &mathieeesingtransResident,
    &mathieeedoubbasResident,
    &mathieeedoubtransResident,
    &windowClassLibResident,
    &requesterClassLibResident,
    &arexxClassLibResident,
    &layoutClassLibResident,
    &listBrowserClassLibResident,
    &getFontClassLibResident,
    &buttonClassLibResident,
    &checkBoxClassLibResident,
    &integerClassLibResident,
    &chooserClassLibResident,
    &labelClassLibResident,
    nullptr,
};

} // namespace host
