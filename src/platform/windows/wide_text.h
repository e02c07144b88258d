#pragma once
// UTF-8 (the core's text) to and from UTF-16 (the Windows API's text), and the
// system's description of an error code.
#include <string>
#include <string_view>

#include "platform/windows/win32.h"

namespace velarto::windows {

// Invalid UTF-8 becomes U+FFFD, one per maximal invalid subpart.
std::wstring to_wide(std::string_view utf8);

// An unpaired surrogate becomes U+FFFD.
std::string to_utf8(std::wstring_view utf16);

// False when the text holds an unpaired surrogate.
bool is_valid_utf16(std::wstring_view utf16);

// The system's message for an error code (GetLastError, a registry status),
// without the trailing line break; the number when the system has none.
std::string system_error_text(DWORD code);

// The same for an HRESULT.
std::string hresult_text(HRESULT result);

}  // namespace velarto::windows
