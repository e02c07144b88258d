/*
 * Runs a fake command-line tool as a real child process and checks what the process service
 * reports back. The fake lies in a scratch folder that becomes the PATH, and FAKE_CLI_* variables
 * tell it how to behave. A test picks a number for each `spawn`, passes callbacks that fill a
 * `Seen`, then turns the runtime's loop with `run_until` until the close has arrived; later
 * `write` and `kill` calls name the child by the same number. `run` takes no number and answers
 * once, through a single callback. Starts that are refused are reported without the loop turning.
 */
#include "platform/windows/process_service.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "../scratch_folder.h"
#include "core/capability.h"
#include "core/config.h"
#include "platform/windows/unique_handle.h"
#include "platform/windows/wide_text.h"
#include "platform/windows/win32_runtime.h"
#include "windows_test_support.h"

namespace velarto::windows {
namespace {

namespace fs = std::filesystem;
using velarto::testing::read_file;
using velarto::testing::ScratchFolder;
using velarto::testing::write_file;

// What one child's callbacks delivered, in order of arrival. `closed` is kept apart from `code`
// because a killed child closes without a code: an empty `code` alone could mean that it still
// runs.
struct Seen {
  std::vector<std::string> out;
  std::vector<std::string> err;
  std::vector<std::string> errors;
  bool closed = false;
  std::optional<int> code;
};

// The callbacks hold `seen` by reference, so it must live until the child's close has been
// delivered. They are given by position: output, error output, service errors, close.
ChildEvents record_into(Seen& seen) {
  return ChildEvents{
      [&seen](const std::string& text) { seen.out.push_back(text); },
      [&seen](const std::string& text) { seen.err.push_back(text); },
      [&seen](const std::string& text) { seen.errors.push_back(text); },
      [&seen](std::optional<int> code) {
        seen.closed = true;
        seen.code = code;
      },
  };
}

// Uses one name for both leading fields and leaves the console request empty, so the plan
// describes an ordinary child.
capability::StartPlan plan(const std::string& program, std::vector<std::string> args = {}) {
  return capability::StartPlan{program, program, std::move(args), std::nullopt};
}

class ProcessServiceTest : public ::testing::Test {
 protected:
  fs::path tools() const { return scratch / "ferramentas"; }
  void SetUp() override { testing::install_fake(tools(), "ferramenta.exe"); }

