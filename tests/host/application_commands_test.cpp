/*
 * Sends JSON calls as text through a dispatcher holding the application commands and compares the
 * JSON answers, so decoding, checks, work and reply shape are exercised together. The fakes are
 * handed over by pointer and shared with the commands: a test sets them up, sends the call, then
 * reads their counters and records. Those counters tell a refusal given on the spot, which leaves
 * blocking_runs at 0, from one that comes out of the worker, which raises it to 1. Later tests
 * build their own dispatcher with just the backends they need.
 */
#include "commands/application_commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "command_fakes.h"
#include "scratch_folder.h"

namespace velarto {
namespace {

namespace fs = std::filesystem;
using testing::FakeCliLauncher;
using testing::FakePathSources;
using testing::FixedKnownFolders;
using testing::InlineRuntime;
using testing::ScratchFolder;
using testing::ScriptedRun;
using testing::write_file;

// The three commands behind a real dispatcher, with every platform piece faked
// and blocking work run in place.
class ApplicationCommandsTest : public ::testing::Test {
 protected:
  // The project sits below Documents/VelartoProjects because the import command refuses other
  // places. The legacy page holds 9 bytes (3 for the opening tag, 2 for the text, 4 for the
  // closing tag), the figure the summary test expects.
  ApplicationCommandsTest()
      : project(scratch / "Documents" / "VelartoProjects" / "app"), folders(scratch / "Documents") {
    fs::create_directories(project);
    write_file(scratch / "antigo" / "index.html", "<p>oi</p>");
    // The candidates are tried in this order, so a test that scripts only "vercel" also covers
    // passing over the unscripted "vercel.cmd" before it.
    register_application_commands(dispatcher, CommandBackends{.runtime = &runtime,
                                                              .folders = &folders,
                                                              .cli = &cli,
                                                              .path_sources = &paths,
                                                              .vercel_candidates = {"vercel.cmd", "vercel"}});
  }

  // Sends one call and gives the one answer it got.
  Json call(const std::string& cmd, const Json& args) {
    // Answers are gathered in a list rather than a single variable, so a second answer to the same
    // call shows up as a size of 2 instead of overwriting the first.
    std::vector<std::string> answers;
    dispatcher.dispatch(Json{{"id", 7}, {"cmd", cmd}, {"args", args}}.dump(),
                        [&](const std::string& message) { answers.push_back(message); });
    // EXPECT, not ASSERT: the fatal form returns without a value and so cannot be used in a
    // function that returns Json. The next line therefore has to cope with an empty list itself.
    EXPECT_EQ(answers.size(), 1u) << cmd;
    return answers.empty() ? Json() : Json::parse(answers.front());
  }

  // A complete, valid argument set. The refusal cases start from it and spoil one key, so a
  // refusal can only come from that key.
  Json import_args() const { return {{"projectDir", project.string()}, {"sources", {(scratch / "antigo").string()}}}; }
  Json vercel_args() const {
    return {{"cwd", project.string()},
            {"name", "NEXT_PUBLIC_API_URL"},
            {"value", "https://x"},
            {"environment", "production"}};
  }

