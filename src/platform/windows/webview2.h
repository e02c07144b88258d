#pragma once
// The WebView2 SDK's interfaces as this backend uses them. The SDK's header is
// written for MSVC, which reads each interface's id from the declaration;
// mingw-w64 needs every id that __uuidof (and so ComPtr::As) asks for named
// here, taken from the SDK's own IID_ constants.
// clang-format off
#include "platform/windows/win32.h"
#include <objbase.h>
#include <WebView2.h>
#include <wrl/client.h>
// clang-format on

#define VELARTO_WEBVIEW2_UUID(type)            \
  extern "C++" {                               \
  template <>                                  \
  inline const GUID& __mingw_uuidof<type>() {  \
    return IID_##type;                         \
  }                                            \
  template <>                                  \
  inline const GUID& __mingw_uuidof<type*>() { \
    return IID_##type;                         \
  }                                            \
  }

VELARTO_WEBVIEW2_UUID(ICoreWebView2)
VELARTO_WEBVIEW2_UUID(ICoreWebView2Controller)
VELARTO_WEBVIEW2_UUID(ICoreWebView2Controller2)
VELARTO_WEBVIEW2_UUID(ICoreWebView2Environment)
VELARTO_WEBVIEW2_UUID(ICoreWebView2EnvironmentOptions)
VELARTO_WEBVIEW2_UUID(ICoreWebView2EnvironmentOptions4)
VELARTO_WEBVIEW2_UUID(ICoreWebView2CustomSchemeRegistration)
VELARTO_WEBVIEW2_UUID(ICoreWebView2Settings)
VELARTO_WEBVIEW2_UUID(ICoreWebView2Settings4)
VELARTO_WEBVIEW2_UUID(ICoreWebView2WebResourceRequest)
VELARTO_WEBVIEW2_UUID(ICoreWebView2WebResourceRequestedEventArgs)
VELARTO_WEBVIEW2_UUID(ICoreWebView2WebResourceResponse)
VELARTO_WEBVIEW2_UUID(ICoreWebView2WebMessageReceivedEventArgs)
VELARTO_WEBVIEW2_UUID(ICoreWebView2NavigationStartingEventArgs)
VELARTO_WEBVIEW2_UUID(ICoreWebView2NewWindowRequestedEventArgs)
VELARTO_WEBVIEW2_UUID(ICoreWebView2ProcessFailedEventArgs)
VELARTO_WEBVIEW2_UUID(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler)
VELARTO_WEBVIEW2_UUID(ICoreWebView2CreateCoreWebView2ControllerCompletedHandler)
VELARTO_WEBVIEW2_UUID(ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler)
VELARTO_WEBVIEW2_UUID(ICoreWebView2WebResourceRequestedEventHandler)
VELARTO_WEBVIEW2_UUID(ICoreWebView2WebMessageReceivedEventHandler)
VELARTO_WEBVIEW2_UUID(ICoreWebView2NavigationStartingEventHandler)
VELARTO_WEBVIEW2_UUID(ICoreWebView2NewWindowRequestedEventHandler)
VELARTO_WEBVIEW2_UUID(ICoreWebView2ProcessFailedEventHandler)

namespace velarto::windows {

using Microsoft::WRL::ComPtr;

}  // namespace velarto::windows
