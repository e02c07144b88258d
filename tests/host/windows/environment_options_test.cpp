// The hand-written options object the WebView2 loader reads.
#include "platform/windows/environment_options.h"

#include <gtest/gtest.h>

#include "platform/windows/com_object.h"

namespace velarto::windows {
namespace {

std::wstring text_of(HRESULT (STDMETHODCALLTYPE ICoreWebView2EnvironmentOptions::*getter)(LPWSTR*),
                     ICoreWebView2EnvironmentOptions* options) {
  LPWSTR value = nullptr;
  EXPECT_EQ((options->*getter)(&value), S_OK);
  return take_co_task_text(value);
}

TEST(EnvironmentOptionsTest, CarriesTheTargetVersionAndThePagesSchemeAsTheLoaderAsksForThem) {
  auto options = make_environment_options(
      L"156.0.4314.35", {CustomScheme{.name = L"velarto", .treat_as_secure = true, .has_authority_component = true}});
  EXPECT_EQ(text_of(&ICoreWebView2EnvironmentOptions::get_TargetCompatibleBrowserVersion, options.Get()),
            L"156.0.4314.35");
  EXPECT_EQ(text_of(&ICoreWebView2EnvironmentOptions::get_AdditionalBrowserArguments, options.Get()), L"");
  EXPECT_EQ(text_of(&ICoreWebView2EnvironmentOptions::get_Language, options.Get()), L"");

  ComPtr<ICoreWebView2EnvironmentOptions4> schemes_side;
  ASSERT_EQ(options.As(&schemes_side), S_OK);
  ComPtr<IUnknown> unknown_a, unknown_b;
  options.As(&unknown_a);
  schemes_side.As(&unknown_b);
  EXPECT_EQ(unknown_a.Get(), unknown_b.Get());  // one object, whichever side is asked
  ComPtr<ICoreWebView2Settings> not_here;
  EXPECT_EQ(options.As(&not_here), E_NOINTERFACE);

  UINT32 count = 0;
  ICoreWebView2CustomSchemeRegistration** list = nullptr;
  ASSERT_EQ(schemes_side->GetCustomSchemeRegistrations(&count, &list), S_OK);
  ASSERT_EQ(count, 1u);
  ComPtr<ICoreWebView2CustomSchemeRegistration> scheme;
  scheme.Attach(list[0]);
  CoTaskMemFree(list);
  LPWSTR name = nullptr;
  ASSERT_EQ(scheme->get_SchemeName(&name), S_OK);
  EXPECT_EQ(take_co_task_text(name), L"velarto");
  BOOL secure = FALSE, authority = FALSE;
  scheme->get_TreatAsSecure(&secure);
  scheme->get_HasAuthorityComponent(&authority);
  EXPECT_TRUE(secure);
  EXPECT_TRUE(authority);
  UINT32 origins = 7;
  LPWSTR* origin_list = nullptr;
  ASSERT_EQ(scheme->GetAllowedOrigins(&origins, &origin_list), S_OK);
  EXPECT_EQ(origins, 0u);  // no other origin may fetch the page's files
  EXPECT_EQ(origin_list, nullptr);
}

TEST(EnvironmentOptionsTest, AHandlerCallsItsFunctionAndKeepsExceptionsOnOurSide) {
  int calls = 0;
  auto handler = make_handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
      [&](HRESULT result, ICoreWebView2Environment*) {
        ++calls;
        if (FAILED(result)) throw std::runtime_error("falhou");
        return S_OK;
      });
  EXPECT_EQ(handler->Invoke(S_OK, nullptr), S_OK);
  EXPECT_EQ(handler->Invoke(E_FAIL, nullptr), E_FAIL);
  EXPECT_EQ(calls, 2);
  ComPtr<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler> other;
  EXPECT_EQ(handler.As(&other), E_NOINTERFACE);
}

}  // namespace
}  // namespace velarto::windows
