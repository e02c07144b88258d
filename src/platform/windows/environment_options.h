#pragma once
// The options handed to CreateCoreWebView2EnvironmentWithOptions, written by
// hand (the SDK's own options class needs WRL): the runtime version the SDK
// was built for, and the custom schemes to register.
#include <string>
#include <vector>

#include "platform/windows/webview2.h"

namespace velarto::windows {

struct CustomScheme {
  std::wstring name;
  bool treat_as_secure = false;
  bool has_authority_component = false;
  std::vector<std::wstring> allowed_origins;
};

ComPtr<ICoreWebView2EnvironmentOptions> make_environment_options(std::wstring target_compatible_version,
                                                                 std::vector<CustomScheme> schemes);

// The page's environment: the SDK's target version and the page's own scheme
// (secure, with an authority, its origin the one allowed to use it).
ComPtr<ICoreWebView2EnvironmentOptions> page_environment_options();

}  // namespace velarto::windows
