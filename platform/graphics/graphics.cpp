/* graphics.library: present and openable; nothing of it is called yet. */
#include "../system/host.h"

#include <interfaces/graphics.h>

namespace host {

static const APTR graphicsVectors[] = {HOST_STANDARD_VECTORS, VECTOR_END};

HOST_LIBRARY_INIT(graphics, HostLibBase, graphicsVectors)

const struct Resident graphicsResident = {
    RTC_MATCHWORD, const_cast<struct Resident*>(&graphicsResident), const_cast<struct Resident*>(&graphicsResident + 1),
    RTF_AUTOINIT | RTF_NATIVE, 53, NT_LIBRARY, 65, "graphics.library", "graphics 53.1 (host)\r\n",
    const_cast<struct TagItem*>(graphicsInitData),
};

} // namespace host
