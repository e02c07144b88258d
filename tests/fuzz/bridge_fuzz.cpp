// libFuzzer target for the bridge's whole path: message text, JSON decoding,
// dispatch, argument decoding, capability checks and the application commands'
// own checks, over a platform double that records what would have run instead
// of running it. Built with clang's -fsanitize=fuzzer,address,undefined
// (scripts/sanitize.sh); ./test runs it for about a minute, scripts/fuzz.sh longer.
//
// Beyond "no crash, no sanitizer report", it checks after every message:
//   - a message with an id is answered exactly once, with valid JSON text;
//   - every program the double was asked to start is on the allow-list, and a
//     console gets the fixed list with a folder that passes the validator;
//   - every HTTP request passed the URL allow-list, every opened URL its scope;
//   - nothing in the file service or the import reached the disk (the documents
//     folder does not exist, so every scoped path is refused).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../host/command_fakes.h"
#include "commands/application_commands.h"
#include "core/bridge.h"
#include "core/capability.h"
#include "core/config.h"
#include "core/host_services.h"

namespace {

using namespace velarto;

[[noreturn]] void violated(const char* what, const std::string& detail) {
  std::fprintf(stderr, "bridge_fuzz: invariant broken: %s: %s\n", what, detail.c_str());
  std::abort();
}

struct RecordingProcesses final : ProcessService {
  std::vector<capability::StartPlan> started;
  Result<void> spawn(int, const capability::StartPlan& plan, const std::optional<std::string>&, const EnvMap&,
                     ChildEvents events) override {
    started.push_back(plan);
    events.on_stdout("saída");
    events.on_close(0);
    return {};
  }
  Result<void> write(int, const std::string&) override { return fail("nenhum processo"); }
  Result<void> kill(int) override { return fail("nenhum processo"); }
  void run(const capability::StartPlan& plan, const std::optional<std::string>&, const EnvMap&,
           std::function<void(Result<Json>)> done) override {
    started.push_back(plan);
    done(Json{{"code", 0}, {"stdout", ""}, {"stderr", ""}});
  }
};

struct RecordingHttp final : HttpService {
  std::vector<std::string> sent;
  void send(int, const Request& request, std::function<void(Result<Json>)> done) override {
    sent.push_back(request.url);
    done(Json{{"status", 200}});
  }
  void read_body(int, std::function<void(Result<Json>)> done) override { done(fail("nenhuma requisição")); }
  void cancel(int) override {}
};

struct RecordingDialogs final : DialogService {
  int opened = 0;
  void open(const DialogOptions&, std::function<void(Result<Json>)> done) override {
    ++opened;
    done(Json(nullptr));
  }
};

struct RecordingOpener final : OpenerService {
  std::vector<std::string> urls, paths;
  void open_url(const std::string& url, std::function<void(Result<void>)> done) override {
    urls.push_back(url);
    done({});
  }
  void open_path(const std::string& path, std::function<void(Result<void>)> done) override {
    paths.push_back(path);
    done({});
  }
  void reveal_item(const std::string& path, std::function<void(Result<void>)> done) override {
    paths.push_back(path);
    done({});
  }
};

struct MemoryCredentials final : CredentialStore {
  std::optional<std::string> secret;
  void read(std::function<void(Result<std::optional<std::string>>)> done) override { done(secret); }
  void write(const std::string& value, std::function<void(Result<void>)> done) override {
    secret = value;
    done({});
  }
  void remove(std::function<void(Result<void>)> done) override {
    secret.reset();
    done({});
  }
};

struct World {
  testing::InlineRuntime runtime;
  RecordingProcesses processes;
  RecordingHttp http;
  RecordingDialogs dialogs;
  RecordingOpener opener;
  MemoryCredentials credentials;
  // A documents folder that does not exist: every file-service path and every
  // import is refused before touching the disk.
  testing::FixedKnownFolders folders{std::filesystem::path("/nonexistent-velarto-fuzz/Documents")};
  testing::FakeCliLauncher cli;
  testing::FakePathSources path_sources;
  Platform platform;
  Dispatcher dispatcher;
  std::vector<Json> events;