  // The order of these members matters. `path` calls `tools()`, which reads `scratch`, and
  // `service` keeps to `runtime`, so each must be built after what it uses; destruction runs the
  // other way and takes the service down before its runtime.
  ScratchFolder scratch;
  testing::ScopedVariable path{L"PATH", tools().wstring()};
  Win32Runtime runtime;
  Win32ProcessService service{runtime};
};

TEST_F(ProcessServiceTest, DeliversLinesAPromptWithoutLineEndAndTheClose) {
  Seen seen;
  ASSERT_TRUE(
      service.spawn(1, plan("ferramenta"), scratch.path().string(), {{"FAKE_CLI_MODE", "prompt"}}, record_into(seen)));
  // The prompt has no line end, yet it must arrive while the child still waits for input. Testing
  // for empty first keeps `back()` off an empty vector.
  runtime.run_until([&] { return !seen.out.empty() && seen.out.back() == "sua resposta? "; });
  ASSERT_TRUE(service.write(1, "sim\n"));
  runtime.run_until([&] { return seen.closed; });
  EXPECT_EQ(seen.out, (std::vector<std::string>{"um", "dois", "sua resposta? ", "resposta:sim"}));
  EXPECT_TRUE(seen.err.empty());
  EXPECT_TRUE(seen.errors.empty());
  EXPECT_EQ(seen.code, 0);
  // Once the close has been delivered the number no longer names a child, so the write reports
  // false.
  EXPECT_FALSE(service.write(1, "tarde demais"));
}

TEST_F(ProcessServiceTest, ErrorOutputAndTheExitCodeArrive) {
  Seen seen;
  // The text splits at CR LF into "aviso: algo" and "fim": the line end is dropped, and the
  // unfinished last line is still delivered when the stream ends.
  ASSERT_TRUE(service.spawn(2, plan("ferramenta"), std::nullopt,
                            {{"FAKE_CLI_STDERR", "aviso: algo\r\nfim"}, {"FAKE_CLI_EXIT", "3"}}, record_into(seen)));
  runtime.run_until([&] { return seen.closed; });
  EXPECT_EQ(seen.err, (std::vector<std::string>{"aviso: algo", "fim"}));
  EXPECT_EQ(seen.code, 3);
}

TEST_F(ProcessServiceTest, KillEndsTheChildAndWhatItStartedAndClosesWithoutACode) {
  // `%~dp0` is the batch file's own folder and `%*` its arguments, so in the second round cmd is
  // the child and the fake is a grandchild that the kill must reach too.
  write_file(tools() / "espera.cmd", "@echo off\r\n\"%~dp0ferramenta.exe\" %*\r\n");
  for (const std::string program : {"ferramenta", "espera.cmd"}) {
    Seen seen;
    // Number 3 serves both rounds; it is free again because the first child's close was awaited.
    ASSERT_TRUE(service.spawn(3, plan(program), std::nullopt, {{"FAKE_CLI_MODE", "wait"}}, record_into(seen)));
    ASSERT_TRUE(service.kill(3)) << program;
    // The close needs both pipes at their end: a launcher's program still
    // alive would keep them open.
    runtime.run_until([&] { return seen.closed; });
    EXPECT_EQ(seen.code, std::nullopt) << program;
    EXPECT_FALSE(service.kill(3)) << program;
  }
}

TEST_F(ProcessServiceTest, AProgramThatCannotStartIsAnErrorAndAHandleIsNotReused) {
  Seen seen;
  // The failure is the return value of `spawn` itself, so there is no close to wait for.
  auto missing = service.spawn(4, plan("nao-existe"), std::nullopt, {}, record_into(seen));
  ASSERT_FALSE(missing);
  EXPECT_EQ(
      missing.error(),
      "Falha ao iniciar nao-existe: programa não encontrado na pasta do Velarto Hub, nas pastas do Windows nem no "
      "PATH");
  // The waiting child keeps number 5 taken while the second start is tried.
  ASSERT_TRUE(service.spawn(5, plan("ferramenta"), std::nullopt, {{"FAKE_CLI_MODE", "wait"}}, record_into(seen)));
  Seen other;
  EXPECT_EQ(service.spawn(5, plan("ferramenta"), std::nullopt, {}, record_into(other)).error(),
            "Identificador de processo já em uso.");
  // The child's callbacks write to `seen`, so it is ended and its close awaited before the test
  // returns.
  ASSERT_TRUE(service.kill(5));
  runtime.run_until([&] { return seen.closed; });
}

// A publication's command lines as the page makes them (ui-core/git.test.ts checks that it
// does): the last commit's subject reduced for the launcher, and the same subject as it was.
struct PublicationLines {
  std::vector<std::string> deploy;
  std::vector<std::string> unreduced;
  // The exact error the service must give for `unreduced`.
  std::string refusal;
};

// `at` throws on a missing key and `parse` on unreadable text, so a changed or absent fixture
// fails the test instead of giving empty lines.
PublicationLines publication_lines() {
  std::ifstream in(
      testing::built_program(VELARTO_SOURCE_DIR "/ui-core/fixtures/windows-launcher/deploy-special-subject.json"));
  const Json fixture = Json::parse(in);
  return {fixture.at("deploy").get<std::vector<std::string>>(), fixture.at("unreduced").get<std::vector<std::string>>(),
          fixture.at("refusal").get<std::string>()};
}

// Adds the NUL as a character; the literal "\0" would count as an empty string and add nothing.
// {"a", "b"} gives four bytes: a, NUL, b, NUL.
std::string joined_with_nul(const std::vector<std::string>& args) {
  std::string out;
  for (const std::string& arg : args) out += arg + '\0';
  return out;
}

// npm's launchers end with `"%dp0%\node_modules\...\cli" %*`: cmd reads the whole command line
// before the program does.
class LauncherTest : public ProcessServiceTest {
 protected:
  // Replaces the base set-up, so `ferramenta.exe` does not exist here. The fake lies one folder
  // below the PATH entry and is reached through `vercel.cmd`.
  void SetUp() override {
    testing::install_fake(tools() / "node_modules", "vercel-cli.exe");
    write_file(tools() / "vercel.cmd", "@echo off\r\n\"%~dp0node_modules\\vercel-cli.exe\" %*\r\n");
  }
  fs::path record() const { return scratch / "registro"; }
  // Creates the folder first, so a record missing from it cannot be blamed on a missing folder.
  EnvMap recording() {
    fs::create_directories(record());
    return {{"FAKE_CLI_RECORD", record().string()}};
  }
};

TEST_F(LauncherTest, APublicationWhoseSubjectHoldsCmdsCharactersReachesTheCliExactly) {
  const PublicationLines lines = publication_lines();
  Seen seen;
  ASSERT_TRUE(service.spawn(7, plan("vercel.cmd", lines.deploy), scratch.path().string(), {{"FAKE_CLI_MODE", "args"}},
                            record_into(seen)));
  runtime.run_until([&] { return seen.closed; });
  EXPECT_EQ(seen.code, 0);
  // The fake prints each argument it was given followed by a NUL, on one line.
  std::string printed;
  // Joined without a separator, the pieces give the printed text however the output was divided.
  for (const std::string& piece : seen.out) printed += piece;
  EXPECT_EQ(printed, joined_with_nul(lines.deploy));
  EXPECT_TRUE(seen.err.empty());
}

TEST_F(LauncherTest, ASubjectWithPercentIsARefusedArgumentNotAMissingProgram) {
  const PublicationLines lines = publication_lines();
  Seen seen;
  auto refused =
      service.spawn(8, plan("vercel.cmd", lines.unreduced), scratch.path().string(), recording(), record_into(seen));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), lines.refusal);
  EXPECT_TRUE(refused.error().starts_with(config::kArgumentRefusedStart));
  // Stays empty until the callback is called. The loop does not turn before the check below, so
  // the refusal must be answered before `run` returns.
  std::optional<Result<Json>> ran;
  service.run(plan("vercel.cmd", lines.unreduced), std::nullopt, recording(),
              [&](Result<Json> result) { ran = std::move(result); });
  ASSERT_TRUE(ran.has_value());
  ASSERT_FALSE(*ran);
  EXPECT_EQ(ran->error(), lines.refusal);
  // The fake would have left this record had the launcher started it.
  EXPECT_FALSE(fs::exists(record() / "vercel-cli.exe.args"));

