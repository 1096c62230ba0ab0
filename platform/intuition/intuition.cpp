/* intuition.library: present and openable; the window toolkit fills it in. */
#include "../system/host.h"

#include <interfaces/intuition.h>

namespace host {

static const APTR intuitionVectors[] = {HOST_STANDARD_VECTORS, VECTOR_END};

HOST_LIBRARY_INIT(intuition, HostLibBase, intuitionVectors)

const struct Resident intuitionResident = {
    RTC_MATCHWORD, const_cast<struct Resident*>(&intuitionResident), const_cast<struct Resident*>(&intuitionResident + 1),
    RTF_AUTOINIT | RTF_NATIVE, 53, NT_LIBRARY, 10, "intuition.library", "intuition 53.1 (host)\r\n",
    const_cast<struct TagItem*>(intuitionInitData),
};

} // namespace host
