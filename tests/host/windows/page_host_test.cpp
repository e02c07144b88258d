// The window layer's answers to the web view, tried against small stand-ins of
// the WebView2 interfaces: assets served from the compiled-in table, bridge
// messages in and answers out, navigations and new windows refused.
#include "platform/windows/page_host.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "core/config.h"
#include "platform/windows/com_object.h"
#include "platform/windows/wide_text.h"
#include "windows_test_support.h"

namespace velarto::windows {
namespace {

// The parts of each interface the host reads; the rest answer E_NOTIMPL.
class FakeRequest final : public ComObject<ICoreWebView2WebResourceRequest> {
 public:
  explicit FakeRequest(std::wstring uri) : uri_(std::move(uri)) {}
  // String getters of WebView2 pass ownership to the caller, who frees the text with
  // CoTaskMemFree. That is why the fakes give out a copy through co_task_copy and not a pointer
  // into their own member.
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return co_task_copy(uri_, uri); }
  HRESULT STDMETHODCALLTYPE put_Uri(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Method(LPWSTR* method) override { return co_task_copy(L"GET", method); }
  HRESULT STDMETHODCALLTYPE put_Method(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Content(IStream**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_Content(IStream*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpRequestHeaders**) override { return E_NOTIMPL; }

 private:
  std::wstring uri_;
};

// What the environment was asked to make: the response's parts, read out.
struct MadeResponse {
  int status = 0;
  std::wstring reason;
  std::wstring headers;
  std::optional<std::string> body;  // nothing when no stream was given
};

// Carries what the environment was asked to make back to the test. made() returns a reference into
// this object, so it is valid only while something holds a reference to the response.
class FakeResponse final : public ComObject<ICoreWebView2WebResourceResponse> {
 public:
  explicit FakeResponse(MadeResponse made) : made_(std::move(made)) {}
  const MadeResponse& made() const { return made_; }
  HRESULT STDMETHODCALLTYPE get_Content(IStream**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_Content(IStream*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpResponseHeaders**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_StatusCode(int* status) override {
    *status = made_.status;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_StatusCode(int) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_ReasonPhrase(LPWSTR* reason) override { return co_task_copy(made_.reason, reason); }
  HRESULT STDMETHODCALLTYPE put_ReasonPhrase(LPCWSTR) override { return E_NOTIMPL; }

 private:
  MadeResponse made_;
};

// Reads from the stream's current position without rewinding, so a stream handed over already at
// its end gives an empty string. A short last read still counts as success and is appended; the
// next read brings zero bytes and ends the loop.
std::string read_stream(IStream* stream) {
  std::string bytes;
  char buffer[4096];
  ULONG read = 0;
  while (SUCCEEDED(stream->Read(buffer, sizeof buffer, &read)) && read > 0) bytes.append(buffer, read);
  return bytes;
}

class FakeEnvironment final : public ComObject<ICoreWebView2Environment> {
 public:
  HRESULT STDMETHODCALLTYPE
  CreateCoreWebView2Controller(HWND, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler*) override {
    return E_NOTIMPL;
  }
  // Null reason and headers become empty strings, since a std::wstring can't be built from a null
  // pointer. A null content stays nullopt and so can be told apart from a stream that was given
  // but empty. Detach passes the one reference to the caller, who must release it.
  HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(IStream* content, int status, LPCWSTR reason, LPCWSTR headers,
                                                      ICoreWebView2WebResourceResponse** response) override {
    MadeResponse made{status, reason ? reason : L"", headers ? headers : L"", std::nullopt};
    // The web view reads the stream later, on its own: it must hold the whole body.
    if (content) made.body = read_stream(content);
    *response = make_com<ICoreWebView2WebResourceResponse, FakeResponse>(std::move(made)).Detach();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_BrowserVersionString(LPWSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_NewBrowserVersionAvailable(ICoreWebView2NewBrowserVersionAvailableEventHandler*,
                                                           EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_NewBrowserVersionAvailable(EventRegistrationToken) override { return E_NOTIMPL; }
};

class FakeResourceArgs final : public ComObject<ICoreWebView2WebResourceRequestedEventArgs> {
 public:
  explicit FakeResourceArgs(std::wstring uri)
      : request_(make_com<ICoreWebView2WebResourceRequest, FakeRequest>(std::move(uri))) {}
  // Null until the host puts a response. The cast has no runtime check and relies on the response
  // having been made by FakeEnvironment, the environment that serve() passes to the host.
  const FakeResponse* response() const { return static_cast<FakeResponse*>(response_.Get()); }

  // CopyTo adds a reference for the caller, so the request outlives the call while these arguments
  // keep their own.
  HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** request) override {
    return request_.CopyTo(request);
  }
  HRESULT STDMETHODCALLTYPE get_Response(ICoreWebView2WebResourceResponse** response) override {
    return response_.CopyTo(response);
  }
  HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* response) override {
    response_ = response;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral**) override { return E_NOTIMPL; }
  // The same context is reported whatever the address, so scripts and styles in these tests also
  // arrive as documents.
  HRESULT STDMETHODCALLTYPE get_ResourceContext(COREWEBVIEW2_WEB_RESOURCE_CONTEXT* context) override {
    *context = COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT;
    return S_OK;
  }

 private:
  ComPtr<ICoreWebView2WebResourceRequest> request_;
  ComPtr<ICoreWebView2WebResourceResponse> response_;
};

class FakeMessageArgs final : public ComObject<ICoreWebView2WebMessageReceivedEventArgs> {
 public:
  // `text` empty: the page posted something other than a string.
  FakeMessageArgs(std::wstring source, std::optional<std::wstring> text)
      : source_(std::move(source)), text_(std::move(text)) {}
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* source) override { return co_task_copy(source_, source); }
  HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* json) override { return co_task_copy(L"{}", json); }
  // Follows the WebView2 contract: a message that isn't a string fails with E_INVALIDARG. The
  // output is set to null first, so a caller that frees it regardless has nothing to free.
  HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* text) override {
    if (!text_) {
      *text = nullptr;
      return E_INVALIDARG;
    }
    return co_task_copy(*text_, text);
  }

 private:
  std::wstring source_;
  std::optional<std::wstring> text_;
};

// The cancel flag starts as FALSE, as for a navigation that nobody objects to, so cancelled()
// turns true only when the host itself puts it.
class FakeNavigationArgs final : public ComObject<ICoreWebView2NavigationStartingEventArgs> {
 public:
  FakeNavigationArgs(std::wstring uri, BOOL user_initiated) : uri_(std::move(uri)), user_(user_initiated) {}
  BOOL cancelled() const { return cancel_; }
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return co_task_copy(uri_, uri); }
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* user) override {
    *user = user_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_IsRedirected(BOOL* redirected) override {
    *redirected = FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_RequestHeaders(ICoreWebView2HttpRequestHeaders**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* cancel) override {
    *cancel = cancel_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) override {
    cancel_ = cancel;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) override {
    *id = 1;
    return S_OK;
  }

 private:
  std::wstring uri_;
  BOOL user_;
  BOOL cancel_ = FALSE;
};

// Records the two ways a host can react: marking the request handled, or supplying a web view of
// its own. If it does neither, both stay false, so a test can tell a refusal from a request that
// was ignored.
class FakeNewWindowArgs final : public ComObject<ICoreWebView2NewWindowRequestedEventArgs> {
 public:
  FakeNewWindowArgs(std::wstring uri, BOOL user_initiated) : uri_(std::move(uri)), user_(user_initiated) {}
  BOOL handled() const { return handled_; }
  bool window_given() const { return window_given_; }
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return co_task_copy(uri_, uri); }
  HRESULT STDMETHODCALLTYPE put_NewWindow(ICoreWebView2*) override {
    // Records the call itself, so even passing a null window counts as having given one.
    window_given_ = true;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_NewWindow(ICoreWebView2** window) override {
    *window = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) override {
    handled_ = handled;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Handled(BOOL* handled) override {
    *handled = handled_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* user) override {
    *user = user_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_WindowFeatures(ICoreWebView2WindowFeatures**) override { return E_NOTIMPL; }

 private:
  std::wstring uri_;
  BOOL user_;
  BOOL handled_ = FALSE;
  bool window_given_ = false;
};

// Stands in for the system's opener, so no browser starts during the tests. Addresses are kept in
// order of arrival, and done runs before open_url returns, which lets tests check urls straight
// away. The other two operations report an error through their callback; they don't fail the test
// by themselves.
class RecordingOpener final : public OpenerService {
 public:
  void open_url(const std::string& url, std::function<void(Result<void>)> done) override {
    urls.push_back(url);
    done({});
  }
  void open_path(const std::string&, std::function<void(Result<void>)> done) override { done(fail("not expected")); }
  void reveal_item(const std::string&, std::function<void(Result<void>)> done) override { done(fail("not expected")); }
  std::vector<std::string> urls;
};

// Two entries of our own: a page and one whose stored bytes are not Brotli.
const unsigned char kGarbage[] = {0xde, 0xad, 0xbe, 0xef, 0x00, 0x11};
const assets::AssetEntry kDamagedTable[] = {{"/damaged.js", kGarbage, sizeof kGarbage, 64}};

// Builds a host over the compiled-in assets with a one-command dispatcher, and plays the web
// view's part. Requests go in through serve(), bridge messages through message(); answers come
// back in posted, and addresses opened outside in opener.urls.
class PageHostTest : public ::testing::Test {
 protected:
  PageHostTest()
      : page(std::string(config::kAssetOrigin), {assets::kAssetTable, assets::kAssetCount}, dispatcher, opener) {
    // Reads the argument before testing args, because a missing or mistyped value shows up as an
    // error on args afterwards. The counter moves only for a well-formed call, so echoes tells
    // whether a command really ran, apart from whether anything was answered.
    dispatcher.add("echo", [this](Args& args, ReplyPtr reply) {
      const std::string text = args.text("text");
      if (!args) return reply->error(args.error());
      ++echoes;
      reply->ok(text);
    });
    // Takes the place of posting to a real web view: the JSON is stored as UTF-8 and success is
    // reported.
    page.set_post([this](const std::wstring& json) {
      posted.push_back(to_utf8(json));
      return S_OK;
    });
  }

  // Returns null when the host left the request alone, which differs from answering 404. The
  // pointer leads into the response owned by args, so args is stored in kept; without that the
  // response would be released on return and the pointer would dangle. Growing the vector later is
  // harmless, as it moves the smart pointers and not the objects they hold.
  const MadeResponse* serve(PageHost& host, const std::wstring& uri) {
    auto args = make_com<ICoreWebView2WebResourceRequestedEventArgs, FakeResourceArgs>(uri);
    EXPECT_EQ(host.on_resource_requested(environment.Get(), args.Get()), S_OK);
    auto* fake = static_cast<FakeResourceArgs*>(args.Get());
    if (!fake->response()) return nullptr;
    kept.push_back(args);
    return &fake->response()->made();
  }

  // Expects S_OK even for messages the host drops: ignoring a message isn't an error, so tests
  // must look at echoes and posted to see the outcome.
  void message(const std::wstring& source, std::optional<std::wstring> text) {
    auto args = make_com<ICoreWebView2WebMessageReceivedEventArgs, FakeMessageArgs>(source, std::move(text));
    EXPECT_EQ(page.on_message(args.Get()), S_OK);
  }

  // The dispatcher and the opener come before the page, which is constructed from them; members
  // are initialized in declaration order, whatever the initializer list says.
  Dispatcher dispatcher;
  RecordingOpener opener;
  PageHost page;
  ComPtr<ICoreWebView2Environment> environment = make_com<ICoreWebView2Environment, FakeEnvironment>();
  std::vector<ComPtr<ICoreWebView2WebResourceRequestedEventArgs>> kept;
  std::vector<std::string> posted;
  int echoes = 0;
};

// Opened as binary, since text mode on Windows would turn CR LF into LF and spoil the byte
// comparison. A file that can't be opened gives an empty string, not an error, so callers that
// need content must check for it.
std::string dist_file(const std::string& name) {
  std::ifstream in(testing::built_program(VELARTO_DIST_DIR) / name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST_F(PageHostTest, TheStartPageIsServedDecompressedWithItsTypeAndPolicy) {
  const std::string index = dist_file("index.html");
  ASSERT_FALSE(index.empty());
  // Three spellings of one page: its name, the bare root, and the name with a query and a
  // fragment, neither of which may take part in the lookup.
  for (const wchar_t* uri : {L"velarto://app/index.html", L"velarto://app/", L"velarto://app/index.html?v=1#top"}) {
    const MadeResponse* response = serve(page, uri);
    ASSERT_NE(response, nullptr) << to_utf8(uri);
    EXPECT_EQ(response->status, 200) << to_utf8(uri);
    // The body is optional: a response without one compares unequal to the file instead of failing
    // on access.
    EXPECT_EQ(response->body, index) << to_utf8(uri);
    EXPECT_NE(response->headers.find(L"Content-Type: text/html; charset=utf-8"), std::wstring::npos);
    // The same policy as the Linux page: the page reaches nothing by itself.
    EXPECT_NE(
        response->headers.find(L"Content-Security-Policy: " + to_wide(std::string(config::kContentSecurityPolicy))),
        std::wstring::npos);
  }
}

TEST_F(PageHostTest, EveryFileOfTheTableIsServedWithTheTypeItsNameImplies) {
  for (std::size_t i = 0; i < assets::kAssetCount; ++i) {
    const std::string path = assets::kAssetTable[i].path;
    const MadeResponse* response = serve(page, to_wide(std::string(config::kAssetOrigin) + path));
    ASSERT_NE(response, nullptr) << path;
    EXPECT_EQ(response->status, 200) << path;
    // The leading slash is dropped because joining a rooted path with the / operator would discard
    // the dist directory.
    EXPECT_EQ(response->body, dist_file(path.substr(1))) << path;
    // The closing line break makes the whole header value match; without it, a longer value that
    // merely starts with the expected type would pass as well.
    EXPECT_NE(response->headers.find(L"Content-Type: " + to_wide(assets::content_type_for(path)) + L"\r\n"),
              std::wstring::npos)
        << path;
  }
}

TEST_F(PageHostTest, UnknownDamagedAndForeignAddressesAnswer404WithoutABody) {
  // A second host over the one-entry table, so that a lookup can succeed and decompression still
  // fail. It shares the fixture's dispatcher and opener.
  PageHost damaged(std::string(config::kAssetOrigin), {kDamagedTable, 1}, dispatcher, opener);
  struct Case {
    PageHost* host;
    const wchar_t* uri;
  };
  for (const Case& c :
       {Case{&page, L"velarto://app/nao-existe.js"}, Case{&page, L"velarto://app/assets/"},
        Case{&page, L"https://example.com/index.html"}, Case{&page, L"velarto://app.example/index.html"},
        Case{&damaged, L"velarto://app/damaged.js"}}) {
    const MadeResponse* response = serve(*c.host, c.uri);
    ASSERT_NE(response, nullptr) << to_utf8(c.uri);
    EXPECT_EQ(response->status, 404) << to_utf8(c.uri);
    // Nothing at all, as opposed to an empty body: the host must pass no stream.
    EXPECT_EQ(response->body, std::nullopt) << to_utf8(c.uri);
  }
}

TEST_F(PageHostTest, TheFilterCoversThePagesOriginOnly) { EXPECT_EQ(page.resource_filter(), L"velarto://app/*"); }

// --dev: the page, its scripts and Vite's own client (/@vite/client) come from the
// development server, so the filter leaves that origin to the network, and that
// page is the one that may use the bridge.
TEST_F(PageHostTest, InDevelopmentTheServersRequestsAreLeftAloneAndItsPageUsesTheBridge) {
  // Only the origin differs from the fixture's page. It decides whose messages and navigations are
  // accepted, while the filter stays on the app's own scheme.
  PageHost development("http://127.0.0.1:1420", {assets::kAssetTable, assets::kAssetCount}, dispatcher, opener);
  development.set_post([this](const std::wstring& json) {
    posted.push_back(to_utf8(json));
    return S_OK;
  });
  EXPECT_EQ(development.resource_filter(), L"velarto://app/*");

  auto args = make_com<ICoreWebView2WebMessageReceivedEventArgs, FakeMessageArgs>(
      L"http://127.0.0.1:1420/", LR"({"id":3,"cmd":"echo","args":{"text":"dev"}})");
  EXPECT_EQ(development.on_message(args.Get()), S_OK);
  EXPECT_EQ(echoes, 1);
  ASSERT_EQ(posted.size(), 1u);
  // Parsed before comparing, so the order of keys and the spacing don't matter.
  EXPECT_EQ(Json::parse(posted[0]), Json::parse(answer_ok_message(3, "dev")));

  // Not started by the user, as when the server reloads its page; being on the host's origin is
  // enough for it to go ahead.
  auto navigation = make_com<ICoreWebView2NavigationStartingEventArgs, FakeNavigationArgs>(
      L"http://127.0.0.1:1420/index.html", FALSE);
  EXPECT_EQ(development.on_navigation_starting(navigation.Get()), S_OK);
  EXPECT_FALSE(static_cast<FakeNavigationArgs*>(navigation.Get())->cancelled());
}

TEST_F(PageHostTest, ACallFromThePageIsAnsweredThroughTheWebMessageChannel) {
  // The accented text crosses both conversions, UTF-16 to UTF-8 on the way in and back again for
  // the answer, so an error in either would show.
  message(L"velarto://app/index.html", LR"({"id":7,"cmd":"echo","args":{"text":"olá, ção"}})");
  EXPECT_EQ(echoes, 1);
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(Json::parse(posted[0]), Json::parse(answer_ok_message(7, "olá, ção")));

  // An unknown command is still answered, with the id of its call, so the page can match the
  // refusal to the request it is waiting on. The first answer remains in posted, hence index 1.
  message(L"velarto://app/index.html", LR"({"id":8,"cmd":"nao.existe","args":{}})");
  ASSERT_EQ(posted.size(), 2u);
  const Json refused = Json::parse(posted[1]);
  EXPECT_EQ(refused["id"], 8);
  EXPECT_TRUE(refused.contains("err")) << posted[1];
}

TEST_F(PageHostTest, MessagesFromAnythingButThePageAreDroppedUnanswered) {
  const std::wstring call = LR"({"id":1,"cmd":"echo","args":{"text":"x"}})";
  // The call itself is valid, so its source is the sole reason to drop it. The list includes two
  // lookalikes of the origin, the development server (which this host wasn't built for), and an
  // empty source.
  for (const wchar_t* source : {L"https://example.com/", L"velarto://app.example/index.html", L"velarto://apps/",
                                L"http://127.0.0.1:1420/", L"about:blank", L""})
    message(source, call);
  // A page message that is not text is not a bridge call.
  message(L"velarto://app/index.html", std::nullopt);
  // Both are checked: the command must not run, and the sender must not learn that anything
  // received its message.
  EXPECT_EQ(echoes, 0);
  EXPECT_TRUE(posted.empty());
}

TEST_F(PageHostTest, EventsReachThePageAsJson) {
  // The object passed in becomes the data member of a message whose event is "process". Unlike an
  // answer it goes out without a call from the page before it.
  page.send(event_message(Json{{"kind", "stdout"}, {"handle", 3}, {"text", "linha ✓"}}));
  ASSERT_EQ(posted.size(), 1u);
  const Json event = Json::parse(posted[0]);
  EXPECT_EQ(event["event"], "process");
  EXPECT_EQ(event["data"]["text"], "linha ✓");
}

TEST_F(PageHostTest, NothingIsPostedBeforeTheWebViewExists) {
  // Unlike the fixture's page, this host is never given a post function, which is its state until
  // a web view is there to receive messages.
  PageHost early(std::string(config::kAssetOrigin), {assets::kAssetTable, assets::kAssetCount}, dispatcher, opener);
  early.send(answer_ok_message(1, nullptr));  // must not crash nor reach anyone
  EXPECT_TRUE(posted.empty());
}

// One row for both suites below. NewWindowTest doesn't read cancelled, since it expects the
// request to be handled in each case.
struct LeaveCase {
  const wchar_t* uri;
  BOOL user_initiated;
  bool cancelled;
  bool opened_outside;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// LeaveCase. Without it a failing row would be printed as raw bytes.
void PrintTo(const LeaveCase& c, std::ostream* os) { *os << to_utf8(c.uri) << " user=" << c.user_initiated; }

class NavigationTest : public PageHostTest, public ::testing::WithParamInterface<LeaveCase> {};

TEST_P(NavigationTest, OnlyThePageStaysAndOnlyWhatTheUserAskedForOpensOutside) {
  const LeaveCase& c = GetParam();
  auto args = make_com<ICoreWebView2NavigationStartingEventArgs, FakeNavigationArgs>(c.uri, c.user_initiated);
  EXPECT_EQ(page.on_navigation_starting(args.Get()), S_OK);
  // Compared with FALSE first because BOOL is an integer, and a nonzero value other than 1 would
  // not equal true.
  EXPECT_EQ(static_cast<FakeNavigationArgs*>(args.Get())->cancelled() != FALSE, c.cancelled);
  // Compares the whole list, so opening an address twice, or in altered form, fails as well.
  EXPECT_EQ(opener.urls, c.opened_outside ? std::vector<std::string>{to_utf8(c.uri)} : std::vector<std::string>{});
}

// The page's own address stays, whoever started it. The same kind of web address is cancelled in
// both cases but opened outside only with the user's action. A file or a lookalike of the origin
// is cancelled and goes nowhere, even when the user asked.
INSTANTIATE_TEST_SUITE_P(Table, NavigationTest,
                         ::testing::Values(LeaveCase{L"velarto://app/index.html", FALSE, false, false},
                                           LeaveCase{L"velarto://app/index.html", TRUE, false, false},
                                           LeaveCase{L"https://vercel.com/meu-app", TRUE, true, true},
                                           LeaveCase{L"mailto:suporte@velarto.app", TRUE, true, true},
                                           LeaveCase{L"https://example.com/", FALSE, true, false},
                                           LeaveCase{L"file:///C:/Windows/win.ini", TRUE, true, false},
                                           LeaveCase{L"velarto://app.example/", TRUE, true, false}));

class NewWindowTest : public PageHostTest, public ::testing::WithParamInterface<LeaveCase> {};

TEST_P(NewWindowTest, NoWindowEverOpensInsideAndOnlyWhatTheUserAskedForOpensOutside) {
  const LeaveCase& c = GetParam();
  auto args = make_com<ICoreWebView2NewWindowRequestedEventArgs, FakeNewWindowArgs>(c.uri, c.user_initiated);
  EXPECT_EQ(page.on_new_window(args.Get()), S_OK);
  auto* fake = static_cast<FakeNewWindowArgs*>(args.Get());
  // Handled without a window is what refuses the request; left unhandled, WebView2 would open a
  // window of its own.
  EXPECT_TRUE(fake->handled());
  EXPECT_FALSE(fake->window_given());
  EXPECT_EQ(opener.urls, c.opened_outside ? std::vector<std::string>{to_utf8(c.uri)} : std::vector<std::string>{});
}

// The first row differs from navigation: the page's own address is refused too when it asks for a
// new window, and isn't passed to the opener. The javascript row shows that a user's action alone
// doesn't get an address opened; its scheme counts as well.
INSTANTIATE_TEST_SUITE_P(Table, NewWindowTest,
                         ::testing::Values(LeaveCase{L"velarto://app/index.html", TRUE, true, false},
                                           LeaveCase{L"https://vercel.com/meu-app", TRUE, true, true},
                                           LeaveCase{L"https://vercel.com/meu-app", FALSE, true, false},
                                           LeaveCase{L"javascript:alert(1)", TRUE, true, false}));

}  // namespace
}  // namespace velarto::windows
