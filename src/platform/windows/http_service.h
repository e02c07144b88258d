#pragma once
// HTTP over WinHTTP. The allow-list has been checked before a request gets
// here; redirects are never followed, so a request can only reach the address
// that was admitted. Each request's blocking calls run on the runtime's
// blocking workers; answers come back on the main thread. Time-outs as the
// Linux service's (60 s for connecting, sending and each wait for data).
#include <map>
#include <memory>
#include <string>

#include "core/platform.h"

namespace velarto::windows {

struct HttpTimeouts {
  int resolve_ms = 60000;
  int connect_ms = 60000;
  int send_ms = 60000;
  int receive_ms = 60000;
};

// A Portuguese sentence for a WinHTTP failure (ERROR_WINHTTP_*).
std::string http_error_text(unsigned long code);

class WinHttpService final : public HttpService {
 public:
  explicit WinHttpService(Runtime& runtime, HttpTimeouts timeouts = {});
  ~WinHttpService() override;
  WinHttpService(const WinHttpService&) = delete;
  WinHttpService& operator=(const WinHttpService&) = delete;

  void send(int rid, const Request& request, std::function<void(Result<Json>)> done) override;
  void read_body(int rid, std::function<void(Result<Json>)> done) override;
  void cancel(int rid) override;

  struct Session;
  struct Exchange;

 private:
  void settle(int rid, const std::shared_ptr<Exchange>& exchange, Result<Json> result, bool finished);

  Runtime& runtime_;
  std::shared_ptr<Session> session_;
  std::shared_ptr<bool> alive_;
  std::map<int, std::shared_ptr<Exchange>> exchanges_;  // main thread only
};

}  // namespace velarto::windows
