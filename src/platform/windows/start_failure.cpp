/*
 * Reports a start failure as text and hands back the exit code for it. The message goes to the
 * standard error handle if there is a usable one, else to the parent's console; with neither it is
 * dropped silently.
 */
#include "platform/windows/start_failure.h"

#include <string>

#include "platform/windows/wide_text.h"

namespace velarto::windows {

namespace {

bool usable(HANDLE handle) { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }

void write_to(HANDLE handle, std::string_view utf8) {
  DWORD mode = 0;
  // Succeeds only for a console, which takes UTF-16 whatever its code page; a file or pipe gets
  // the UTF-8 bytes unchanged.
  if (GetConsoleMode(handle, &mode)) {
    const std::wstring wide = to_wide(utf8);
    DWORD written = 0;
    WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
    return;
  }
  DWORD written = 0;
  // A write may take only part of the bytes, so the loop continues from there.
  for (std::size_t at = 0; at < utf8.size(); at += written)
    if (!WriteFile(handle, utf8.data() + at, static_cast<DWORD>(utf8.size() - at), &written, nullptr)) return;
}

}  // namespace

void write_standard_error(std::string_view utf8) {
  HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  if (usable(error)) return write_to(error, utf8);
  if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;
  HANDLE console =
      CreateFileW(L"CONOUT$", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (!usable(console)) return;
  write_to(console, utf8);
  CloseHandle(console);
}

int stop_with_window_failure(std::string_view reason) {
  write_standard_error("Velarto Hub não pôde abrir a janela: " + std::string(reason) + "\n");
  return kWindowFailureExitCode;
}

}  // namespace velarto::windows
