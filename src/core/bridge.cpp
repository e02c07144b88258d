/*
 * Page messages come in as JSON text, are matched to a registered handler by command name, and are
 * answered through a sink under the same id. A handler reads its inputs through Args, which
 * remembers the first problem, and answers through a shared Reply. Reply lets one answer through
 * and sends an error itself if it is destroyed without one. Messages with no usable id are
 * dropped, since no answer could be matched to them.
 */
#include "core/bridge.h"

#include <exception>

namespace velarto {

namespace {
// Host-to-page messages are evaluated as script; JSON with the line separators
// escaped is a valid script literal.
std::string dump(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }
}  // namespace

// The nested braces build an object, as each inner pair starts with a text key. Invalid UTF-8
// inside the value is replaced during serialisation, where the strict mode would throw.
std::string answer_ok_message(const Json& id, const Json& value) { return dump(Json{{"id", id}, {"ok", value}}); }

std::string answer_error_message(const Json& id, const std::string& error) {
  return dump(Json{{"id", id}, {"err", error}});
}

// Events carry no id, because they answer no request.
std::string event_message(const Json& data) { return dump(Json{{"event", "process"}, {"data", data}}); }

Reply::Reply(Json id, PageSink sink) : id_(std::move(id)), sink_(std::move(sink)) {}

// Runs when the last shared pointer to the reply goes, so a command that forgets to answer, or
// drops its reply early, still gives the page an ending.
Reply::~Reply() {
  if (!answered_) error("O comando terminou sem resposta.");
}

void Reply::ok(Json value) {
  if (answered_) return;
  // Set before the sink is called, so a sink that throws or calls back cannot lead to a second
  // answer.
  answered_ = true;
  sink_(answer_ok_message(id_, value));
}

void Reply::error(std::string message) {
  if (answered_) return;
  answered_ = true;
  sink_(answer_error_message(id_, message));
}

const Json* Args::find(const char* key, const char* expected) {
  // After the first error later lookups do nothing, so the message kept names the first bad
  // argument in reading order.
  if (!error_.empty()) return nullptr;
  auto it = object_.find(key);
  if (it == object_.end()) {
    error_ = std::string("Argumento ausente: ") + key + " (" + expected + ").";
    return nullptr;
  }
  // Points into the stored arguments, so it is valid only while they live.
  return &*it;
}

void Args::mistyped(const char* key, const char* expected) {
  if (error_.empty()) error_ = std::string("Argumento inválido: ") + key + " deveria ser " + expected + ".";
}

std::string Args::text(const char* key) {
  // An explicit null counts as present here and is then refused as mistyped.
  const Json* v = find(key, "texto");
  if (!v) return {};
  if (!v->is_string()) {
    mistyped(key, "texto");
    return {};
  }
  return v->get<std::string>();
}

std::string Args::optional_text(const char* key) {
  if (!error_.empty()) return {};
  auto it = object_.find(key);
  // Absent and null both mean "not given" and record no error, unlike in the required readers.
  if (it == object_.end() || it->is_null()) return {};
  if (!it->is_string()) {
    mistyped(key, "texto");
    return {};
  }
  return it->get<std::string>();
}

std::vector<std::string> Args::text_list(const char* key) {
  const Json* v = find(key, "lista de textos");
  std::vector<std::string> out;
  if (!v) return out;
  if (!v->is_array()) {
    mistyped(key, "lista de textos");
    return out;
  }
  for (const auto& item : *v) {
    if (!item.is_string()) {
      mistyped(key, "lista de textos");
      // One wrong element discards the whole list, so a caller never gets a partial one.
      return {};
    }
    out.push_back(item.get<std::string>());
  }
  return out;
}

std::map<std::string, std::string> Args::text_map(const char* key) {
  std::map<std::string, std::string> out;
  if (!error_.empty()) return out;
  auto it = object_.find(key);
  // The map is optional: absent or null gives an empty map without an error, but a value that is
  // not text still records one.
  if (it == object_.end() || it->is_null()) return out;
  if (!it->is_object()) {
    mistyped(key, "objeto de textos");
    return out;
  }
  for (const auto& [name, value] : it->items()) {
    if (!value.is_string()) {
      mistyped(key, "objeto de textos");
      return {};
    }
    out[name] = value.get<std::string>();
  }
  return out;
}

bool Args::boolean(const char* key) {
  const Json* v = find(key, "verdadeiro ou falso");
  if (!v) return false;
  if (!v->is_boolean()) {
    mistyped(key, "verdadeiro ou falso");
    return false;
  }
  return v->get<bool>();
}

// A returned 0 may be a real 0 or a failed read; error_ tells them apart.
long long Args::integer(const char* key) {
  const Json* v = find(key, "número inteiro");
  if (!v) return 0;
  // The JSON number must be written as an integer: 3 passes, while 3.0 is parsed as floating point
  // and refused.
  if (!v->is_number_integer()) {
    mistyped(key, "número inteiro");
    return 0;
  }
  return v->get<long long>();
}

const Json& Args::raw(const char* key) {
  // Static, so the reference returned for a missing key stays valid after the call.
  static const Json null_value;
  const Json* v = find(key, "valor");
  return v ? *v : null_value;
}

// Adding a name again replaces its earlier handler.
void Dispatcher::add(std::string name, Handler handler) { handlers_[std::move(name)] = std::move(handler); }

std::vector<std::string> Dispatcher::names() const {
  std::vector<std::string> out;
  for (const auto& [name, handler] : handlers_) out.push_back(name);
  return out;
}

void Dispatcher::dispatch(const std::string& message, const PageSink& sink) const {
  // With exceptions turned off, malformed text gives a discarded value, tested on the next line.
  Json parsed = Json::parse(message, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object() || !parsed.contains("id")) return;  // no id to answer
  // Shared so that a handler can keep it and answer after dispatch has returned.
  auto reply = std::make_shared<Reply>(parsed["id"], sink);
  auto cmd = parsed.find("cmd");
  if (cmd == parsed.end() || !cmd->is_string()) {
    reply->error("Comando inválido.");
    return;
  }
  auto it = handlers_.find(cmd->get<std::string>());
  if (it == handlers_.end()) {
    reply->error("Comando desconhecido: " + cmd->get<std::string>());
    return;
  }
  static const Json empty = Json::object();
  auto args_it = parsed.find("args");
  // Commands without arguments may leave the field out or send null; both become an empty object.
  const Json& args_json = (args_it == parsed.end() || args_it->is_null()) ? empty : *args_it;
  if (!args_json.is_object()) {
    reply->error("Os argumentos precisam ser um objeto.");
    return;
  }
  // Args and the parsed message are locals of this call, so a handler that finishes later must
  // copy what it needs, including anything obtained through raw.
  Args args(args_json);
  try {
    it->second(args, reply);
  } catch (const std::exception& e) {
    // If the handler had already answered before throwing, this call does nothing and the first
    // answer stands.
    reply->error(std::string("Falha interna: ") + e.what());
  } catch (...) {
    reply->error("Falha interna.");
  }
}

}  // namespace velarto
