#include "platform/windows/http_service.h"

// clang-format off
#include "platform/windows/win32.h"
#include <winhttp.h>
#include <winsock2.h>
// clang-format on

#include <mutex>
#include <utility>

#include "core/config.h"
#include "platform/windows/wide_text.h"

namespace velarto::windows {

namespace {

constexpr char kCancelled[] = "A requisição foi cancelada.";
constexpr char kUnknown[] = "Requisição desconhecida ou já encerrada.";

bool is_token(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text)
    if (c <= ' ' || c >= 127 || std::string_view("()<>@,;:\\\"/[]?={}").find(c) != std::string_view::npos) return false;
  return true;
}

// A header value that cannot start another header line.
bool is_header_value(std::string_view text) {
  return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

std::string last_error_text() { return http_error_text(GetLastError()); }

}  // namespace

std::string http_error_text(unsigned long code) {
  switch (code) {
    case ERROR_WINHTTP_TIMEOUT:
    case WSAETIMEDOUT:  // what Wine's WinHTTP reports for a body that stalls
      return "O servidor não respondeu a tempo.";
    case ERROR_WINHTTP_NAME_NOT_RESOLVED:
      return "O endereço do servidor não foi encontrado.";
    case ERROR_WINHTTP_CANNOT_CONNECT:
      return "Não foi possível conectar ao servidor.";
    case ERROR_WINHTTP_CONNECTION_ERROR:
      return "A conexão com o servidor foi interrompida.";
    case ERROR_WINHTTP_INVALID_SERVER_RESPONSE:
      return "O servidor enviou uma resposta inválida.";
    case ERROR_WINHTTP_SECURE_FAILURE:
    case ERROR_WINHTTP_SECURE_CHANNEL_ERROR:
    case ERROR_WINHTTP_SECURE_INVALID_CA:
    case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
    case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
    case ERROR_WINHTTP_SECURE_CERT_REVOKED:
    case ERROR_WINHTTP_SECURE_INVALID_CERT:
      return "A conexão segura com o servidor falhou.";
    case ERROR_WINHTTP_OPERATION_CANCELLED:
      return kCancelled;
    default:
      break;
  }
  // WinHTTP's own texts live in its module, not in the system's table.
  wchar_t* buffer = nullptr;
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_FROM_SYSTEM |
                         FORMAT_MESSAGE_IGNORE_INSERTS,
                     GetModuleHandleW(L"winhttp.dll"), code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text = length && buffer ? std::wstring(buffer, length) : L"";
  if (buffer) LocalFree(buffer);
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ' || text.back() == L'.'))
    text.pop_back();
  if (text.empty()) return "Falha na requisição HTTP (erro " + std::to_string(code) + ").";
  return "Falha na requisição HTTP: " + to_utf8(text) + " (erro " + std::to_string(code) + ").";
}

// The WinHTTP session: one for the service, closed after the last request
// that uses it.
struct WinHttpService::Session {
  HINTERNET handle = nullptr;
  HttpTimeouts timeouts;
  ~Session() {
    if (handle) WinHttpCloseHandle(handle);
  }
};

// One request. Its handles are closed by cancel (which ends a blocking call
// in progress) or when the last owner lets go.
struct WinHttpService::Exchange {
  std::mutex mutex;
  HINTERNET connection = nullptr;
  HINTERNET request = nullptr;
  bool cancelled = false;
  // Main thread only.
  std::function<void(Result<Json>)> pending;
  bool head_received = false;

