/*
 * Implements the COM objects through which WebView2 reads its environment options and custom
 * schemes. page_environment_options describes the page's scheme and hands it to
 * make_environment_options, which builds an EnvironmentOptions holding one SchemeRegistration per
 * CustomScheme. What the text and list getters return belongs to the caller: strings and arrays to
 * free with CoTaskMemFree, registrations to release. Getters check their out pointers before
 * writing and answer E_POINTER for null.
 */
#include "platform/windows/environment_options.h"

#include <optional>

#include "core/config.h"
#include "platform/windows/com_object.h"
#include "platform/windows/wide_text.h"

namespace velarto::windows {

namespace {

// As the SDK's own options class answers: nullptr for what was never set (or
// was set to nullptr), a copy otherwise.
HRESULT copy_or_null(const std::optional<std::wstring>& text, LPWSTR* out) {
  if (!out) return E_POINTER;
  if (!text) {
    *out = nullptr;
    return S_OK;
  }
  return co_task_copy(*text, out);
}

// Keeps null apart from empty text: nullptr becomes "not set", while L"" is stored as a set, empty
// value.
std::optional<std::wstring> text_or_null(LPCWSTR value) {
  return value ? std::optional<std::wstring>(value) : std::nullopt;
}

// One custom scheme as the runtime sees it. It owns its copy of the CustomScheme, so the put and
// set calls change this object and not the struct it was made from.
class SchemeRegistration final : public ComObject<ICoreWebView2CustomSchemeRegistration> {
 public:
  explicit SchemeRegistration(CustomScheme scheme) : scheme_(std::move(scheme)) {}

