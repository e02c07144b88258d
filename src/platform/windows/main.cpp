// Start-up of Velarto Hub on Windows: a windowed program (no console opens).
//
// The window layer (Win32 window + WebView2, described in
// docs/windows-webview2.md) needs the WebView2 SDK, which this cross build does
// not have. Until it is built, the host stops the way it stops whenever its
// window cannot be had: the reason on standard error, exit status 101.
#include "platform/windows/start_failure.h"
#include "platform/windows/win32.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  return velarto::windows::stop_with_window_failure(
      "esta compilação não inclui a janela WebView2 (o SDK do WebView2 não estava disponível ao compilar).");
}
