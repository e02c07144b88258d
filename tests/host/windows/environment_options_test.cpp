// The hand-written options object the WebView2 loader reads.
#include "platform/windows/environment_options.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/windows/com_object.h"

namespace velarto::windows {
namespace {

using Getter = HRESULT (STDMETHODCALLTYPE ICoreWebView2EnvironmentOptions::*)(LPWSTR*);
using Setter = HRESULT (STDMETHODCALLTYPE ICoreWebView2EnvironmentOptions::*)(LPCWSTR);

// What a getter hands out: nothing (nullptr) or a text, which the caller frees.
std::optional<std::wstring> text_of(Getter getter, ICoreWebView2EnvironmentOptions* options) {
  // Starting from a junk non-null pointer means nullopt can come back only if the getter itself
  // stored nullptr; one that returned S_OK without writing would not pass for an unset text.
  LPWSTR value = reinterpret_cast<LPWSTR>(1);
  EXPECT_EQ((options->*getter)(&value), S_OK);
  if (!value) return std::nullopt;
  return take_co_task_text(value);
}

TEST(EnvironmentOptionsTest, CarriesTheTargetVersionAndThePagesSchemeAsTheLoaderAsksForThem) {
  auto options = page_environment_options();
  EXPECT_EQ(text_of(&ICoreWebView2EnvironmentOptions::get_TargetCompatibleBrowserVersion, options.Get()),
            VELARTO_WEBVIEW2_TARGET_VERSION);

  ComPtr<ICoreWebView2EnvironmentOptions4> schemes_side;
  ASSERT_EQ(options.As(&schemes_side), S_OK);
  // COM promises one IUnknown pointer per object, whichever interface is asked for it. Other
  // interface pointers of the same object may differ, so comparing options with schemes_side
  // directly would prove nothing.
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
  // Attach takes over the reference the call handed out without adding one, so the ComPtr releases
  // it exactly once. The array around it is a separate allocation, freed on the next line.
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
  // Every POST carries an Origin, the page's own included: the scheme admits that one.
  UINT32 origins = 0;
  LPWSTR* origin_list = nullptr;
  ASSERT_EQ(scheme->GetAllowedOrigins(&origins, &origin_list), S_OK);
  ASSERT_EQ(origins, 1u);
  // The text is taken out before the array goes, because its pointer is read from the array; both
  // are allocations of their own.
  EXPECT_EQ(take_co_task_text(origin_list[0]), L"velarto://app");
  CoTaskMemFree(origin_list);
}

// The loader reads an unset text as nullptr, as the SDK's own options class
// gives it; an empty text would be a value ("no arguments", "no language").
TEST(EnvironmentOptionsTest, AnUnsetTextIsNullAsTheSdksClassAnswersIt) {
  auto options = page_environment_options();
  struct Property {
    const char* name;
    Getter get;
    Setter put;
  };
  // Each property goes through the same steps: a text, then an empty text, then nullptr, with the
  // getter read after every put. This shows that empty and unset stay apart and that a value can
  // be withdrawn.
  for (const Property& p :
       {Property{"AdditionalBrowserArguments", &ICoreWebView2EnvironmentOptions::get_AdditionalBrowserArguments,
                 &ICoreWebView2EnvironmentOptions::put_AdditionalBrowserArguments},
        Property{"Language", &ICoreWebView2EnvironmentOptions::get_Language,
                 &ICoreWebView2EnvironmentOptions::put_Language},
        Property{"TargetCompatibleBrowserVersion", &ICoreWebView2EnvironmentOptions::get_TargetCompatibleBrowserVersion,
                 &ICoreWebView2EnvironmentOptions::put_TargetCompatibleBrowserVersion}}) {
    // The target version is already filled in by page_environment_options, so only the other two
    // can be expected to start unset.
    if (std::string(p.name) != "TargetCompatibleBrowserVersion")
      EXPECT_EQ(text_of(p.get, options.Get()), std::nullopt) << p.name;
    EXPECT_EQ((options.Get()->*p.put)(L"pt-BR"), S_OK);
    EXPECT_EQ(text_of(p.get, options.Get()), L"pt-BR") << p.name;
    EXPECT_EQ((options.Get()->*p.put)(L""), S_OK);
    EXPECT_EQ(text_of(p.get, options.Get()), L"") << p.name;
    // Putting nullptr takes the property back to unset; it must not be stored as an empty text.
    EXPECT_EQ((options.Get()->*p.put)(nullptr), S_OK);
    EXPECT_EQ(text_of(p.get, options.Get()), std::nullopt) << p.name;
  }
  EXPECT_EQ(options->get_Language(nullptr), E_POINTER);
}

TEST(EnvironmentOptionsTest, AHandlerCallsItsFunctionAndKeepsExceptionsOnOurSide) {
  int calls = 0;
  auto handler = make_handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
      [&](HRESULT result, ICoreWebView2Environment*) {
        ++calls;
        // The exception stands for a failure inside the callback. COM callers cannot handle C++
        // exceptions, so Invoke has to catch it and answer with a failure code, E_FAIL here.
        if (FAILED(result)) throw std::runtime_error("falhou");
        return S_OK;
      });
  EXPECT_EQ(handler->Invoke(S_OK, nullptr), S_OK);
  EXPECT_EQ(handler->Invoke(E_FAIL, nullptr), E_FAIL);
  EXPECT_EQ(calls, 2);
  // A handler made for the environment callback must not claim to be the controller one, or a
  // caller would invoke it through the wrong signature.
  ComPtr<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler> other;
  EXPECT_EQ(handler.As(&other), E_NOINTERFACE);
}

}  // namespace
}  // namespace velarto::windows