  // A launcher that is not there is a missing program, whatever its arguments.
  auto missing = service.spawn(9, plan("gh.cmd", lines.unreduced), std::nullopt, {}, record_into(seen));
  ASSERT_FALSE(missing);
  EXPECT_FALSE(missing.error().starts_with(config::kArgumentRefusedStart)) << missing.error();
}

TEST_F(ProcessServiceTest, RunCollectsBothOutputsAndTheCode) {
  std::optional<Result<Json>> answer;
  service.run(plan("ferramenta", {"a b", "c"}), scratch.path().string(),
              {{"FAKE_CLI_MODE", "args"}, {"FAKE_CLI_STDERR", "erro"}, {"FAKE_CLI_EXIT", "2"}},
              [&](Result<Json> result) { answer = std::move(result); });
  runtime.run_until([&] { return answer.has_value(); });
  ASSERT_TRUE(*answer) << answer->error();
  // A non-zero exit is still a successful result; an error means the program did not start. The
  // length 6 is needed because a string built from the bare literal would stop at the first NUL:
  // "a b", NUL, "c", NUL.
  EXPECT_EQ(**answer, (Json{{"code", 2}, {"stdout", std::string("a b\0c\0", 6)}, {"stderr", "erro"}}));

  std::optional<Result<Json>> missing;
  service.run(plan("nao-existe"), std::nullopt, {}, [&](Result<Json> result) { missing = std::move(result); });
  ASSERT_TRUE(missing.has_value());
  EXPECT_FALSE(*missing);
}