  HRESULT STDMETHODCALLTYPE get_SchemeName(LPWSTR* name) override { return co_task_copy(scheme_.name, name); }
  HRESULT STDMETHODCALLTYPE get_TreatAsSecure(BOOL* value) override {
    if (!value) return E_POINTER;
    *value = scheme_.treat_as_secure;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_TreatAsSecure(BOOL value) override {
    // Stored as bool, so any non-zero BOOL reads back as 1.
    scheme_.treat_as_secure = value;
    return S_OK;
  }
  // The outputs are cleared first and filled only once the whole list is built, so a failure
  // leaves a count of 0 and no list. For two origins the caller receives three allocations: the
  // array and each of its two strings.
  HRESULT STDMETHODCALLTYPE GetAllowedOrigins(UINT32* count, LPWSTR** origins) override {
    if (!count || !origins) return E_POINTER;
    *count = 0;
    *origins = nullptr;
    if (scheme_.allowed_origins.empty()) return S_OK;
    auto* list = static_cast<LPWSTR*>(CoTaskMemAlloc(scheme_.allowed_origins.size() * sizeof(LPWSTR)));
    if (!list) return E_OUTOFMEMORY;
    for (UINT32 i = 0; i < scheme_.allowed_origins.size(); ++i) {
      // Undoes a half-built list: if the copy at i = 2 fails, strings 0 and 1 are freed, then the
      // array. Slots from i on hold nothing to free.
      if (FAILED(co_task_copy(scheme_.allowed_origins[i], &list[i]))) {
        for (UINT32 j = 0; j < i; ++j) CoTaskMemFree(list[j]);
        CoTaskMemFree(list);
        return E_OUTOFMEMORY;
      }
    }
    *count = static_cast<UINT32>(scheme_.allowed_origins.size());
    *origins = list;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetAllowedOrigins(UINT32 count, LPCWSTR* origins) override {
    // A null array is accepted with a count of 0, which empties the list.
    if (count && !origins) return E_POINTER;
    scheme_.allowed_origins.assign(origins, origins + count);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_HasAuthorityComponent(BOOL* value) override {
    if (!value) return E_POINTER;
    *value = scheme_.has_authority_component;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_HasAuthorityComponent(BOOL value) override {
    scheme_.has_authority_component = value;
    return S_OK;
  }

 private:
  CustomScheme scheme_;
};

// The settings and the scheme list sit on two separate interfaces, both answered by this one
// object. The object starts with the target version and the schemes; arguments and language stay
// unset until they are put.
class EnvironmentOptions final : public ComObject<ICoreWebView2EnvironmentOptions, ICoreWebView2EnvironmentOptions4> {
 public:
  EnvironmentOptions(std::wstring target_version, const std::vector<CustomScheme>& schemes)
      : target_version_(std::move(target_version)) {
    // Each scheme is copied into its own registration, so the vector passed in need not outlive
    // the constructor.
    for (const auto& scheme : schemes)
      schemes_.push_back(make_com<ICoreWebView2CustomSchemeRegistration, SchemeRegistration>(scheme));
  }

  HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override {
    return copy_or_null(arguments_, value);
  }
  HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR value) override {
    arguments_ = text_or_null(value);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override { return copy_or_null(language_, value); }
  HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR value) override {
    language_ = text_or_null(value);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override {
    return copy_or_null(target_version_, value);
  }
  HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR value) override {
    target_version_ = text_or_null(value);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) override {
    if (!allow) return E_POINTER;
    *allow = single_sign_on_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL allow) override {
    single_sign_on_ = allow;
    return S_OK;
  }

  // Follows the same pattern as GetAllowedOrigins, but the array holds interface pointers: the
  // caller releases each one and then frees the array.
  HRESULT STDMETHODCALLTYPE GetCustomSchemeRegistrations(UINT32* count,
                                                         ICoreWebView2CustomSchemeRegistration*** list) override {
    if (!count || !list) return E_POINTER;
    *count = 0;
    *list = nullptr;
    if (schemes_.empty()) return S_OK;
    auto* out = static_cast<ICoreWebView2CustomSchemeRegistration**>(
        CoTaskMemAlloc(schemes_.size() * sizeof(ICoreWebView2CustomSchemeRegistration*)));
    if (!out) return E_OUTOFMEMORY;
    for (std::size_t i = 0; i < schemes_.size(); ++i) {
      out[i] = schemes_[i].Get();
      // Get() lends the pointer without a new reference. Without this AddRef the caller's Release
      // would use up the reference that schemes_ holds, leaving it with a dangling pointer.
      out[i]->AddRef();
    }
    *count = static_cast<UINT32>(schemes_.size());
    *list = out;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetCustomSchemeRegistrations(UINT32 count,
                                                         ICoreWebView2CustomSchemeRegistration** list) override {
    // The new list replaces the old one entirely; a count of 0 clears it, and the list may then be
    // null.
    if (count && !list) return E_POINTER;
    schemes_.assign(list, list + count);
    return S_OK;
  }

 private:
  // These three stay empty until set, and their getters then answer nullptr with S_OK instead of
  // an empty string.
  std::optional<std::wstring> arguments_;
  std::optional<std::wstring> language_;
  std::optional<std::wstring> target_version_;
  BOOL single_sign_on_ = FALSE;
  std::vector<ComPtr<ICoreWebView2CustomSchemeRegistration>> schemes_;
};

}  // namespace

// An empty version text still counts as set, so its getter returns an empty string and not
// nullptr.
ComPtr<ICoreWebView2EnvironmentOptions> make_environment_options(std::wstring target_compatible_version,
                                                                 std::vector<CustomScheme> schemes) {
  return make_com<ICoreWebView2EnvironmentOptions, EnvironmentOptions>(std::move(target_compatible_version), schemes);
}

// The scheme's name and its allowed origin are separate config values that must agree: if the
// origin is not the one the page really has under that scheme, its POSTs are refused.
ComPtr<ICoreWebView2EnvironmentOptions> page_environment_options() {
  // Requests that carry an Origin (every POST, same-origin ones too) are refused
  // for a custom scheme unless that origin is listed: the page's own is.
  return make_environment_options(VELARTO_WEBVIEW2_TARGET_VERSION,
                                  {CustomScheme{.name = to_wide(config::kAssetScheme),
                                                .treat_as_secure = true,
                                                .has_authority_component = true,
                                                .allowed_origins = {to_wide(config::kAssetOrigin)}}});
}

}  // namespace velarto::windows
