#pragma once
// What the web view asks of the host, answered without the window itself so
// that it can be tried against stand-ins of the WebView2 interfaces: the
// compiled-in page's files, the bridge in both directions, and the refusal of
// every navigation away from the page and of every new window.
#include <functional>
#include <string>

#include "assets/assets.h"
#include "core/bridge.h"
#include "core/platform.h"
#include "platform/windows/webview2.h"

namespace velarto::windows {

class PageHost {
 public:
  // Hands one JSON text to the page (ICoreWebView2::PostWebMessageAsJson).
  using Post = std::function<HRESULT(const std::wstring& json)>;

  struct Assets {
    const assets::AssetEntry* table = nullptr;
    std::size_t count = 0;
  };

  // `origin` is the only origin whose documents may use the bridge and stay in
  // the web view (the development server's in development); the compiled-in
  // files are served under their own origin. `opener` takes what the user asked
  // to open outside.
  PageHost(std::string origin, Assets assets, const Dispatcher& dispatcher, OpenerService& opener);

  void set_post(Post post) { post_ = std::move(post); }
  // Delivers one message (answer or event) to the page; main thread.
  void send(const std::string& message) const;

  HRESULT on_resource_requested(ICoreWebView2Environment* environment,
                                ICoreWebView2WebResourceRequestedEventArgs* args) const;
  HRESULT on_message(ICoreWebView2WebMessageReceivedEventArgs* args) const;
  HRESULT on_navigation_starting(ICoreWebView2NavigationStartingEventArgs* args) const;
  HRESULT on_new_window(ICoreWebView2NewWindowRequestedEventArgs* args) const;

  // The filter that routes requests for the compiled-in files to
  // on_resource_requested; nothing else goes through the host.
  std::wstring resource_filter() const;

  // Installed before the page's own script runs: hands every message from
  // the host to the page's __velartoReceive.
  static const wchar_t* receive_script();

 private:
  void leave(const std::string& uri, bool user_initiated, bool new_window) const;

  std::string origin_;
  Assets assets_;
  const Dispatcher& dispatcher_;
  OpenerService& opener_;
  Post post_;
};

}  // namespace velarto::windows