TEST_F(ProcessServiceTest, AConsoleFolderIsCheckedAgainBeforeCmdSeesIt) {
  for (const std::string folder : {"C:\\a&calc", "C:\\", "C:\\x\" & calc", "C:\\100%"}) {
    // The plan is built by hand, without `capability::check_start`, so the refusal has to come
    // from the service. The folder stands both in the `/D` argument and in the console request.
    capability::StartPlan console{"claude-terminal",
                                  "cmd",
                                  {"/c", "start", "Claude Code", "/D", folder, "cmd", "/k", "claude"},
                                  capability::ConsoleRequest{folder, std::nullopt}};
    Seen seen;
    auto started = service.spawn(6, console, std::nullopt, {}, record_into(seen));
    ASSERT_FALSE(started) << folder;
    EXPECT_EQ(started.error(), "Pasta não permitida para o console: " + folder);
    std::optional<Result<Json>> answer;
    service.run(console, std::nullopt, {}, [&](Result<Json> result) { answer = std::move(result); });
    ASSERT_TRUE(answer.has_value()) << folder;
    EXPECT_FALSE(*answer) << folder;
  }
}

// The window closes while children run: the loop ends, the runtime shuts down
// and goes, then the service. When the children end later, the threads that
// read their output and wait for them, and the worker of a run, must find only
// the runtime's shared part: every late event is dropped, the gone runtime untouched.
TEST(ProcessServiceClosingTest, ChildrenEndingAfterTheWindowClosedTouchNothingThatIsGone) {
  ScratchFolder scratch;
  testing::install_fake(scratch.path(), "ferramenta.exe");
  testing::ScopedVariable path{L"PATH", scratch.path().wstring()};
  // The process id keeps test processes running at the same time from releasing each other's
  // children.
  const std::wstring event_name = L"Local\\velarto-test-" + std::to_wstring(GetCurrentProcessId());
  // A manual-reset event, not yet signalled: one `SetEvent` frees both children, where an
  // auto-reset event would free just one.
  UniqueHandle release(CreateEventW(nullptr, TRUE, FALSE, event_name.c_str()));
  ASSERT_TRUE(release);
  const EnvMap hold{{"FAKE_CLI_MODE", "hold"}, {"FAKE_CLI_EVENT", to_utf8(event_name)}};

  testing::ClosingRuntime runtime;
  // Held by pointer so that the test can destroy it while the children still run.
  auto service = std::make_unique<Win32ProcessService>(runtime);
  Seen seen;
  bool ran = false;
  ASSERT_TRUE(service->spawn(1, plan("ferramenta"), std::nullopt, hold, record_into(seen)));
  service->run(plan("ferramenta"), std::nullopt, hold, [&](Result<Json>) { ran = true; });

  // The count is shared by the whole process, so the test compares with its value before the
  // close.
  const std::size_t dropped = Win32Runtime::dropped_count();
  runtime.close();
  service.reset();
  // Only now may the children end, which makes their events late for both the runtime and the
  // service.
  SetEvent(release.get());
  // The spawned child's two streams and its exit, and the run's answer.
  testing::wait_until([&] { return Win32Runtime::dropped_count() >= dropped + 4 || runtime.late_calls() > 0; });
  // The wait also ends at the first late call, so that failure shows here without waiting for four
  // drops.
  EXPECT_EQ(runtime.late_calls(), 0);
  EXPECT_EQ(Win32Runtime::dropped_count(), dropped + 4);
  EXPECT_FALSE(seen.closed);
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace velarto::windows
