#pragma once
#include "core/platform.h"

namespace velarto::linux_backend {

// The access key in the Secret Service.
class SecretCredentialStore final : public CredentialStore {
 public:
  void read(std::function<void(Result<std::optional<std::string>>)> done) override;
  void write(const std::string& secret, std::function<void(Result<void>)> done) override;
  void remove(std::function<void(Result<void>)> done) override;
};

}  // namespace velarto::linux_backend
