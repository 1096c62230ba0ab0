/* graphics.library: present and openable; nothing of it is called yet. */
#include "../system/host.h"

#include <interfaces/graphics.h>

namespace host {

HOST_INTERFACE_IMPL(GraphicsImpl, GraphicsIFace, GRAPHICS_FUNCS);

HOST_LIBRARY(graphics, GraphicsImpl, GRAPHICS_FUNCS, 65)

} // namespace host
