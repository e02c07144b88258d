// The WinHTTP service against a small Velarto server of its own on
// 127.0.0.1: the server's two routes as the real one answers them, plus the
// answers that matter to the service (a redirect, silence, a stalled body).
// clang-format off
#include "platform/windows/win32.h"
#include <winsock2.h>
#include <ws2tcpip.h>
// clang-format on

#include "platform/windows/http_service.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/host_services.h"
#include "platform/windows/win32_runtime.h"
#include "windows_test_support.h"

namespace velarto::windows {
namespace {

using namespace std::chrono_literals;

// One request as the server parsed it. The path keeps its query, and a header sent twice keeps
// only its last value.
struct Received {
  std::string method;
  std::string path;
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
};

// Raw bytes to send back; `stall` keeps the connection open with nothing
// more until the server stops.
struct Answer {
  std::string bytes;
  bool stall = false;
};

// Builds a complete answer whose Content-Length is the byte size of the body. Anything in extra
// must be whole header lines, each with its own line end, as in the Location of the redirect test.
// Connection: close fits a server that answers one request per connection.
std::string response(int status, const std::string& reason, const std::string& type, const std::string& body,
                     const std::string& extra = "") {
  return "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\nContent-Type: " + type +
         "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" + extra + "Connection: close\r\n\r\n" + body;
}

// One thread accepts connections and starts another thread for each, which reads a request,
// records it, looks up its route and sends the answer. mutex_ guards the routes, the recorded
// requests and the stop flag, since tests use them while the threads run.
class FakeVelartoServer {
 public:
  using Route = std::function<Answer(const Received&)>;

  FakeVelartoServer() {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    listener_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port, which getsockname reads back below; no fixed port
    // can then clash with another program or test run.
    address.sin_port = 0;
    bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(listener_, 16);
    int length = sizeof address;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    // The real server's routes.
    routes_["GET /up"] = [](const Received&) { return Answer{response(200, "OK", "text/plain", "ok")}; };
    // The name from the request body returns inside the key: "meu-app" gives "pk_test_meu-app". A
    // test can thus tell from the answer that its body arrived.
    routes_["POST /api/admin/projects"] = [](const Received& request) {
      const std::string name = Json::parse(request.body).value("name", "");
      const Json body = {{"project", {{"id", 100}, {"name", name}}}, {"api_key", "pk_test_" + name}};
      return Answer{response(201, "Created", "application/json", body.dump())};
    };
    // Started last, because the thread uses the listening socket and the members set up before it.
    accepter_ = std::thread([this] { accept_loop(); });
  }

