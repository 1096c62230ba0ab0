#ifndef QUORVDESK_REMOTE_H
#define QUORVDESK_REMOTE_H
/*
 * The desktop served to VNC viewers and browsers (--vnc): a Display of its
 * own with --display none, or beside another display (the window, the
 * terminal, a script), whose pixel screen it then serves when it has one.
 * The viewers' pointer and keys are the window's, at the same pixel screen.
 */
#include "display.h"

#include <memory>
#include <string>

namespace qd {

class App;
struct Options;

/* The --vnc options as a whole (where it may listen, the password file, the
 * page); false with *error. */
bool CheckRemoteOptions(const Options& opt, std::string* error);
/* The desktop served as --vnc says, beside inner (null: alone); null with
 * *why when it cannot listen. */
std::unique_ptr<Display> RemoteDisplay(App& app, std::unique_ptr<Display> inner, std::string* why);

} // namespace qd

#endif