  void close() {
    std::lock_guard lock(mutex);
    if (request) WinHttpCloseHandle(std::exchange(request, nullptr));
    if (connection) WinHttpCloseHandle(std::exchange(connection, nullptr));
  }
  HINTERNET current_request() {
    std::lock_guard lock(mutex);
    return cancelled ? nullptr : request;
  }
  ~Exchange() { close(); }
};

namespace {

// Blocking: connects, sends, and waits for the response head. Answers the status.
Result<Json> perform(WinHttpService::Session& session, WinHttpService::Exchange& exchange,
                     const HttpService::Request& request) {
  const std::wstring url = to_wide(request.url);
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  parts.dwSchemeLength = parts.dwHostNameLength = parts.dwUrlPathLength = parts.dwExtraInfoLength =
      static_cast<DWORD>(-1);
  if (!WinHttpCrackUrl(url.c_str(), 0, 0, &parts) ||
      (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS))
    return fail("Endereço inválido: " + request.url);
  const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
  std::wstring path = std::wstring(parts.lpszUrlPath, parts.dwUrlPathLength) +
                      std::wstring(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  path = path.substr(0, path.find(L'#'));  // the fragment never goes to the server
  if (path.empty()) path = L"/";

  HINTERNET connection = WinHttpConnect(session.handle, host.c_str(), parts.nPort, 0);
  if (!connection) return fail(last_error_text());
  HINTERNET handle = WinHttpOpenRequest(connection, to_wide(request.method).c_str(), path.c_str(), nullptr,
                                        WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                        parts.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0);
  if (!handle) {
    const DWORD error = GetLastError();
    WinHttpCloseHandle(connection);
    return fail(http_error_text(error));
  }
  {
    std::lock_guard lock(exchange.mutex);
    exchange.connection = connection;
    exchange.request = handle;
    if (exchange.cancelled) return fail(kCancelled);
  }

  const HttpTimeouts& t = session.timeouts;
  WinHttpSetTimeouts(handle, t.resolve_ms, t.connect_ms, t.send_ms, t.receive_ms);
  // The wait for the response head has a time-out of its own; it is the same one.
  DWORD head_ms = static_cast<DWORD>(t.receive_ms);
  WinHttpSetOption(handle, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &head_ms, sizeof head_ms);
  // Never follow a redirect: its target was not checked against the allow-list.
  DWORD never = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
  DWORD no_redirects = WINHTTP_DISABLE_REDIRECTS;
  const bool policy_set = WinHttpSetOption(handle, WINHTTP_OPTION_REDIRECT_POLICY, &never, sizeof never);
  const bool feature_off = WinHttpSetOption(handle, WINHTTP_OPTION_DISABLE_FEATURE, &no_redirects, sizeof no_redirects);
  if (!policy_set && !feature_off) return fail("Não foi possível desligar os redirecionamentos: " + last_error_text());
  // Compressed answers are unpacked where the system can (Windows 8.1 and later).
  DWORD decompression = WINHTTP_DECOMPRESSION_FLAG_ALL;
  WinHttpSetOption(handle, WINHTTP_OPTION_DECOMPRESSION, &decompression, sizeof decompression);

  std::wstring headers;
  for (const auto& [name, value] : request.headers) headers += to_wide(name) + L": " + to_wide(value) + L"\r\n";
  if (!headers.empty() && !WinHttpAddRequestHeaders(handle, headers.c_str(), static_cast<DWORD>(headers.size()),
                                                    WINHTTP_ADDREQ_FLAG_ADD | WINHTTP_ADDREQ_FLAG_REPLACE))
    return fail(last_error_text());

  const std::string body = request.body.value_or("");
  if (!WinHttpSendRequest(handle, WINHTTP_NO_ADDITIONAL_HEADERS, 0,
                          body.empty() ? WINHTTP_NO_REQUEST_DATA : const_cast<char*>(body.data()),
                          static_cast<DWORD>(body.size()), static_cast<DWORD>(body.size()), 0) ||
      !WinHttpReceiveResponse(handle, nullptr))
    return fail(last_error_text());

  DWORD status = 0;
  DWORD size = sizeof status;
  if (!WinHttpQueryHeaders(handle, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, WINHTTP_HEADER_NAME_BY_INDEX,
                           &status, &size, WINHTTP_NO_HEADER_INDEX))
    return fail(last_error_text());
  return Json{{"status", status}};
}

// Blocking: reads the whole body. Text that is not valid UTF-8 keeps its valid
// parts; each invalid sequence becomes U+FFFD.
Result<Json> read_all(WinHttpService::Exchange& exchange) {
  std::string bytes;
  for (;;) {
    HINTERNET handle = exchange.current_request();
    if (!handle) return fail(kCancelled);
    DWORD available = 0;
    if (!WinHttpQueryDataAvailable(handle, &available)) return fail(last_error_text());
    if (available == 0) break;
    const std::size_t at = bytes.size();
    bytes.resize(at + available);
    DWORD read = 0;
    if (!WinHttpReadData(handle, bytes.data() + at, available, &read)) return fail(last_error_text());
    bytes.resize(at + read);
    if (read == 0) break;
  }
  return Json(to_utf8(to_wide(bytes)));
}

}  // namespace

WinHttpService::WinHttpService(Runtime& runtime, HttpTimeouts timeouts)
    : runtime_(runtime), session_(std::make_shared<Session>()), alive_(std::make_shared<bool>(true)) {
  session_->timeouts = timeouts;
  const std::wstring agent = to_wide(std::string(config::kExecutableName) + "/" + std::string(config::kVersion));
  // The system's proxy settings where the system has that mode (Windows 8.1 and later).
  session_->handle = WinHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME,
                                 WINHTTP_NO_PROXY_BYPASS, 0);
  if (!session_->handle)
    session_->handle = WinHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                                   WINHTTP_NO_PROXY_BYPASS, 0);
  if (session_->handle)
    WinHttpSetTimeouts(session_->handle, timeouts.resolve_ms, timeouts.connect_ms, timeouts.send_ms,
                       timeouts.receive_ms);
}