  // The order matters. The flag and the notification free stalled connections, and closing the
  // listener makes accept fail, which ends the accept loop. Only once that thread is joined does
  // connections_ stop growing, so it can be walked and joined. A connection still in recv holds
  // this up until its client sends or closes.
  ~FakeVelartoServer() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    stopped_.notify_all();
    closesocket(listener_);
    accepter_.join();
    for (auto& connection : connections_) connection.join();
    WSACleanup();
  }

  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  int port() const { return port_; }
  // Adds a route or replaces one while the server runs. The key is the method, a space and the
  // path without its query, as in "GET /up".
  void route(const std::string& key, Route route) {
    std::lock_guard lock(mutex_);
    routes_[key] = std::move(route);
  }
  // Returns a copy, so a test can look through it while connection threads go on recording.
  std::vector<Received> requests() {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  // Counts accepted connections, including those that never send a full request, so zero shows
  // more than an empty requests() would.
  int connections() const { return accepted_; }

 private:
  void accept_loop() {
    for (;;) {
      SOCKET client = accept(listener_, nullptr, nullptr);
      if (client == INVALID_SOCKET) return;
      ++accepted_;
      // Only the accepting thread touches connections_ until the destructor has joined it, so the
      // vector needs no lock.
      connections_.emplace_back([this, client] { serve(client); });
    }
  }

  void serve(SOCKET client) {
    std::string data;
    char buffer[8192];
    std::size_t head_end;
    // A request may arrive in several pieces, so reading goes on until the blank line that ends
    // the headers. The last piece may already hold the start of the body.
    while ((head_end = data.find("\r\n\r\n")) == std::string::npos) {
      const int read = recv(client, buffer, sizeof buffer, 0);
      if (read <= 0) return (void)closesocket(client);
      data.append(buffer, read);
    }
    Received request;
    const std::string head = data.substr(0, head_end);
    std::size_t line_end = head.find("\r\n");
    const std::string first = head.substr(0, line_end);
    request.method = first.substr(0, first.find(' '));
    // The path lies between the first and the last space. In "GET /up?x=1 HTTP/1.1" these are at 3
    // and 11, so 7 characters are taken from 4.
    request.path = first.substr(first.find(' ') + 1, first.rfind(' ') - first.find(' ') - 1);
    // line_end marks the line break before the header to be read. The last header has no break
    // after it, so next becomes npos and the loop ends after that line.
    while (line_end != std::string::npos && line_end < head.size()) {
      const std::size_t next = head.find("\r\n", line_end + 2);
      const std::string line =
          head.substr(line_end + 2, next == std::string::npos ? std::string::npos : next - line_end - 2);
      const std::size_t colon = line.find(':');
      if (colon != std::string::npos) {
        std::string name = line.substr(0, colon);
        // Header names are case-insensitive in HTTP; folding them lets tests look up
        // "authorization" however the client wrote it.
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        request.headers[name] = line.substr(line.find_first_not_of(' ', colon + 1));
      }
      line_end = next;
    }
    const std::size_t length =
        request.headers.count("content-length") ? std::stoul(request.headers["content-length"]) : 0;
    // Starts with the body bytes that came along with the headers; the loop below fetches the
    // rest, up to the announced length or until the client closes.
    request.body = data.substr(head_end + 4);
    while (request.body.size() < length) {
      const int read = recv(client, buffer, sizeof buffer, 0);
      if (read <= 0) break;
      request.body.append(buffer, read);
    }
    // The route is copied under the lock but runs without it, so a handler holds up neither other
    // connections nor requests().
    Route route;
    {
      std::lock_guard lock(mutex_);
      // Recorded before the answer is made, so a test can wait for a request to arrive even when
      // its answer never comes.
      requests_.push_back(request);
      auto it = routes_.find(request.method + " " + request.path.substr(0, request.path.find('?')));
      if (it != routes_.end()) route = it->second;
    }
    const Answer answer =
        route ? route(request) : Answer{response(404, "Not Found", "application/json", R"({"message":"not found"})")};
    send(client, answer.bytes.data(), static_cast<int>(answer.bytes.size()), 0);
    if (answer.stall) {
      std::unique_lock lock(mutex_);
      // The wait gives up the mutex while it sleeps, so other connections go on. Checking
      // stopping_ also covers a stop signalled before the wait began.
      stopped_.wait(lock, [this] { return stopping_; });
    }
    shutdown(client, SD_SEND);
    closesocket(client);
  }

  SOCKET listener_ = INVALID_SOCKET;
  int port_ = 0;
  std::thread accepter_;
  std::vector<std::thread> connections_;
  std::atomic<int> accepted_{0};
  std::mutex mutex_;
  std::condition_variable stopped_;
  bool stopping_ = false;
  std::map<std::string, Route> routes_;
  std::vector<Received> requests_;
};

// Runs the main loop until `done`, or fails the test after `limit`.
void wait_for(Win32Runtime& runtime, const std::function<bool()>& done, std::chrono::milliseconds limit = 20s) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  const UINT_PTR timer = SetTimer(nullptr, 0, 50, nullptr);  // wakes the loop to look at the clock
  // The loop ends on the answer or on the deadline, and the check after it tells which. Without
  // the timer, a loop with no messages might never evaluate the deadline.
  runtime.run_until([&] { return done() || std::chrono::steady_clock::now() > deadline; });
  KillTimer(nullptr, timer);
  // ASSERT leaves only this function. The calling test goes on and sees an outcome that has not
  // arrived, still holding its initial failure.
  ASSERT_TRUE(done()) << "no answer in time";
}

// Collects one asynchronous answer. The sink keeps a pointer to this object, so the Outcome must
// stay in place until the answer has come. The result starts as a failure, so no answer cannot
// pass for success.
struct Outcome {
  bool arrived = false;
  Result<Json> result = fail("");
  std::function<void(Result<Json>)> sink() {
    return [this](Result<Json> answer) {
      arrived = true;
      result = std::move(answer);
    };
  }
};

class HttpServiceTest : public ::testing::Test {
 protected:
  // Makes the asynchronous call look synchronous by running the main loop until the sink is
  // called. The result holds only the status; the body is fetched through read_body with the same
  // id.
  Result<Json> send(WinHttpService& service, int rid, HttpService::Request request) {
    Outcome outcome;
    service.send(rid, request, outcome.sink());
    wait_for(runtime, [&] { return outcome.arrived; });
    return outcome.result;
  }
  Result<Json> read_body(WinHttpService& service, int rid) {
    Outcome outcome;
    service.read_body(rid, outcome.sink());
    wait_for(runtime, [&] { return outcome.arrived; });
    return outcome.result;
  }

