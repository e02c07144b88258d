#pragma once
// One Velarto Hub per user session: two windows on one web-view profile would
// overwrite each other's stored records.

#include "platform/windows/unique_handle.h"

namespace velarto::windows {

// The class of the main window, by which a second start finds the first.
inline constexpr wchar_t kMainWindowClass[] = L"VelartoHubMain";

// Claims the session-wide name of this application. An empty handle means another
// instance holds it (or the name could not be had, in which case starting is harmless).
UniqueHandle claim_single_instance(bool& another_is_running);

// Brings the running instance's window to the front (restored if minimised).
void bring_running_window_forward();

}  // namespace velarto::windows
