// The real Vercel CLI 60.1.3 under the real node.exe for Windows, started through the
// `vercel.cmd` that npm's cmd-shim wrote into the per-user npm folder, by the process
// service the page uses, against the simulated Vercel of the end-to-end world.
// tests/windows/real-vercel.windows.ts lays the world, runs each case alone and checks
// what Vercel received; without that world (a plain ctest run) the cases skip.
// What the host hands to the page is written to the record folder, for the fixtures.
#include "platform/windows/win32.h"

// Needs windows.h first.
#include <gtest/gtest.h>
#include <tlhelp32.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "commands/path_refresh.h"
#include "commands/vercel_env.h"
#include "core/capability.h"
#include "core/config.h"
#include "platform/windows/cli_launcher.h"
#include "platform/windows/command_backends.h"
#include "platform/windows/process_service.h"
#include "platform/windows/registry_path_sources.h"
#include "platform/windows/wide_text.h"
#include "platform/windows/win32_runtime.h"
#include "windows_test_support.h"

namespace velarto::windows {
namespace {

namespace fs = std::filesystem;

std::string variable(const wchar_t* name) { return to_utf8(environment_variable(name).value_or(L"")); }

// The page names the app's team in every project command, last.
std::vector<std::string> in_team(std::vector<std::string> args) {
  args.insert(args.end(), {"--scope", variable(L"VELARTO_REAL_VERCEL_TEAM")});
  return args;
}

// What the page adds to every tool's environment (ui-core/runner.ts, BASE_ENV).
const EnvMap kPageEnvironment{{"NO_COLOR", "1"},           {"FORCE_COLOR", "0"},
                              {"GH_PROMPT_DISABLED", "1"}, {"GH_NO_UPDATE_NOTIFIER", "1"},
                              {"NO_UPDATE_NOTIFIER", "1"}, {"VERCEL_GUIDANCE_DISABLED", "1"}};

// A publication's command lines as the page makes them (ui-core/git.test.ts checks that it
// does): the subject holds spaces, accents, quotes and cmd's own characters, its `%` reduced
// in `deploy` and left as it was in `unreduced`.
struct PublicationLines {
  std::vector<std::string> deploy;
  std::vector<std::string> unreduced;
  std::string refusal;
  std::string commit;
  std::string message;
};

PublicationLines publication_lines() {
  std::ifstream in(
      testing::built_program(VELARTO_SOURCE_DIR "/ui-core/fixtures/windows-launcher/deploy-special-subject.json"));
  const Json fixture = Json::parse(in);
  PublicationLines lines{fixture.at("deploy").get<std::vector<std::string>>(),
                         fixture.at("unreduced").get<std::vector<std::string>>(),
                         fixture.at("refusal").get<std::string>(), fixture.at("sha").get<std::string>(), ""};
  const std::string key = "velartoMessage=";
  for (const std::string& arg : lines.deploy)
    if (arg.starts_with(key)) lines.message = arg.substr(key.size());
  return lines;
}

// The project folder the world lays out; a name outside ASCII, as users write them.
const std::string kShop = "Loja de Bolos Ação";

struct Outcome {
  std::vector<std::string> command;
  std::vector<std::string> out;
  std::vector<std::string> err;
  std::optional<int> code;
  bool closed = false;
};

// Every node.exe running now, by process id.
std::set<DWORD> running_node_processes() {
  std::set<DWORD> found;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return found;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry))
    if (_wcsicmp(entry.szExeFile, L"node.exe") == 0) found.insert(entry.th32ProcessID);
  CloseHandle(snapshot);
  return found;
}

bool still_running(DWORD pid) {
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
  if (!process) return false;
  const bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
  CloseHandle(process);
  return running;
}

class RealVercelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (work_.empty() || projects_.empty())
      GTEST_SKIP() << "needs the simulated Vercel world of tests/windows/real-vercel.windows.ts";
    fs::create_directories(record_folder());
  }

  fs::path project(const std::string& name) const { return fs::path(projects_) / fs::u8path(name); }
  fs::path record_folder() const { return fs::path(work_) / "registro"; }

  // The PATH a user has once the refresh after the install ran: Windows' folders,
  // Node.js, then the npm folder of the user's PATH.
  std::wstring refreshed_path() const { return system_path_ + L";" + node_dir_ + L";" + npm_prefix_; }

  // Starts the CLI as the page does after `vercel` itself failed to start: by its
  // launcher's id, with the page's environment.
  Outcome run(const std::vector<std::string>& args, const fs::path& cwd) {
    Outcome seen{args, {}, {}, std::nullopt, false};
    auto plan = capability::check_start("vercel-cmd", args, capability::StartKind::WithEvents,
                                        capability::FolderSyntax::Windows);
    EXPECT_TRUE(plan) << plan.error();
    if (!plan) return seen;
    ChildEvents events{
        [&](const std::string& text) { seen.out.push_back(text); },
        [&](const std::string& text) { seen.err.push_back(text); },
        [&](const std::string& text) { ADD_FAILURE() << "erro do serviço: " << text; },
        [&](std::optional<int> code) {
          seen.closed = true;
          seen.code = code;
        },
    };
    auto started = service_.spawn(1, *plan, to_utf8(cwd.wstring()), kPageEnvironment, std::move(events));
    EXPECT_TRUE(started) << started.error();
    if (!started) return seen;
    runtime_.run_until([&] { return seen.closed; });
    return seen;
  }

  // Written as the host handed it over: each piece of each stream, and the code.
  void record(const std::string& name, const Outcome& seen) const {
    const Json recording{{"command", seen.command},
                         {"stdout", seen.out},
                         {"stderr", seen.err},
                         {"code", seen.code ? Json(*seen.code) : Json(nullptr)}};
    std::ofstream file(record_folder() / (name + ".json"), std::ios::binary | std::ios::trunc);
    file << recording.dump(2) << "\n";
    ASSERT_TRUE(file.good()) << name;
  }

  static std::string banner() {
    return "Vercel CLI 60.1.3 (Node.js " + variable(L"VELARTO_WINDOWS_NODE_RELEASE") + ")";
  }

  static bool has_line(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }

  const std::wstring work_ = environment_variable(L"VELARTO_REAL_VERCEL_WORK").value_or(L"");
  const std::wstring projects_ = environment_variable(L"VELARTO_REAL_VERCEL_PROJECTS").value_or(L"");
  const std::wstring npm_prefix_ = environment_variable(L"VELARTO_WINDOWS_NPM_PREFIX").value_or(L"");
  const std::wstring node_dir_ = environment_variable(L"VELARTO_WINDOWS_NODE_DIR").value_or(L"");
  const std::wstring system_path_ = L"C:\\windows\\system32;C:\\windows;C:\\windows\\system32\\wbem";
  testing::ScopedVariable path_{L"PATH", refreshed_path()};
  Win32Runtime runtime_;
  Win32ProcessService service_{runtime_};
};

TEST_F(RealVercelTest, VersionAndWhoamiThroughNpmsLauncher) {
  const auto version = run({"--version"}, project(kShop));
  EXPECT_EQ(version.code, 0);
  EXPECT_EQ(version.out, std::vector<std::string>{"60.1.3"});
  ASSERT_FALSE(version.err.empty());
  // `--version` names no Node.js release in its banner.
  EXPECT_EQ(version.err.front(), "Vercel CLI 60.1.3");
  record("version", version);

  const auto whoami = run({"whoami"}, project(kShop));
  EXPECT_EQ(whoami.code, 0);
  EXPECT_EQ(whoami.out, std::vector<std::string>{variable(L"VELARTO_REAL_VERCEL_USER")});
  ASSERT_FALSE(whoami.err.empty());
  EXPECT_EQ(whoami.err.front(), banner());
  record("whoami", whoami);
}

