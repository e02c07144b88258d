#pragma once
// The WebView2 loader (WebView2Loader.dll from the SDK, shipped beside the
// executable), loaded by its full path when the window is made: a missing
// loader becomes a window failure with a reason instead of a start that the
// system refuses without a word.
#include <string>

#include "core/result.h"
#include "platform/windows/webview2.h"

namespace velarto::windows {

using CreateEnvironmentFunction = HRESULT(STDAPICALLTYPE*)(PCWSTR browser_folder, PCWSTR user_data_folder,
                                                           ICoreWebView2EnvironmentOptions* options,
                                                           ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*);

// CreateCoreWebView2EnvironmentWithOptions from the loader beside the executable.
Result<CreateEnvironmentFunction> load_webview2_loader();

// Why the environment could not be made, for "Velarto Hub não pôde abrir a janela: {reason}".
std::string environment_failure_reason(HRESULT result);

}  // namespace velarto::windows