  // Members are destroyed in reverse order: the service goes before the server and before the
  // runtime it was built on. Keep this order when adding members.
  Win32Runtime runtime;
  FakeVelartoServer server;
  WinHttpService http{runtime};
};

TEST_F(HttpServiceTest, AProjectIsRegisteredWithItsHeadersAndBodyAndTheAnswerIsRead) {
  HttpService::Request request{"POST",
                               server.url("/api/admin/projects"),
                               {{"Authorization", "Bearer chave-secreta"}, {"Content-Type", "application/json"}},
                               R"({"name":"meu-app"})"};
  auto head = send(http, 1, request);
  ASSERT_TRUE(head) << head.error();
  EXPECT_EQ(*head, (Json{{"status", 201}}));
  auto body = read_body(http, 1);
  ASSERT_TRUE(body) << body.error();
  const Json answer = Json::parse(body->get<std::string>());
  // Only a request body that arrived intact can produce this key, as the server builds it from the
  // name it parsed.
  EXPECT_EQ(answer["api_key"], "pk_test_meu-app");

  const auto seen = server.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].path, "/api/admin/projects");
  EXPECT_EQ(seen[0].headers.at("authorization"), "Bearer chave-secreta");
  EXPECT_EQ(seen[0].headers.at("content-type"), "application/json");
  EXPECT_EQ(seen[0].body, R"({"name":"meu-app"})");
  // The body has been read: the request is over.
  EXPECT_FALSE(read_body(http, 1));
}

TEST_F(HttpServiceTest, EveryStatusIsAnAnswerNotAFailure) {
  server.route("GET /quebrado", [](const Received&) {
    return Answer{response(500, "Internal Server Error", "application/json", R"({"message":"falhou"})")};
  });
  struct Case {
    const char* path;
    int status;
    const char* body;
  };
  // Each case takes a fresh id with ++rid, and its body is then read under that same id.
  int rid = 10;
  for (const Case& c : {Case{"/up?x=1#fragmento", 200, "ok"}, Case{"/nao-existe", 404, R"({"message":"not found"})"},
                        Case{"/quebrado", 500, R"({"message":"falhou"})"}}) {
    auto head = send(http, ++rid, {"GET", server.url(c.path), {}, std::nullopt});
    ASSERT_TRUE(head) << c.path << ": " << head.error();
    EXPECT_EQ((*head)["status"], c.status) << c.path;
    auto body = read_body(http, rid);
    ASSERT_TRUE(body) << body.error();
    EXPECT_EQ(*body, c.body) << c.path;
  }
  // The fragment stays with the client.
  EXPECT_EQ(server.requests().front().path, "/up?x=1");
}

TEST_F(HttpServiceTest, ARedirectIsAnsweredAsItIsAndNeverFollowed) {
  server.route("GET /antigo", [this](const Received&) {
    return Answer{response(302, "Found", "text/plain", "", "Location: " + server.url("/up") + "\r\n")};
  });
  auto head = send(http, 1, {"GET", server.url("/antigo"), {}, std::nullopt});
  ASSERT_TRUE(head) << head.error();
  EXPECT_EQ((*head)["status"], 302);
  // The redirect has an empty body, and reading it still succeeds; an empty body is not an error.
  ASSERT_TRUE(read_body(http, 1));
  const auto seen = server.requests();
  // Had the redirect been followed, a second request, for /up, would be recorded here.
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].path, "/antigo");
}

TEST_F(HttpServiceTest, TextThatIsNotUtf8KeepsItsValidPartsAndLargeBodiesArriveWhole) {
  // 3 MiB plus 17 bytes, 3145745 in all, is not a multiple of any usual buffer size, so the body
  // takes many reads and ends in a partial one.
  const std::string large(3 * 1024 * 1024 + 17, 'x');
  server.route("GET /grande", [&](const Received&) { return Answer{response(200, "OK", "text/plain", large)}; });
  server.route("GET /latin1",
               [](const Received&) { return Answer{response(200, "OK", "text/plain", "ol\xe1 \xc3\xa7\xc3\xa3o")}; });
  ASSERT_TRUE(send(http, 1, {"GET", server.url("/grande"), {}, std::nullopt}));
  auto body = read_body(http, 1);
  ASSERT_TRUE(body) << body.error();
  EXPECT_EQ(body->get<std::string>().size(), large.size());
  ASSERT_TRUE(send(http, 2, {"GET", server.url("/latin1"), {}, std::nullopt}));
  body = read_body(http, 2);
  ASSERT_TRUE(body) << body.error();
  // Byte E1 is á in Latin-1, but followed by a space it is no valid UTF-8 sequence, so it becomes
  // U+FFFD (EF BF BD). The valid sequences after it stay as they are.
  EXPECT_EQ(*body, "ol\xef\xbf\xbd \xc3\xa7\xc3\xa3o");
}

