/*
 * Exercises the checks on a request to add a Vercel environment variable, the argument list built
 * from it, and the run that sends the value to the CLI. The check tests start from a valid
 * request, spoil one field and compare the full error text. The run tests script a fake launcher
 * by program name, call run_vercel_env_add, then read back the starts, writes and reads the fake
 * recorded. No real CLI is needed, but the project folder must exist on disk, so a scratch folder
 * stands in for it.
 */
#include "commands/vercel_env.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "command_fakes.h"
#include "scratch_folder.h"
#include "test_platform.h"

namespace velarto {
namespace {

namespace fs = std::filesystem;
using testing::FakeCliLauncher;
using testing::ScratchFolder;
using testing::ScriptedRun;
using testing::write_file;

// Holds quotes, a percent sign and a line break, which a command line could alter, so an exact
// match on stdin proves the value arrives unchanged. The leak checks further down search for the
// word "secreta" in it, so keep that word if the text changes.
const std::string kSecret = "chave secreta \"com aspas\" 100% \n segunda linha";
// Order matters: the tests expect vercel.cmd to be tried first and vercel.exe to be the one named
// when neither starts.
const std::vector<std::string> kCandidates{"vercel.cmd", "vercel.exe"};

CliOutput output(int code, std::string out, std::string err) { return CliOutput{code, std::move(out), std::move(err)}; }

// GoogleTest builds a new fixture for each test, so scripted runs and recorded starts never carry
// over from one test to the next.
class VercelEnvTest : public ::testing::Test {
 protected:
  // The defaults pass every check, so a test that changes one field knows which check refused it.
  // The scope is left unset, which means no team.
  VercelEnvRequest request(std::string name = "NEXT_PUBLIC_PROJECT_KEY", std::string environment = "production") {
    return VercelEnvRequest{scratch.path().string(), std::move(name), kSecret, std::move(environment)};
  }
  ScratchFolder scratch;
  FakeCliLauncher cli;
};

TEST_F(VercelEnvTest, VariableNamesMustBeCapitalsDigitsAndUnderscores) {
  for (const char* name : {"NEXT_PUBLIC_API_URL", "_X", "A", "A1_B2", "__"})
    EXPECT_TRUE(check_vercel_env_request(request(name))) << name;
  // Each name breaks the rule in one way: lower case, a leading digit, a hyphen, a non-ASCII
  // capital, and so on. "A\n" catches a pattern match that tolerates a final line break.
  for (const char* name :
       {"next_public_api_url", "Next_Public", "1ABC", "NEXT-PUBLIC", "", "A B", "ÁGUA", "A\n", "A=B", " A"}) {
    auto checked = check_vercel_env_request(request(name));
    // Must be an ASSERT: it leaves the test before error() is read from a result that holds no
    // error.
    ASSERT_FALSE(checked) << name;
    EXPECT_EQ(checked.error(), std::string("Nome de variável inválido: ") + name);
  }
}

TEST_F(VercelEnvTest, EnvironmentMustBeOneOfTheThreeWordsExactly) {
  for (const char* environment : {"production", "preview", "development"})
    EXPECT_TRUE(check_vercel_env_request(request("A", environment))) << environment;
  // Nothing is trimmed or case-folded before the comparison, so " production" and "PREVIEW" are
  // refused rather than corrected.
  for (const char* environment : {"Production", " production", "production ", "prod", "", "PREVIEW"}) {
    auto checked = check_vercel_env_request(request("A", environment));
    ASSERT_FALSE(checked) << environment;
    EXPECT_EQ(checked.error(), std::string("Ambiente Vercel inválido: ") + environment);
  }
}

TEST_F(VercelEnvTest, TheTeamIsAVercelIdNamedLastWhenGiven) {
  for (const char* scope : {"", "team_8fJk2LmQp0", "QmTXRsT0a9", "a_b"}) {
    VercelEnvRequest r = request();
    r.scope = scope;
    EXPECT_TRUE(check_vercel_env_request(r)) << scope;
  }
  // An id never starts an option, holds a space or a separator the CLI reads otherwise.
  const std::vector<std::string> refused{"--token",           "-S", "team x", "team_1=2", "acme-inc", "team\n",
                                         std::string(65, 'a')};
  // The last entry is 65 plain letters, so only its length can be the reason for refusal.
  for (const std::string& scope : refused) {
    VercelEnvRequest r = request();
    r.scope = scope;
    auto checked = check_vercel_env_request(r);
    ASSERT_FALSE(checked) << scope;
    EXPECT_EQ(checked.error(), "Time da Vercel inválido: " + scope);
  }
  EXPECT_EQ(vercel_env_arguments("A", "production", "team_1"),
            (std::vector<std::string>{"env", "add", "A", "production", "--force", "--no-sensitive", "--yes", "--scope",
                                      "team_1"}));
  // Without a team the --scope option is left out altogether, not passed with an empty value.
  EXPECT_EQ(vercel_env_arguments("A", "production"),
            (std::vector<std::string>{"env", "add", "A", "production", "--force", "--no-sensitive", "--yes"}));
}

TEST_F(VercelEnvTest, WorkingFolderMustBeAnExistingFolder) {
  write_file(scratch / "arquivo.txt", "x");
  // The first link leads to a real folder and must be accepted. The second points at "nada", which
  // is never created, so it dangles and must be refused like a missing folder.
  const std::pair<fs::path, fs::path> links[] = {{scratch.path(), scratch / "atalho"},
                                                 {scratch / "nada", scratch / "quebrado"}};
  // The skip leaves the whole test, so the cases without links do not run there either.
  for (const auto& [target, link] : links)
    if (auto ec = testing::make_link(target, link)) GTEST_SKIP() << "this system cannot make links: " << ec.message();
  struct Case {
    std::string cwd;
    bool accepted;
  };
  const std::vector<Case> cases{
      {scratch.path().string(), true},
      {(scratch / "atalho").string(), true},
      {(scratch / "arquivo.txt").string(), false},
      {(scratch / "nao-existe").string(), false},
      {(scratch / "quebrado").string(), false},
      {"", false},
  };
  for (const auto& c : cases) {
    VercelEnvRequest r = request();
    r.cwd = c.cwd;
    auto checked = check_vercel_env_request(r);
    EXPECT_EQ(bool(checked), c.accepted) << c.cwd;
    if (!checked) EXPECT_EQ(checked.error(), "Pasta do projeto não encontrada: " + c.cwd);
  }
}

TEST_F(VercelEnvTest, ChecksRunInOrderAndStopAtTheFirstFailure) {
  // Name, environment and folder are all wrong at once. Mending them one by one reveals the next
  // message each time, which pins the order: name, environment, folder.
  VercelEnvRequest all_bad{"/nao/existe", "nome", kSecret, "prod"};
  EXPECT_EQ(check_vercel_env_request(all_bad).error(), "Nome de variável inválido: nome");
  all_bad.name = "NOME";
  EXPECT_EQ(check_vercel_env_request(all_bad).error(), "Ambiente Vercel inválido: prod");
  all_bad.environment = "preview";
  EXPECT_EQ(check_vercel_env_request(all_bad).error(), "Pasta do projeto não encontrada: /nao/existe");
}

TEST_F(VercelEnvTest, StartsTheCliWithTheFixedArgumentsAndFeedsTheValueOnStdin) {
  cli.runs["vercel.cmd"] = ScriptedRun{.output = output(0, "Added Environment Variable\n", "")};
  auto result = run_vercel_env_add(cli, kCandidates, request());
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(*result, "Added Environment Variable");
  // A single start shows that vercel.exe is not tried once vercel.cmd has started.
  ASSERT_EQ(cli.starts.size(), 1u);
  EXPECT_EQ(cli.starts[0].program, "vercel.cmd");
  EXPECT_EQ(cli.starts[0].args, (std::vector<std::string>{"env", "add", "NEXT_PUBLIC_PROJECT_KEY", "production",
                                                          "--force", "--no-sensitive", "--yes"}));
  EXPECT_EQ(cli.starts[0].cwd, scratch.path().string());
  EXPECT_EQ(cli.starts[0].extra_env, (EnvMap{{"NO_COLOR", "1"}}));
  // One write holding the exact value: its inner line break does not split it, and no line end is
  // added.
  EXPECT_EQ(cli.written, std::vector<std::string>{kSecret});
}

TEST_F(VercelEnvTest, TriesTheNextCandidateAndReportsOnlyTheLastStartFailure) {
  // Only vercel.exe is scripted, so vercel.cmd fails to start; the fake still records that
  // attempt, hence two starts.
  cli.runs["vercel.exe"] = ScriptedRun{.output = output(0, "ok", "")};
  auto second_works = run_vercel_env_add(cli, kCandidates, request());
  ASSERT_TRUE(second_works) << second_works.error();
  EXPECT_EQ(*second_works, "ok");
  EXPECT_EQ(cli.starts.size(), 2u);

  FakeCliLauncher none;
  auto neither = run_vercel_env_add(none, kCandidates, request());
  ASSERT_FALSE(neither);
  EXPECT_EQ(neither.error(), "Falha ao iniciar vercel.exe: não existe");
  EXPECT_TRUE(none.written.empty());
}

TEST_F(VercelEnvTest, OutputChoiceFollowsTheExitCode) {
  struct Case {
    const char* label;
    CliOutput output;
    bool success;
    std::string text;
  };
  // Success prefers stdout and failure prefers stderr; the other stream is used when the preferred
  // one is blank after trimming. For example, exit 0 with stdout " \n\t" falls back to stderr,
  // whose outer line breaks are trimmed to give "✅ Added [120ms]". The signal case exits with 137
  // and is handled like any other non-zero code.
  const std::vector<Case> cases{
      {"stdout wins on success", output(0, "  saída \n", "aviso"), true, "saída"},
      {"stderr when stdout is blank", output(0, " \n\t", "\n✅ Added [120ms]\n"), true, "✅ Added [120ms]"},
      {"nothing at all on success", output(0, "", ""), true, ""},
      {"stderr wins on failure", output(1, "saída", "Error: not linked\n"), false, "Error: not linked"},
      {"stdout when stderr is blank", output(2, "só aqui\n", "\r\n"), false, "só aqui"},
      {"silent failure", output(1, "", ""), false, ""},
      {"ended by a signal", output(128 + 9, "", "morto"), false, "morto"},
      {"invalid bytes replaced",
       output(0,
              "a\xFF"
              "b",
              ""),
       true,
       "a\xEF\xBF\xBD"
       "b"},
      {"unicode blanks trimmed", output(0, "\xC2\xA0pronto\xE3\x80\x80", ""), true, "pronto"},
  };
  for (const auto& c : cases) {
    FakeCliLauncher one;
    one.runs["vercel.cmd"] = ScriptedRun{.output = c.output};
    auto result = run_vercel_env_add(one, kCandidates, request());
    // Stops here on a mismatch, because the next line reads either the value or the error
    // depending on the expected outcome.
    ASSERT_EQ(bool(result), c.success) << c.label;
    EXPECT_EQ(c.success ? *result : result.error(), c.text) << c.label;
  }
}

TEST_F(VercelEnvTest, WriteAndWaitFailuresHaveTheirOwnMessagesWithoutTheValue) {
  cli.runs["vercel.cmd"] = ScriptedRun{.write = fail("Broken pipe")};
  auto write_failed = run_vercel_env_add(cli, kCandidates, request());
  ASSERT_FALSE(write_failed);
  EXPECT_EQ(write_failed.error(), "Falha ao enviar valor para a Vercel: Broken pipe");
  EXPECT_EQ(cli.reads, 0) << "the host does not wait after a failed write";

  // A separate launcher keeps the read count and starts of the failed write apart from this run.
  FakeCliLauncher waiting;
  waiting.runs["vercel.cmd"] = ScriptedRun{.output = fail("Interrupted")};
  auto wait_failed = run_vercel_env_add(waiting, kCandidates, request());
  ASSERT_FALSE(wait_failed);
  EXPECT_EQ(wait_failed.error(), "Falha ao aguardar a Vercel: Interrupted");

  // Searching for one word of the value also catches a message that quotes only part of it.
  for (const auto& text : {write_failed.error(), wait_failed.error()})
    EXPECT_EQ(text.find("secreta"), std::string::npos) << text;
  for (const auto& start : cli.starts)
    for (const auto& arg : start.args) EXPECT_EQ(arg.find("secreta"), std::string::npos) << arg;
}

TEST_F(VercelEnvTest, AnEmptyValueWritesNothingAndStillCloses) {
  cli.runs["vercel.cmd"] = ScriptedRun{.output = output(0, "ok", "")};
  VercelEnvRequest r = request();
  r.value = "";
  ASSERT_TRUE(run_vercel_env_add(cli, kCandidates, r));
  // One empty entry, not an empty list: the write step still happens for an empty value, unlike
  // the case where no program starts and nothing is recorded.
  EXPECT_EQ(cli.written, std::vector<std::string>{""});
}

}  // namespace
}  // namespace velarto