WinHttpService::~WinHttpService() {
  *alive_ = false;
  // Requests still in flight end now; their workers find them cancelled.
  for (auto& [rid, exchange] : exchanges_) {
    {
      std::lock_guard lock(exchange->mutex);
      exchange->cancelled = true;
    }
    exchange->close();
    // An answer that can no longer be given is kept, not destroyed: the worker may
    // let go of the exchange last, and the answer may hold the page's reply.
    if (exchange->pending) (void)new std::function<void(Result<Json>)>(std::exchange(exchange->pending, nullptr));
  }
}

void WinHttpService::send(int rid, const Request& request, std::function<void(Result<Json>)> done) {
  if (exchanges_.count(rid)) return done(fail("Identificador de requisição já em uso."));
  if (!session_->handle) return done(fail("O serviço HTTP do sistema não está disponível."));
  if (!is_token(request.method)) return done(fail("Método HTTP inválido: " + request.method));
  for (const auto& [name, value] : request.headers)
    if (!is_token(name) || !is_header_value(value)) return done(fail("Cabeçalho HTTP inválido: " + name));

  auto exchange = std::make_shared<Exchange>();
  exchange->pending = std::move(done);
  exchanges_[rid] = exchange;
  // The worker holds the request and the session, never the service nor the
  // runtime: either may be gone when the answer arrives.
  std::weak_ptr<bool> alive = alive_;
  runtime_.run_blocking_then_main([this, alive, rid, exchange, request, session = session_] {
    Result<Json> result = perform(*session, *exchange, request);
    return std::function<void()>([this, alive, rid, exchange, result = std::move(result)]() mutable {
      if (alive.expired()) return;
      settle(rid, exchange, std::move(result), false);
    });
  });
}

void WinHttpService::read_body(int rid, std::function<void(Result<Json>)> done) {
  auto it = exchanges_.find(rid);
  if (it == exchanges_.end() || !it->second->head_received || it->second->pending) return done(fail(kUnknown));
  auto exchange = it->second;
  exchange->pending = std::move(done);
  std::weak_ptr<bool> alive = alive_;
  runtime_.run_blocking_then_main([this, alive, rid, exchange] {
    Result<Json> result = read_all(*exchange);
    return std::function<void()>([this, alive, rid, exchange, result = std::move(result)]() mutable {
      if (alive.expired()) return;
      settle(rid, exchange, std::move(result), true);
    });
  });
}

void WinHttpService::cancel(int rid) {
  auto it = exchanges_.find(rid);
  if (it == exchanges_.end()) return;
  auto exchange = it->second;
  exchanges_.erase(it);
  {
    std::lock_guard lock(exchange->mutex);
    exchange->cancelled = true;
  }
  exchange->close();
  if (auto done = std::exchange(exchange->pending, nullptr)) done(fail(kCancelled));
}

void WinHttpService::settle(int rid, const std::shared_ptr<Exchange>& exchange, Result<Json> result, bool finished) {
  auto it = exchanges_.find(rid);
  // Cancelled meanwhile: the call was answered then.
  if (it == exchanges_.end() || it->second != exchange) return;
  auto done = std::exchange(exchange->pending, nullptr);
  if (finished || !result) {
    exchanges_.erase(it);
    exchange->close();
  } else {
    exchange->head_received = true;
  }
  if (done) done(std::move(result));
}

}  // namespace velarto::windows
