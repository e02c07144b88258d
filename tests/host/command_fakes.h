#pragma once
// Doubles for the platform pieces behind the application commands.
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "commands/cli_launcher.h"
#include "commands/path_refresh.h"
#include "core/platform.h"

namespace velarto::testing {

// Runs blocking work and main-loop posts at once, on the test's thread, and
// counts them so a test can tell where the work went.
class InlineRuntime final : public Runtime {
 public:
  int blocking_runs = 0;
  int main_posts = 0;
  void post_main(std::function<void()> fn) override {
    ++main_posts;
    fn();
  }
  void run_blocking(std::function<void()> fn) override {
    ++blocking_runs;
    fn();
  }
};

class FixedKnownFolders final : public KnownFolders {
 public:
  explicit FixedKnownFolders(Result<std::filesystem::path> documents) : documents_(std::move(documents)) {}
  Result<std::filesystem::path> documents() override { return documents_; }

 private:
  Result<std::filesystem::path> documents_;
};

// A scripted CLI: each program name either fails to start or plays a run.
struct ScriptedRun {
  Result<void> write = {};
  Result<CliOutput> output = CliOutput{};
  bool throw_on_read = false;
};

class FakeCliLauncher final : public CliLauncher {
 public:
  struct Start {
    std::string program;
    std::vector<std::string> args;
    std::string cwd;
    EnvMap extra_env;
  };
  std::map<std::string, ScriptedRun> runs;  // programs absent here fail to start
  std::vector<Start> starts;
  std::vector<std::string> written;  // what each started child received on stdin
  int reads = 0;

  Result<std::unique_ptr<CliChild>> start(const std::string& program, const std::vector<std::string>& args,
                                          const std::string& cwd, const EnvMap& extra_env) override {
    starts.push_back({program, args, cwd, extra_env});
    auto it = runs.find(program);
    if (it == runs.end()) return fail("não existe");
    return std::unique_ptr<CliChild>(std::make_unique<Child>(*this, it->second));
  }

 private:
  class Child final : public CliChild {
   public:
    Child(FakeCliLauncher& owner, ScriptedRun run) : owner_(owner), run_(std::move(run)) {}
    Result<void> write_all_and_close(std::string_view bytes) override {
      owner_.written.emplace_back(bytes);
      return run_.write;
    }
    Result<CliOutput> read_all_and_wait() override {
      ++owner_.reads;
      if (run_.throw_on_read) throw std::runtime_error("leitura quebrou");
      return run_.output;
    }

   private:
    FakeCliLauncher& owner_;
    ScriptedRun run_;
  };
};

class FakePathSources final : public PathSources {
 public:
  PathStyle path_style = PathStyle::Posix;
  std::string machine_value, user_value, process_value;
  std::map<std::string, std::string> variables;
  bool refuse_set = false;
  std::vector<std::string> sets;  // every PATH it was asked to store

  PathStyle style() const override { return path_style; }
  std::string machine() override { return machine_value; }
  std::string user() override { return user_value; }
  std::string process() override { return process_value; }
  std::optional<std::string> variable(std::string_view name) override {
    auto it = variables.find(std::string(name));
    if (it == variables.end()) return std::nullopt;
    return it->second;
  }
  Result<void> set_process_path(const std::string& text) override {
    sets.push_back(text);
    if (refuse_set) return fail("recusado");
    process_value = text;
    return {};
  }
};

}  // namespace velarto::testing