TEST_F(RealVercelTest, LinkThenGitDisconnect) {
  const auto link = run(in_team({"link", "--yes", "--project", "loja-de-bolos"}), project(kShop));
  EXPECT_EQ(link.code, 0);
  EXPECT_TRUE(has_line(link.err, "✓ Created         ana-velartos-projects/loja-de-bolos"));
  EXPECT_TRUE(fs::exists(project(kShop) / ".vercel" / "project.json"));
  record("link-plain-folder", link);

  const auto disconnect = run(in_team({"git", "disconnect", "--yes"}), project(kShop));
  EXPECT_EQ(disconnect.code, 1);
  EXPECT_TRUE(
      has_line(disconnect.err, "Error: No Git repository connected. Run `vercel project connect` to connect one."));
  record("git-disconnect-nothing-connected", disconnect);
}

// The value travels on standard input only: Vercel must hold it byte for byte.
TEST_F(RealVercelTest, EnvAddTakesTheValueFromStandardInput) {
  Win32CliLauncher launcher;
  const VercelEnvRequest request{to_utf8(project(kShop).wstring()), "NEXT_PUBLIC_PROJECT_KEY",
                                 variable(L"VELARTO_REAL_VERCEL_ENV_VALUE"), "production",
                                 variable(L"VELARTO_REAL_VERCEL_TEAM")};
  ASSERT_FALSE(request.value.empty());
  auto answer = run_vercel_env_add(launcher, vercel_cli_candidates(), request);
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_NE(answer->find("NEXT_PUBLIC_PROJECT_KEY"), std::string::npos) << *answer;
}

TEST_F(RealVercelTest, DeployWithMetaValuesGoesLive) {
  const PublicationLines lines = publication_lines();
  ASSERT_FALSE(lines.message.empty());
  const auto deploy = run(in_team(lines.deploy), project(kShop));
  EXPECT_EQ(deploy.code, 0);
  ASSERT_EQ(deploy.out.size(), 1u);
  EXPECT_TRUE(deploy.out[0].starts_with("https://loja-de-bolos-")) << deploy.out[0];
  // UTF-8 from node.exe arrives as UTF-8, whatever the console code page.
  EXPECT_TRUE(has_line(deploy.err, "▲ Aliased         https://loja-de-bolos.vercel.app"));
  EXPECT_TRUE(has_line(deploy.err, "Queued…"));
  record("deploy-ready-with-meta", deploy);

  const auto list = run(in_team({"ls", "loja-de-bolos", "--prod", "--json", "--limit", "20"}), project(kShop));
  EXPECT_EQ(list.code, 0);
  std::string listed;
  for (const auto& piece : list.out) listed += piece + "\n";
  const Json deployments = Json::parse(listed, nullptr, false);
  ASSERT_FALSE(deployments.is_discarded()) << listed;
  ASSERT_TRUE(deployments.contains("deployments") && !deployments["deployments"].empty()) << listed;
  const Json& newest = deployments["deployments"][0];
  // The values cmd and node.exe passed on: any wrong quote or decode shows here.
  EXPECT_EQ(newest["meta"]["velartoMessage"], lines.message);
  EXPECT_EQ(newest["meta"]["velartoCommit"], lines.commit);
  record("ls-production", list);

  const auto inspect = run(in_team({"inspect", "https://loja-de-bolos.vercel.app", "--json"}), project(kShop));
  EXPECT_EQ(inspect.code, 0);
  std::string inspected;
  for (const auto& piece : inspect.out) inspected += piece + "\n";
  const Json read = Json::parse(inspected, nullptr, false);
  ASSERT_FALSE(read.is_discarded()) << inspected;
  EXPECT_EQ(read["readyState"], "READY");
  record("inspect-production", inspect);
}

// cmd cannot be handed a `%` safely: the page's line with its subject unreduced is refused
// and nothing runs.
TEST_F(RealVercelTest, APercentInAnArgumentIsRefusedBeforeAnythingStarts) {
  const PublicationLines lines = publication_lines();
  const auto before = running_node_processes();
  auto plan = capability::check_start("vercel-cmd", lines.unreduced, capability::StartKind::WithEvents,
                                      capability::FolderSyntax::Windows);
  ASSERT_TRUE(plan);
  auto started = service_.spawn(1, *plan, to_utf8(project(kShop).wstring()), kPageEnvironment,
                                ChildEvents{[](const std::string&) {}, [](const std::string&) {},
                                            [](const std::string&) {}, [](std::optional<int>) {}});
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error(), lines.refusal);
  EXPECT_TRUE(started.error().starts_with(config::kArgumentRefusedStart));
  EXPECT_EQ(running_node_processes(), before);
}

