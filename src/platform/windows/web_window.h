#pragma once
// The window `main` holding its WebView2: the environment (profile folder
// %LOCALAPPDATA%\<application identifier>, the page's own scheme), then the
// window and the web view in it, serving the page through a PageHost.
// Every failure, now or once the loop runs, stops the host with 101.
#include <string>

#include "core/bridge.h"
#include "core/platform.h"
#include "platform/windows/main_window.h"
#include "platform/windows/page_host.h"
#include "platform/windows/webview2.h"

namespace velarto::windows {

struct WebWindowOptions {
  std::string start_uri;       // the compiled-in start page, or the development server
  std::string allowed_origin;  // the only origin that may use the bridge
  bool development = false;    // developer tools on
};

class WebWindow {
 public:
  // `runtime` runs what the web view's events ask for once they have returned.
  WebWindow(WebWindowOptions options, PageHost::Assets assets, const Dispatcher& dispatcher, OpenerService& opener,
            Runtime& runtime);
  WebWindow(const WebWindow&) = delete;
  WebWindow& operator=(const WebWindow&) = delete;

  // Starts the environment; the window and its web view follow on the
  // message loop. The reason when it cannot even start.
  Result<void> create();
  // Delivers a message to the page (main thread); dropped before the page exists.
  void send(const std::string& message) { page_.send(message); }
  HWND handle() const { return window_.handle(); }
  // What the process ends with once the loop is over: 0, or 101 after a failure.
  int exit_code() const { return exit_code_; }

 private:
  HRESULT on_environment(HRESULT result, ICoreWebView2Environment* environment);
  HRESULT on_controller(HRESULT result, ICoreWebView2Controller* controller);
  HRESULT configure(ICoreWebView2* view);
  HRESULT on_process_failed(ICoreWebView2ProcessFailedEventArgs* args);
  void on_unresponsive_page();
  void stop(const std::string& reason);

  WebWindowOptions options_;
  Runtime& runtime_;
  PageHost page_;
  MainWindow window_;
  ComPtr<ICoreWebView2Environment> environment_;
  ComPtr<ICoreWebView2Controller> controller_;
  ComPtr<ICoreWebView2> view_;
  int exit_code_ = 0;
  bool asking_ = false;
  ULONGLONG quiet_until_ = 0;  // after "Esperar", no question before this tick
};

}  // namespace velarto::windows
