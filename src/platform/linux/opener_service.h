#pragma once
#include "core/platform.h"

namespace velarto::linux_backend {

// Opens addresses and paths with the desktop's default handlers.
class GioOpenerService final : public OpenerService {
 public:
  void open_url(const std::string& url, std::function<void(Result<void>)> done) override;
  void open_path(const std::string& path, std::function<void(Result<void>)> done) override;
  void reveal_item(const std::string& path, std::function<void(Result<void>)> done) override;
};

}  // namespace velarto::linux_backend