TEST_F(HttpServiceTest, SilenceAndAStalledBodyEndInATimeOut) {
  // Only the receive limit is short, so the time-out has to come from waiting for the server's
  // data. At 300 ms it falls well inside the 20 seconds wait_for allows.
  WinHttpService impatient(runtime,
                           HttpTimeouts{.resolve_ms = 2000, .connect_ms = 2000, .send_ms = 2000, .receive_ms = 300});
  server.route("GET /silencio", [](const Received&) { return Answer{"", true}; });
  server.route("GET /lento", [](const Received&) {
    // Announces 100 bytes and sends one. The headers are complete, so send succeeds with status
    // 200, and only the reading of the body runs into the limit.
    return Answer{"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 100\r\n\r\n{", true};
  });
  auto head = send(impatient, 1, {"GET", server.url("/silencio"), {}, std::nullopt});
  ASSERT_FALSE(head);
  EXPECT_EQ(head.error(), "O servidor não respondeu a tempo.");

  head = send(impatient, 2, {"GET", server.url("/lento"), {}, std::nullopt});
  ASSERT_TRUE(head) << head.error();
  EXPECT_EQ((*head)["status"], 200);
  auto body = read_body(impatient, 2);
  ASSERT_FALSE(body);
  EXPECT_EQ(body.error(), "O servidor não respondeu a tempo.");
}

TEST_F(HttpServiceTest, ACancelAnswersAtOnceWhateverTheServerDoes) {
  server.route("GET /silencio", [](const Received&) { return Answer{"", true}; });
  server.route("GET /lento", [](const Received&) {
    return Answer{"HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 100\r\n\r\n{", true};
  });
  Outcome waiting;
  http.send(1, {"GET", server.url("/silencio"), {}, std::nullopt}, waiting.sink());
  // Waiting until the server has recorded the request makes sure the cancel meets one that is
  // truly under way, not one still to be sent.
  wait_for(runtime, [&] { return !server.requests().empty(); });
  http.cancel(1);
  // No loop runs between the cancel and this check, so the sink must have been called before
  // cancel returned.
  ASSERT_TRUE(waiting.arrived);
  EXPECT_EQ(waiting.result.error(), "A requisição foi cancelada.");

  ASSERT_TRUE(send(http, 2, {"GET", server.url("/lento"), {}, std::nullopt}));
  Outcome reading;
  http.read_body(2, reading.sink());
  // Cancelled while the body is being read: the headers came, but 99 of the 100 announced bytes
  // never will.
  http.cancel(2);
  ASSERT_TRUE(reading.arrived);
  EXPECT_EQ(reading.result.error(), "A requisição foi cancelada.");
  // Over: nothing more comes for either, and the ids are free again.
  EXPECT_FALSE(read_body(http, 2));
  // Id 1 belonged to the cancelled request; a new request under it must get its own answer and not
  // the old cancellation.
  auto again = send(http, 1, {"GET", server.url("/up"), {}, std::nullopt});
  EXPECT_TRUE(again) << again.error();
}

TEST_F(HttpServiceTest, RequestsThatCannotBeSentAreRefusedWithAReason) {
  struct Case {
    HttpService::Request request;
    const char* error_starts;
  };
  // A line break in a header value or in the method would let the caller write extra lines into
  // the request, so such text has to be refused, not passed on. The last case has a well-formed
  // address with a scheme other than HTTP.
  const Case cases[] = {
      {{"GET", server.url("/up"), {{"X-Injetado", "a\r\nHost: outro"}}, std::nullopt}, "Cabeçalho HTTP inválido"},
      {{"GET", server.url("/up"), {{"Nome Com Espaço", "a"}}, std::nullopt}, "Cabeçalho HTTP inválido"},
      {{"GET /up HTTP/1.1\r\n", server.url("/up"), {}, std::nullopt}, "Método HTTP inválido"},
      {{"GET", "ftp://127.0.0.1/arquivo", {}, std::nullopt}, "Endereço inválido"},
  };
  int rid = 0;
  for (const Case& c : cases) {
    auto answer = send(http, ++rid, c.request);
    ASSERT_FALSE(answer) << c.request.url;
    EXPECT_TRUE(answer.error().starts_with(c.error_starts)) << answer.error();
  }
  // Checked before the closed-port case: the refusals above came without a single connection to
  // the server.
  EXPECT_EQ(server.connections(), 0);

  // A closed port: nobody listens there.
  SOCKET probe = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // With the port left at 0 the system assigns a free one. It is read back and the socket closed
  // without ever listening, so a connection to that port is refused.
  bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
  int length = sizeof address;
  getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
  closesocket(probe);
  auto refused = send(http, ++rid,
                      {"GET", "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/up", {}, std::nullopt});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Não foi possível conectar ao servidor.");
}

