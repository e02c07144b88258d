#pragma once
// What the window does when a process of its web view fails (ProcessFailed),
// and the question it asks when the page stops answering.
#include "platform/windows/webview2.h"
#include "platform/windows/win32.h"

namespace velarto::windows {

enum class PageFailureResponse {
  Stop,  // the window shell failed: the host ends with 101
  Ask,   // the page stopped answering: the user chooses to reload or wait
  None,  // WebView2 recovers by itself (a helper process that ended)
};

PageFailureResponse page_failure_response(COREWEBVIEW2_PROCESS_FAILED_KIND kind);

enum class UnresponsivePageChoice { Reload, Wait };

// Asks, in a dialog owned by `owner`, whether to reload the page that stopped
// answering or to wait for it. Runs a loop of its own until answered.
UnresponsivePageChoice ask_about_unresponsive_page(HWND owner);

// The dialog's texts.
inline constexpr wchar_t kUnresponsiveTitle[] = L"Velarto Hub";
inline constexpr wchar_t kUnresponsiveInstruction[] = L"A página do Velarto Hub não está respondendo";
inline constexpr wchar_t kUnresponsiveContent[] =
    L"Você pode esperar que ela volte a responder ou recarregá-la agora. Seus aplicativos, as configurações e a "
    L"chave de acesso continuam guardados.";
inline constexpr wchar_t kReloadLabel[] = L"Recarregar";
inline constexpr wchar_t kWaitLabel[] = L"Esperar";
// The dialog's button identifiers.
inline constexpr int kReloadButton = 100;
inline constexpr int kWaitButton = 101;

}  // namespace velarto::windows
