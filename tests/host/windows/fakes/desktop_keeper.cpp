// Holds Wine's desktop for a whole test run. The desktop process starts with
// the first window and keeps the output pipe of whoever started it, so ctest
// would wait on that test until the desktop ends; started first, detached,
// this program owns that start. It writes the file it is given once its
// window exists (the desktop is up then) and waits until Wine is stopped.
#include <windows.h>

int wmain(int argc, wchar_t** argv) {
  HWND window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  if (!window) return 1;
  if (argc > 1) {
    HANDLE ready = CreateFileW(argv[1], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (ready != INVALID_HANDLE_VALUE) CloseHandle(ready);
  }
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
  return 0;
}