TEST_F(HttpServiceTest, TheAllowListIsCheckedBeforeAnyConnection) {
  Platform platform;
  platform.runtime = &runtime;
  platform.http = &http;
  Dispatcher dispatcher;
  // Puts the service behind the dispatcher, so the calls below take the way of a page's message:
  // JSON in, allow-list check, then the service.
  register_host_services(dispatcher, platform);
  std::vector<Json> answers;
  const auto call = [&](int id, const std::string& url) {
    const Json message = {
        {"id", id},
        {"cmd", "http.send"},
        {"args", {{"rid", id}, {"method", "GET"}, {"url", url}, {"headers", Json::object()}, {"body", nullptr}}}};
    dispatcher.dispatch(message.dump(), [&](const std::string& answer) { answers.push_back(Json::parse(answer)); });
  };
  const std::string port = std::to_string(server.port());
  // The same server under addresses the allow-list does not admit: nothing reaches it.
  call(1, "https://127.0.0.1:" + port + "/up");
  call(2, "http://127.0.0.2:" + port + "/up");
  call(3, "http://example.com/");
  // All three answers are there without the main loop having run, so the refusals are given during
  // dispatch itself.
  ASSERT_EQ(answers.size(), 3u);
  for (const Json& answer : answers) {
    ASSERT_TRUE(answer.contains("err")) << answer;
    EXPECT_TRUE(answer["err"].get<std::string>().starts_with("Endereço fora da lista de permitidos")) << answer;
  }
  EXPECT_EQ(server.connections(), 0);

  // Admitted, by the loopback name: it arrives.
  call(4, "http://localhost:" + port + "/up");
  // An admitted request does go over the network, so its answer comes only while the main loop
  // runs.
  wait_for(runtime, [&] { return answers.size() == 4; });
  EXPECT_EQ(answers[3]["ok"], (Json{{"status", 200}})) << answers[3];
}

// The window closes while a request waits for a slow server: the loop ends, the
// runtime shuts down and goes, then the service; the server answers later. The
// request's worker must then find only the runtime's shared part: its late
// answer is dropped (neither run nor destroyed) and the gone runtime untouched.
TEST(HttpServiceClosingTest, ClosingTheWindowDuringASlowRequestTouchesNothingThatIsGone) {
  // Held by pointer so that the test can destroy the service and the server at chosen moments,
  // before its own end.
  auto server = std::make_unique<FakeVelartoServer>();
  server->route("GET /lento", [](const Received&) { return Answer{"", true}; });
  testing::ClosingRuntime runtime;
  auto http = std::make_unique<WinHttpService>(runtime);
  bool answered = false;
  http->send(1, {"GET", server->url("/lento"), {}, std::nullopt}, [&](Result<Json>) { answered = true; });
  // The window must close while the request is waiting at the server; closing earlier would test a
  // request that had not got there.
  testing::wait_until([&] { return !server->requests().empty(); });
  ASSERT_EQ(server->requests().size(), 1u);

  // The counter is static, so it can be read after the runtime has closed, and other tests may
  // have raised it already. Only the difference from this value counts.
  const std::size_t dropped = Win32Runtime::dropped_count();
  runtime.close();
  http.reset();
  server.reset();  // the slow server gives up: the worker wakes
  // Waits for either ending, the answer dropped or a late call to the closed runtime, so a failure
  // shows in the checks below without using up the whole wait.
  testing::wait_until([&] { return Win32Runtime::dropped_count() > dropped || runtime.late_calls() > 0; });
  EXPECT_EQ(runtime.late_calls(), 0);
  EXPECT_EQ(Win32Runtime::dropped_count(), dropped + 1);
  // The callback holds a reference to a local variable; it must not have run, as the window it
  // would answer is closed.
  EXPECT_FALSE(answered);
}

}  // namespace
}  // namespace velarto::windows