  // The order matters: project and folders are built from scratch, so it has to be declared before
  // them. The dispatcher comes last and is destroyed first, while the fakes whose addresses it was
  // given still exist.
  ScratchFolder scratch;
  fs::path project;
  InlineRuntime runtime;
  FixedKnownFolders folders;
  FakeCliLauncher cli;
  FakePathSources paths;
  Dispatcher dispatcher;
};

TEST_F(ApplicationCommandsTest, MissingOrMistypedArgumentsAreRefusedBeforeAnythingRuns) {
  struct Case {
    const char* label;
    std::string cmd;
    Json args;
  };
  // Takes the arguments by value, so the erased key is missing only from the returned copy.
  auto without = [](Json args, const char* key) {
    args.erase(key);
    return args;
  };
  auto with = [](Json args, const char* key, Json value) {
    args[key] = std::move(value);
    return args;
  };
  const std::vector<Case> cases{
      {"import without projectDir", "import_legacy_files", without(import_args(), "projectDir")},
      {"import without sources", "import_legacy_files", without(import_args(), "sources")},
      {"import with a numeric projectDir", "import_legacy_files", with(import_args(), "projectDir", 3)},
      {"import with sources as text", "import_legacy_files", with(import_args(), "sources", "/tmp")},
      {"import with a number among sources", "import_legacy_files", with(import_args(), "sources", {"/tmp", 1})},
      {"vercel without name", "vercel_env_add", without(vercel_args(), "name")},
      {"vercel with a numeric name", "vercel_env_add", with(vercel_args(), "name", 42)},
      {"vercel without value", "vercel_env_add", without(vercel_args(), "value")},
      {"vercel with a null value", "vercel_env_add", with(vercel_args(), "value", nullptr)},
      {"vercel without cwd", "vercel_env_add", without(vercel_args(), "cwd")},
      {"vercel with a list as environment", "vercel_env_add", with(vercel_args(), "environment", {"production"})},
  };
  for (const auto& c : cases) {
    Json answer = call(c.cmd, c.args);
    ASSERT_TRUE(answer.contains("err")) << c.label << ": " << answer.dump();
    EXPECT_FALSE(answer["err"].get<std::string>().empty()) << c.label;
  }
  // Checked once after the loop: the counters add up over all the cases, so zero here means that
  // none of them reached the worker, the CLI or the disk.
  EXPECT_EQ(runtime.blocking_runs, 0);
  EXPECT_TRUE(cli.starts.empty());
  EXPECT_FALSE(fs::exists(project / "_legacy_reference"));
}

TEST_F(ApplicationCommandsTest, ImportRunsOnAWorkerAndAnswersTheSummary) {
  Json answer = call("import_legacy_files", import_args());
  ASSERT_TRUE(answer.contains("ok")) << answer.dump();
  // The whole object is compared, so a summary key that is added, dropped or renamed fails here as
  // well as a wrong number.
  const Json expected{{"files", 1},
                      {"bytes", 9},
                      {"skipped", 0},
                      {"destination", (project / "_legacy_reference").string()},
                      {"untouched", Json::array()}};
  EXPECT_EQ(answer["ok"], expected);
  // One blocking run for the copy and one post to the main thread for the answer.
  EXPECT_EQ(runtime.blocking_runs, 1);
  EXPECT_EQ(runtime.main_posts, 1);
  // The source folder keeps its own name below _legacy_reference, so its files do not land
  // directly in that folder.
  EXPECT_TRUE(fs::exists(project / "_legacy_reference" / "antigo" / "index.html"));
}

TEST_F(ApplicationCommandsTest, ProjectCheckFailuresAnswerWithoutStartingAWorker) {
  Json args = import_args();
  // The projects folder itself is refused too: a project has to be a folder below it.
  args["projectDir"] = (scratch / "Documents" / "VelartoProjects").string();
  Json answer = call("import_legacy_files", args);
  EXPECT_EQ(answer["err"], "A pasta do projeto precisa ficar dentro de Documentos\\VelartoProjects.");
  EXPECT_EQ(runtime.blocking_runs, 0);

  // Backends are fixed at registration, so a failing Documents lookup needs a second dispatcher.
  // It shares the fixture's runtime, which lets the last check cover both refusals with one
  // counter.
  FixedKnownFolders no_documents(fail("XDG sem resposta"));
  Dispatcher other;
  register_application_commands(other, CommandBackends{.runtime = &runtime, .folders = &no_documents});
  std::string message;
  other.dispatch(Json{{"id", 1}, {"cmd", "import_legacy_files"}, {"args", import_args()}}.dump(),
                 [&](const std::string& m) { message = m; });
  EXPECT_EQ(Json::parse(message)["err"], "Não encontrei a pasta Documentos: XDG sem resposta");
  EXPECT_EQ(runtime.blocking_runs, 0);
}

TEST_F(ApplicationCommandsTest, SourceFailuresComeBackFromTheWorker) {
  Json args = import_args();
  // An empty list is still a well-formed list of texts, so it passes decoding and the project
  // check and is refused only inside the worker. That is why both counters reach 1 here, unlike in
  // the test above.
  args["sources"] = Json::array();
  Json answer = call("import_legacy_files", args);
  EXPECT_EQ(answer["err"], "Nenhum arquivo selecionado.");
  EXPECT_EQ(runtime.blocking_runs, 1);
  EXPECT_EQ(runtime.main_posts, 1);
}

TEST_F(ApplicationCommandsTest, VercelChecksAnswerBeforeAnyWorkerOrChild) {
  Json args = vercel_args();
  // Lower case alone makes the name invalid; the same letters in upper case are accepted in the
  // other tests.
  args["name"] = "next_public_api_url";
  EXPECT_EQ(call("vercel_env_add", args)["err"], "Nome de variável inválido: next_public_api_url");
  // Starts again from valid arguments, otherwise the bad name would be refused first and the
  // missing folder never reached.
  args = vercel_args();
  args["cwd"] = (project / "nada").string();
  EXPECT_EQ(call("vercel_env_add", args)["err"], "Pasta do projeto não encontrada: " + (project / "nada").string());
  EXPECT_EQ(runtime.blocking_runs, 0);
  EXPECT_TRUE(cli.starts.empty());
}

TEST_F(ApplicationCommandsTest, VercelAnswersTheCliOutputOrItsError) {
  // The trailing newline of the CLI output is trimmed, so "Added\n" is answered as "Added".
  cli.runs["vercel"] = ScriptedRun{.output = CliOutput{0, "Added\n", ""}};
  EXPECT_EQ(call("vercel_env_add", vercel_args()), (Json{{"id", 7}, {"ok", "Added"}}));
  // The value is written to the child exactly once, without an added newline, and nothing is
  // written for the candidate that was passed over.
  EXPECT_EQ(cli.written, std::vector<std::string>{"https://x"});
  EXPECT_EQ(runtime.blocking_runs, 1);

  // A failing exit code with no output still gives an err answer, with empty text. The page must
  // look for the err key and not test whether its text is empty.
  cli.runs["vercel"] = ScriptedRun{.output = CliOutput{1, "", ""}};
  EXPECT_EQ(call("vercel_env_add", vercel_args()), (Json{{"id", 7}, {"err", ""}}));
}

TEST_F(ApplicationCommandsTest, AWorkerThatThrowsStillAnswersWithAMessage) {
  // Scripted on the first candidate, so the exception leaves the read in the worker. It has to
  // become an answer carrying the exception's text, or the page would wait without end.
  cli.runs["vercel.cmd"] = ScriptedRun{.throw_on_read = true};
  Json answer = call("vercel_env_add", vercel_args());
  ASSERT_TRUE(answer.contains("err")) << answer.dump();
  EXPECT_EQ(answer["err"], "A tarefa terminou de forma inesperada: leitura quebrou");
}

TEST_F(ApplicationCommandsTest, RefreshPathIgnoresItsArgumentsAndAnswersNull) {
  // Machine entries come first and process entries follow without repeats: "/usr/bin" plus
  // "/usr/bin:/opt/x" gives "/usr/bin:/opt/x".
  paths.machine_value = "/usr/bin";
  paths.process_value = "/usr/bin:/opt/x";
  for (const Json& args : {Json::object(), Json{{"qualquer", 1}}, Json{{"path", "/tmp"}}}) {
    EXPECT_EQ(call("refresh_path", args), (Json{{"id", 7}, {"ok", nullptr}})) << args.dump();
  }
  ASSERT_EQ(paths.sets.size(), 3u);
  EXPECT_EQ(paths.sets.back(), "/usr/bin:/opt/x");

  // A refused change of the path is not reported: the command answers null just as it does on
  // success.
  paths.refuse_set = true;
  EXPECT_EQ(call("refresh_path", Json::object()), (Json{{"id", 7}, {"ok", nullptr}}));
}

// A user prefix that answers what it was set to answer, counting the calls.
class FakeUserPrograms final : public UserPrograms {
 public:
  Result<std::string> prepare_npm_prefix() override {
    ++calls;
    return answer;
  }
  // Starts as a success; a test replaces it with fail(...) to play the other outcome.
  Result<std::string> answer = std::string("/home/ana/.local");
  int calls = 0;
};

TEST(UserNpmPrefixCommandTest, AnswersThePrefixAndRefreshesThePathOrSaysWhyNot) {
  InlineRuntime runtime;
  FakePathSources paths;
  paths.user_value = "/home/ana/.local/bin";
  paths.process_value = "/usr/bin";
  FakeUserPrograms programs;
  // Registers afresh on each use so that the user programs can be swapped, null included. The
  // runtime and paths are shared between uses, so paths.sets keeps growing across the calls below.
  auto answer = [&](UserPrograms* user_programs) {
    Dispatcher dispatcher;
    register_application_commands(
        dispatcher, CommandBackends{.runtime = &runtime, .path_sources = &paths, .user_programs = user_programs});
    std::vector<std::string> answers;
    dispatcher.dispatch(Json{{"id", 3}, {"cmd", "use_user_npm_prefix"}, {"args", Json::object()}}.dump(),
                        [&](const std::string& message) { answers.push_back(message); });
    EXPECT_EQ(answers.size(), 1u);
    return answers.empty() ? Json() : Json::parse(answers.front());
  };

  EXPECT_EQ(answer(&programs), (Json{{"id", 3}, {"ok", "/home/ana/.local"}}));
  ASSERT_EQ(paths.sets.size(), 1u);
  // The user's folder goes before the process entries, so programs installed there are found
  // first.
  EXPECT_EQ(paths.sets.back(), "/home/ana/.local/bin:/usr/bin");

  programs.answer = fail("Não foi possível criar a pasta /home/ana/.local/bin.");
  EXPECT_EQ(answer(&programs), (Json{{"id", 3}, {"err", "Não foi possível criar a pasta /home/ana/.local/bin."}}));
  // Still 1: a failed prefix leaves the path untouched.
  EXPECT_EQ(paths.sets.size(), 1u);

  // A null backend is a supported setup and is answered with an explanation.
  EXPECT_EQ(answer(nullptr), (Json{{"id", 3}, {"err", "Este sistema não usa uma pasta de programas do usuário."}}));
}

TEST(SystemFactsCommandTest, AnswersWhatTheBackendKnows) {
  InlineRuntime runtime;
  FakePathSources paths;
  Dispatcher dispatcher;
  register_application_commands(
      dispatcher,
      CommandBackends{
          .runtime = &runtime, .path_sources = &paths, .system = SystemFacts{.os = "linux", .distribution = "debian"}});
  std::vector<std::string> answers;
  dispatcher.dispatch(R"({"id":1,"cmd":"system_facts","args":{}})",
                      [&](const std::string& message) { answers.push_back(message); });
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(Json::parse(answers.front()), (Json{{"id", 1}, {"ok", {{"os", "linux"}, {"distribution", "debian"}}}}));
}

}  // namespace
}  // namespace velarto
