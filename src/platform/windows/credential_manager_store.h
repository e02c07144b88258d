#pragma once
// The access key in the Windows Credential Manager: one generic credential
// owned by the application, readable only by the signed-in user.
#include <string>

#include "core/platform.h"

namespace velarto::windows {

// The entry's target name: the application identifier and what it holds.
inline constexpr wchar_t kAccessKeyTarget[] = L"com.velarto.hub/access-key";

class CredentialManagerStore final : public CredentialStore {
 public:
  explicit CredentialManagerStore(std::wstring target = kAccessKeyTarget);

  // The Credential Manager answers at once, so each call answers before it returns.
  void read(std::function<void(Result<std::optional<std::string>>)> done) override;
  void write(const std::string& secret, std::function<void(Result<void>)> done) override;
  void remove(std::function<void(Result<void>)> done) override;

  Result<std::optional<std::string>> read_now();
  Result<void> write_now(const std::string& secret);
  Result<void> remove_now();

 private:
  std::wstring target_;
};

}  // namespace velarto::windows
