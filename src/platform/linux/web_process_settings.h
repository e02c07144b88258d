#pragma once
// Settings for WebKit's own processes, which start from the host's environment
// and read them there. Everything else the host starts (the tools, the
// terminal, the browser, the file manager) runs as the user's environment says:
// a setting the host added is taken out of theirs again.
#include <gio/gio.h>

#include <string>
#include <vector>

namespace velarto::linux_backend {

// Puts each setting into the host's environment, unless the environment
// already names it (the user's choice stays, and reaches everyone).
void apply_web_process_settings();

// The variables the last apply_web_process_settings() added.
const std::vector<std::string>& web_process_only_variables();

// A launch context for a program the desktop picks (browser, file manager),
// without the variables above; the caller owns the reference.
GAppLaunchContext* user_program_launch_context();

}  // namespace velarto::linux_backend