// The simulated Vercel fails this deployment's build (the driver asks it to).
TEST_F(RealVercelTest, AFailedBuildEndsWithItsLog) {
  const auto deploy = run(in_team({"deploy", "--prod", "--yes"}), project(kShop));
  EXPECT_EQ(deploy.code, 1);
  EXPECT_TRUE(std::any_of(deploy.err.begin(), deploy.err.end(), [](const std::string& line) {
    return line.ends_with("Error: Command \"npm run build\" exited with 1");
  }));
  record("deploy-build-failed", deploy);
}

// The page's time-out kills the launcher mid-deploy: cmd.exe and the node.exe it
// started both end, and the close comes without a code.
TEST_F(RealVercelTest, ATimeOutMidDeployEndsTheWholeTree) {
  const auto before = running_node_processes();
  std::set<DWORD> ours;
  Outcome seen{in_team({"deploy", "--prod", "--yes"}), {}, {}, std::nullopt, false};
  auto plan = capability::check_start("vercel-cmd", seen.command, capability::StartKind::WithEvents,
                                      capability::FolderSyntax::Windows);
  ASSERT_TRUE(plan);
  ChildEvents events{
      [&](const std::string& text) { seen.out.push_back(text); },
      [&](const std::string& text) {
        seen.err.push_back(text);
        if (text == "Queued…" && ours.empty()) {
          for (DWORD pid : running_node_processes())
            if (!before.contains(pid)) ours.insert(pid);
          EXPECT_TRUE(service_.kill(1));
        }
      },
      [&](const std::string& text) { ADD_FAILURE() << text; },
      [&](std::optional<int> code) {
        seen.closed = true;
        seen.code = code;
      },
  };
  ASSERT_TRUE(service_.spawn(1, *plan, to_utf8(project(kShop).wstring()), kPageEnvironment, std::move(events)));
  runtime_.run_until([&] { return seen.closed; });
  EXPECT_EQ(seen.code, std::nullopt);
  ASSERT_EQ(ours.size(), 1u) << "the deploy's node.exe was not seen while it ran";
  // The job object has ended the tree by the time both pipes closed.
  for (DWORD pid : ours) EXPECT_FALSE(still_running(pid)) << "node.exe " << pid << " still runs";
  EXPECT_EQ(running_node_processes(), before);
  record("deploy-timed-out", seen);
}

// npm's folder joins the user's Path when Node.js is installed; a program started
// before that finds `vercel` only after the refresh.
TEST_F(RealVercelTest, TheLauncherIsFoundOnlyAfterThePathRefresh) {
  testing::ScratchRegistryKey user_environment;
  const std::wstring before = system_path_ + L";" + node_dir_;
  testing::ScopedVariable path{L"PATH", before};
  user_environment.set_text(L"Path", REG_EXPAND_SZ, L"%APPDATA%\\npm");

  const auto missing = [&] {
    auto plan = capability::check_start("vercel-cmd", {"--version"}, capability::StartKind::WithEvents,
                                        capability::FolderSyntax::Windows);
    return service_.spawn(2, *plan, std::nullopt, kPageEnvironment,
                          ChildEvents{[](const std::string&) {}, [](const std::string&) {}, [](const std::string&) {},
                                      [](std::optional<int>) {}});
  }();
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().find("programa não encontrado"), std::string::npos) << missing.error();

  RegistryPathSources sources(machine_path_value(), {HKEY_CURRENT_USER, user_environment.path(), L"Path"});
  refresh_path(sources);
  EXPECT_EQ(environment_variable(L"PATH").value_or(L"").find(npm_prefix_) != std::wstring::npos, true);
  const auto version = run({"--version"}, project(kShop));
  EXPECT_EQ(version.code, 0);
  EXPECT_EQ(version.out, std::vector<std::string>{"60.1.3"});
}

}  // namespace
}  // namespace velarto::windows
