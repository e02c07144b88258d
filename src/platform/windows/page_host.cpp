#include "platform/windows/page_host.h"

// clang-format off
#include "platform/windows/win32.h"
#include <shlwapi.h>
// clang-format on

#include "core/config.h"
#include "core/page_policy.h"
#include "platform/windows/com_object.h"
#include "platform/windows/wide_text.h"

namespace velarto::windows {

namespace {

std::string taken_text(LPWSTR text) { return to_utf8(take_co_task_text(text)); }

}  // namespace

PageHost::PageHost(std::string origin, Assets assets, const Dispatcher& dispatcher, OpenerService& opener)
    : origin_(std::move(origin)), assets_(assets), dispatcher_(dispatcher), opener_(opener) {}

void PageHost::send(const std::string& message) const {
  if (post_) post_(to_wide(message));
}

// The compiled-in files' own origin, whatever the page's: in development the page
// comes from the development server, whose requests must reach it untouched.
std::wstring PageHost::resource_filter() const { return to_wide(std::string(config::kAssetOrigin) + "/*"); }

const wchar_t* PageHost::receive_script() {
  return LR"(window.chrome.webview.addEventListener("message", (event) => {
  if (window.__velartoReceive) window.__velartoReceive(event.data);
});)";
}

HRESULT PageHost::on_resource_requested(ICoreWebView2Environment* environment,
                                        ICoreWebView2WebResourceRequestedEventArgs* args) const {
  ComPtr<ICoreWebView2WebResourceRequest> request;
  HRESULT result = args->get_Request(&request);
  if (FAILED(result)) return result;
  LPWSTR raw_uri = nullptr;
  if (FAILED(result = request->get_Uri(&raw_uri))) return result;
  const std::string uri = taken_text(raw_uri);

  std::optional<assets::Asset> asset;
  if (const auto path = page_policy::asset_path(uri, config::kAssetOrigin))
    asset = assets::load(*path, assets_.table, assets_.count);

  ComPtr<ICoreWebView2WebResourceResponse> response;
  if (!asset) {
    // Unknown or damaged: the page is one document and needs no fallback.
    result = environment->CreateWebResourceResponse(nullptr, 404, L"Not Found", L"", &response);
  } else {
    ComPtr<IStream> stream;
    stream.Attach(SHCreateMemStream(asset->body.data(), static_cast<UINT>(asset->body.size())));
    if (!stream) return E_OUTOFMEMORY;
    const std::wstring headers = to_wide("Content-Type: " + asset->content_type +
                                         "\r\nContent-Security-Policy: " + std::string(config::kContentSecurityPolicy) +
                                         "\r\nX-Content-Type-Options: nosniff");
    result = environment->CreateWebResourceResponse(stream.Get(), 200, L"OK", headers.c_str(), &response);
  }
  if (FAILED(result)) return result;
  return args->put_Response(response.Get());
}

HRESULT PageHost::on_message(ICoreWebView2WebMessageReceivedEventArgs* args) const {
  LPWSTR raw_source = nullptr;
  HRESULT result = args->get_Source(&raw_source);
  if (FAILED(result)) return result;
  // Only a document of the page itself may use the bridge; a message from
  // any other origin or frame is dropped unanswered.
  if (!page_policy::from_page(taken_text(raw_source), origin_)) return S_OK;
  LPWSTR raw_message = nullptr;
  // A message that is not text is not a bridge call.
  if (FAILED(args->TryGetWebMessageAsString(&raw_message))) return S_OK;
  const std::string message = taken_text(raw_message);
  dispatcher_.dispatch(message, [this](const std::string& answer) { send(answer); });
  return S_OK;
}

HRESULT PageHost::on_navigation_starting(ICoreWebView2NavigationStartingEventArgs* args) const {
  LPWSTR raw_uri = nullptr;
  HRESULT result = args->get_Uri(&raw_uri);
  if (FAILED(result)) return result;
  const std::string uri = taken_text(raw_uri);
  BOOL user_initiated = FALSE;
  if (FAILED(args->get_IsUserInitiated(&user_initiated))) user_initiated = FALSE;
  if (page_policy::decide_navigation(uri, origin_, user_initiated, false) == page_policy::Navigation::Stay) return S_OK;
  result = args->put_Cancel(TRUE);
  leave(uri, user_initiated, false);
  return result;
}

HRESULT PageHost::on_new_window(ICoreWebView2NewWindowRequestedEventArgs* args) const {
  // Handled with no window given: WebView2 opens nothing, here or in a browser.
  HRESULT result = args->put_Handled(TRUE);
  if (FAILED(result)) return result;
  LPWSTR raw_uri = nullptr;
  if (FAILED(args->get_Uri(&raw_uri))) return S_OK;
  BOOL user_initiated = FALSE;
  if (FAILED(args->get_IsUserInitiated(&user_initiated))) user_initiated = FALSE;
  leave(taken_text(raw_uri), user_initiated, true);
  return S_OK;
}

void PageHost::leave(const std::string& uri, bool user_initiated, bool new_window) const {
  if (page_policy::decide_navigation(uri, origin_, user_initiated, new_window) != page_policy::Navigation::OpenOutside)
    return;
  // Nobody waits for this: a browser that does not open leaves the page as it is.
  opener_.open_url(uri, [](Result<void>) {});
}

}  // namespace velarto::windows
