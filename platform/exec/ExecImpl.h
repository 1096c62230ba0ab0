#ifndef HOST_EXEC_IMPL_H
#define HOST_EXEC_IMPL_H
/* The host's Exec: one static function per slot of the Exec interface. */
#include "../system/host.h"

namespace host {

struct ExecImpl {
    using Self = ExecIFace;
    using Impl = ExecImpl;
    INTERFACE_IMPL(EXEC_FUNCS)
    static const APTR vectors[];
};

} // namespace host

#endif
