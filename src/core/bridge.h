#pragma once
// The command bridge: exact-name dispatch, argument decoding that refuses a
// missing or mistyped key before anything runs, and exactly one answer per call.
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace velarto {

// Ordered, so that objects reach the page with their keys in the order written.
using Json = nlohmann::ordered_json;

// Sends one message (already JSON text) to the page. Must be called on the main thread.
using PageSink = std::function<void(const std::string& message)>;

// The answer of one call. The first of ok()/error() wins; later ones are dropped,
// and a call whose Reply is destroyed unanswered is answered with an error.
class Reply {
 public:
  Reply(Json id, PageSink sink);
  ~Reply();
  Reply(const Reply&) = delete;
  Reply& operator=(const Reply&) = delete;

  void ok(Json value);
  void error(std::string message);
  bool answered() const { return answered_; }

 private:
  Json id_;
  PageSink sink_;
  bool answered_ = false;
};

using ReplyPtr = std::shared_ptr<Reply>;

// Reads typed keys from the argument object; the first problem is kept and the
// handler answers it instead of running.
class Args {
 public:
  explicit Args(const Json& object) : object_(object) {}

  std::string text(const char* key);
  std::vector<std::string> text_list(const char* key);
  bool boolean(const char* key);
  long long integer(const char* key);
  std::map<std::string, std::string> text_map(const char* key);
  // An optional text: absent or null give an empty string.
  std::string optional_text(const char* key);
  const Json& raw(const char* key);

  explicit operator bool() const { return error_.empty(); }
  const std::string& error() const { return error_; }

 private:
  const Json* find(const char* key, const char* expected);
  void mistyped(const char* key, const char* expected);

  const Json& object_;
  std::string error_;
};

using Handler = std::function<void(Args& args, ReplyPtr reply)>;

class Dispatcher {
 public:
  void add(std::string name, Handler handler);
  bool has(const std::string& name) const { return handlers_.count(name) != 0; }
  // Every registered name, sorted.
  std::vector<std::string> names() const;

  // Handles one page message {id, cmd, args}. Never throws.
  void dispatch(const std::string& message, const PageSink& sink) const;

 private:
  std::map<std::string, Handler> handlers_;
};

// Message texts the page receives.
std::string answer_ok_message(const Json& id, const Json& value);
std::string answer_error_message(const Json& id, const std::string& error);
std::string event_message(const Json& data);

}  // namespace velarto
