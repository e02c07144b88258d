#pragma once
// The small interfaces each platform backend implements. The core never calls
// the operating system except through these (and std::filesystem).
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/bridge.h"
#include "core/capability.h"
#include "core/result.h"

namespace velarto {

using EnvMap = std::map<std::string, std::string>;

// The host's main loop and its pool of blocking workers.
class Runtime {
 public:
  virtual ~Runtime() = default;
  // Runs fn on the main thread; safe to call from any thread.
  virtual void post_main(std::function<void()> fn) = 0;
  // Runs fn on a worker thread set aside for blocking work.
  virtual void run_blocking(std::function<void()> fn) = 0;
  // Runs `work` on a blocking worker, then the function it returns on the main
  // thread. A backend whose runtime can shut down while work is under way must
  // override this: once shut down, a late result is dropped, never run and never
  // destroyed on the worker (it may hold the page's answer), and the worker must
  // not touch the runtime object. This default suits runtimes that never shut
  // down before their workers end (the tests' inline runtime).
  virtual void run_blocking_then_main(std::function<std::function<void()>()> work) {
    run_blocking([this, work = std::move(work)] { post_main(work()); });
  }
  // post_main for a thread of its own that may outlive the runtime (a child's
  // output reader): what it holds is the runtime's shared part, not the runtime,
  // and once the runtime has shut down what it posts is dropped like a late
  // result above. The same default, for the same runtimes.
  virtual std::function<void(std::function<void()>)> main_poster() {
    return [this](std::function<void()> fn) { post_main(std::move(fn)); };
  }
};

// Events of one started child, delivered on the main thread. Output arrives in
// pieces (as a rule one line each); close comes last, after both streams ended.
struct ChildEvents {
  std::function<void(const std::string& text)> on_stdout;
  std::function<void(const std::string& text)> on_stderr;
  std::function<void(const std::string& text)> on_error;
  std::function<void(std::optional<int> code)> on_close;
};

class ProcessService {
 public:
  virtual ~ProcessService() = default;
  // Starts a checked plan (main thread). Fails when the program cannot be started.
  virtual Result<void> spawn(int handle, const capability::StartPlan& plan, const std::optional<std::string>& cwd,
                             const EnvMap& extra_env, ChildEvents events) = 0;
  virtual Result<void> write(int handle, const std::string& data) = 0;
  virtual Result<void> kill(int handle) = 0;
  // Runs a checked plan to completion; answers {code, stdout, stderr}.
  virtual void run(const capability::StartPlan& plan, const std::optional<std::string>& cwd, const EnvMap& extra_env,
                   std::function<void(Result<Json>)> done) = 0;
};

class HttpService {
 public:
  virtual ~HttpService() = default;
  struct Request {
    std::string method;
    std::string url;
    std::map<std::string, std::string> headers;
    std::optional<std::string> body;
  };
  // Answers {status} once the response head has arrived.
  virtual void send(int rid, const Request& request, std::function<void(Result<Json>)> done) = 0;
  virtual void read_body(int rid, std::function<void(Result<Json>)> done) = 0;
  virtual void cancel(int rid) = 0;
};

struct DialogOptions {
  std::string title;
  bool directory = false;
  bool multiple = false;
  std::vector<std::pair<std::string, std::vector<std::string>>> filters;
};

class DialogService {
 public:
  virtual ~DialogService() = default;
  // Answers null when cancelled, else a path or a list of paths.
  virtual void open(const DialogOptions& options, std::function<void(Result<Json>)> done) = 0;
};

class OpenerService {
 public:
  virtual ~OpenerService() = default;
  virtual void open_url(const std::string& url, std::function<void(Result<void>)> done) = 0;
  virtual void open_path(const std::string& path, std::function<void(Result<void>)> done) = 0;
  virtual void reveal_item(const std::string& path, std::function<void(Result<void>)> done) = 0;
};

// The one credential-store entry that holds the access key.
class CredentialStore {
 public:
  virtual ~CredentialStore() = default;
  virtual void read(std::function<void(Result<std::optional<std::string>>)> done) = 0;
  virtual void write(const std::string& secret, std::function<void(Result<void>)> done) = 0;
  virtual void remove(std::function<void(Result<void>)> done) = 0;
};

// How the file system sees a path: its canonical form (links followed, names
// as stored) and whether the item itself is a link (on Windows a junction too).
// std::filesystem cannot tell either on every platform, so each backend answers.
class FileIdentity {
 public:
  virtual ~FileIdentity() = default;
  // Fails when the item, or the target of a link on the way, does not exist.
  virtual Result<std::filesystem::path> canonical(const std::filesystem::path& path) = 0;
  // Fails when the item cannot be read, a missing one included.
  virtual Result<bool> is_link(const std::filesystem::path& path) = 0;
  // The same for an item of a folder listing, which may already know its type.
  virtual Result<bool> is_link(const std::filesystem::directory_entry& entry) { return is_link(entry.path()); }
};

class KnownFolders {
 public:
  virtual ~KnownFolders() = default;
  virtual Result<std::filesystem::path> documents() = 0;
};

// The system's trash (Linux) or Recycle Bin (Windows). Blocking: run it on a
// worker thread.
class Trash {
 public:
  virtual ~Trash() = default;
  // Moves the item, whole, to where the user can restore it from. Never deletes
  // it, not even when the trash cannot take it: that is a failure, and the item
  // stays where it was. The failure's text is the reason (Portuguese, or the
  // system's own words), which the caller puts inside its sentence.
  virtual Result<void> move_to_trash(const std::filesystem::path& item) = 0;
};

// The folder of the host's own files for this user, beside the web view's profile.
class AppDataFolder {
 public:
  virtual ~AppDataFolder() = default;
  // Need not exist yet.
  virtual Result<std::filesystem::path> path() = 0;
  // Makes a written, closed file's contents reach the disk before it is renamed
  // over an older one, so a crash cannot leave an empty file in its place.
  virtual Result<void> sync_file(const std::filesystem::path& file) = 0;
};

// Everything a backend hands to the core when it starts.
struct Platform {
  Runtime* runtime = nullptr;
  ProcessService* processes = nullptr;
  HttpService* http = nullptr;
  DialogService* dialogs = nullptr;
  OpenerService* opener = nullptr;
  CredentialStore* credentials = nullptr;
  KnownFolders* folders = nullptr;
  FileIdentity* files = nullptr;  // the std::filesystem one when not set
  capability::FolderSyntax folder_syntax = capability::FolderSyntax::Posix;
  // Sends a process event to the page (main thread).
  std::function<void(const Json& event)> send_event;
};

}  // namespace velarto