  World() {
    cli.runs["vercel"] = testing::ScriptedRun{};
    platform.runtime = &runtime;
    platform.processes = &processes;
    platform.http = &http;
    platform.dialogs = &dialogs;
    platform.opener = &opener;
    platform.credentials = &credentials;
    platform.folders = &folders;
    platform.folder_syntax = capability::FolderSyntax::Posix;
    platform.send_event = [this](const Json& event) {
      if (events.size() < 64) events.push_back(event);
    };
    register_host_services(dispatcher, platform);
    CommandBackends backends;
    backends.runtime = &runtime;
    backends.folders = &folders;
    backends.cli = &cli;
    backends.path_sources = &path_sources;
    backends.vercel_candidates = {"vercel.cmd", "vercel"};
    register_application_commands(dispatcher, backends);
  }

  void clear() {
    processes.started.clear();
    http.sent.clear();
    opener.urls.clear();
    opener.paths.clear();
    cli.starts.clear();
    cli.written.clear();
    events.clear();
  }
};

World& world() {
  static World* instance = new World();
  return *instance;
}

void check_start(const capability::StartPlan& plan) {
  const auto& list = capability::process_allow_list();
  bool listed = false;
  for (const auto& entry : list)
    if (entry.id == plan.id && entry.program == plan.program) listed = true;
  if (!listed) violated("a program off the allow-list started", plan.id + " " + plan.program);
  if (plan.program == "packagekit") {
    const auto& names = velarto::config::kSystemPackageNames;
    if (plan.args.size() < 2 || plan.args[0] != "install") violated("a package request that is no install", plan.id);
    for (size_t i = 1; i < plan.args.size(); ++i)
      if (std::find(names.begin(), names.end(), plan.args[i]) == names.end())
        violated("a system package off the list", plan.args[i]);
    return;
  }
  if (plan.program != "cmd") return;
  if (plan.args.size() < 8 || plan.args[0] != "/c" || plan.args[1] != "start" || plan.args[2] != "Claude Code" ||
      plan.args[3] != "/D" || plan.args[5] != "cmd" || plan.args[6] != "/k" || plan.args[7] != "claude")
    violated("a console with arguments of the page's choosing", plan.id);
  if (!capability::console_folder_allowed(plan.args[4], capability::FolderSyntax::Posix))
    violated("a console in a folder the validator refuses", plan.args[4]);
  if (plan.args.size() == 9 && plan.args[8] != velarto::config::kMigrationPrompt &&
      plan.args[8] != velarto::config::kFixBuildPrompt)
    violated("a console with a prompt of the page's choosing", plan.args[8]);
  if (plan.args.size() > 9) violated("a console with extra arguments", plan.id);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  World& w = world();
  w.clear();
  const std::string message(reinterpret_cast<const char*>(data), size);
  int answers = 0;
  w.dispatcher.dispatch(message, [&](const std::string& answer) {
    ++answers;
    Json parsed = Json::parse(answer, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object() || !parsed.contains("id"))
      violated("an answer that is not a JSON object with an id", answer.substr(0, 200));
  });

  const Json parsed = Json::parse(message, nullptr, false);
  const bool answerable = !parsed.is_discarded() && parsed.is_object() && parsed.contains("id");
  if (answerable && answers != 1) violated("a call not answered exactly once", std::to_string(answers));
  if (!answerable && answers != 0) violated("an answer to a message without an id", std::to_string(answers));

  for (const auto& plan : w.processes.started) check_start(plan);
  for (const auto& url : w.http.sent)
    if (!capability::url_allowed(url, velarto::config::kDefaultApiUrl)) violated("a request off the allow-list", url);
  for (const auto& url : w.opener.urls)
    if (!capability::opener_url_allowed(url) && !capability::shell_open_allowed(url))
      violated("a URL opened outside its scope", url);
  for (const auto& start : w.cli.starts)
    if (start.program != "vercel.cmd" && start.program != "vercel")
      violated("the host's own command started something else", start.program);
  return 0;
}
