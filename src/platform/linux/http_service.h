#pragma once
#include <libsoup/soup.h>

#include <map>

#include "core/platform.h"

namespace velarto::linux_backend {

// HTTP through libsoup. Redirects are not followed, so a request can never end
// up at an address the allow-list did not admit.
class SoupHttpService final : public HttpService {
 public:
  SoupHttpService();
  ~SoupHttpService() override;
  void send(int rid, const Request& request, std::function<void(Result<Json>)> done) override;
  void read_body(int rid, std::function<void(Result<Json>)> done) override;
  void cancel(int rid) override;

  struct Entry {
    GCancellable* cancellable = nullptr;
    GInputStream* body = nullptr;
    bool cancelled = false;
  };

 private:
  SoupSession* session_;
  std::map<int, Entry> entries_;
};

}  // namespace velarto::linux_backend
