// Paths cross the bridge as UTF-8 text. These tests put accented names in
// every place a path goes in or comes back, so that a narrow-string
// conversion (the system code page on Windows) shows up as a failure.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "command_fakes.h"
#include "commands/legacy_import.h"
#include "commands/vercel_env.h"
#include "core/host_services.h"
#include "core/utf8_path.h"
#include "scratch_folder.h"
#include "test_platform.h"

namespace velarto {
namespace {

namespace fs = std::filesystem;
using testing::FixedKnownFolders;
using testing::native_file_identity;
using testing::read_file;
using testing::ScratchFolder;
using testing::write_file;

// Makes a path from UTF-8 text explicitly. Building one straight from a char literal would use the
// narrow encoding these tests are meant to catch.
fs::path u8(const char* text) { return path_from_utf8(text); }

// Documents/VelartoProjects/José Ação/app, and an old app outside it, all
// under a folder whose name is accented too.
class NonAsciiPathsTest : public ::testing::Test {
 protected:
  NonAsciiPathsTest()
      : base(scratch.path() / u8("Usuária Conceição")),
        documents(base / u8("Documentos")),
        project(documents / "VelartoProjects" / u8("José Ação") / "app"),
        old(base / u8("App Antigo Ção")),
        folders(documents) {
    // The project folder starts empty; the old app gets one file at its top and one in an accented
    // subfolder, which the import tests count on.
    fs::create_directories(project);
    write_file(old / u8("índice.html"), "<p>olá</p>");
    write_file(old / u8("estilos") / u8("ação.css"), "p{}");
  }

  ScratchFolder scratch;
  // Initialised in this order, each from those before it, so the declarations must not be
  // rearranged.
  fs::path base, documents, project, old;
  FixedKnownFolders folders;
};

TEST_F(NonAsciiPathsTest, UnicodeNamesSurviveTheConversionBothWays) {
  // Looks for the name in the text first, because a round trip alone would also succeed with two
  // wrong conversions that cancel each other out.
  const std::string text = utf8_text(project);
  EXPECT_NE(text.find("José Ação"), std::string::npos) << "not UTF-8";
  EXPECT_EQ(path_from_utf8(text), project);
  EXPECT_TRUE(fs::is_directory(path_from_utf8(text)));
}

TEST_F(NonAsciiPathsTest, LegacyImportReadsAndAnswersUtf8) {
  // The index is chosen twice, inside its folder and on its own. That makes three files: two below
  // the folder's name and one directly in the destination.
  auto summary = import_legacy_files(documents, utf8_text(project),
                                     {utf8_text(old), utf8_text(old / u8("índice.html"))}, native_file_identity());
  ASSERT_TRUE(summary) << summary.error();
  // The answer is built on the canonical project path, which can differ from the one passed in
  // when the temporary folder is reached through a link.
  auto canonical_project = native_file_identity().canonical(project);
  ASSERT_TRUE(canonical_project) << canonical_project.error();
  const fs::path legacy = *canonical_project / "_legacy_reference";
  EXPECT_EQ(summary->files, 3u);
  EXPECT_EQ(summary->destination, utf8_text(legacy));
  EXPECT_NE(summary->destination.find("José Ação"), std::string::npos);
  struct Copied {
    fs::path file;
    std::string bytes;
  };
  const Copied copied[] = {
      {legacy / u8("App Antigo Ção") / u8("índice.html"), "<p>olá</p>"},
      {legacy / u8("App Antigo Ção") / u8("estilos") / u8("ação.css"), "p{}"},
      {legacy / u8("índice.html"), "<p>olá</p>"},
  };
  for (const Copied& c : copied) EXPECT_EQ(read_file(c.file), c.bytes) << utf8_text(c.file);
}

TEST_F(NonAsciiPathsTest, LegacyImportChecksStillRefuseByUtf8Path) {
  struct Case {
    const char* label;
    std::string project_dir;
    std::vector<std::string> sources;
    std::string error;
  };
  const std::string missing = utf8_text(base / u8("não existe"));
  // The messages must repeat the path exactly as it was given. The last case would copy the
  // project into a folder inside itself.
  const std::vector<Case> cases{
      {"missing project", missing, {utf8_text(old)}, "Pasta do projeto não encontrada: " + missing},
      {"missing source", utf8_text(project), {missing}, "Arquivo não encontrado: " + missing},
      {"the project itself",
       utf8_text(project),
       {utf8_text(project)},
       "Escolha uma pasta fora da pasta deste projeto."},
  };
  for (const Case& c : cases) {
    auto result = import_legacy_files(documents, c.project_dir, c.sources, native_file_identity());
    ASSERT_FALSE(result) << c.label;
    EXPECT_EQ(result.error(), c.error) << c.label;
  }
}

TEST_F(NonAsciiPathsTest, VercelWorkingFolderIsReadAsUtf8) {
  struct Case {
    std::string cwd;
    bool accepted;
  };
  // The last path exists but is a file, and it is refused with the same message as one that is
  // missing.
  const Case cases[] = {
      {utf8_text(project), true},
      {utf8_text(project / u8("não existe")), false},
      {utf8_text(old / u8("índice.html")), false},
  };
  for (const Case& c : cases) {
    auto checked = check_vercel_env_request(VercelEnvRequest{c.cwd, "NEXT_PUBLIC_API_URL", "x", "production"});
    EXPECT_EQ(bool(checked), c.accepted) << c.cwd;
    if (!checked) EXPECT_EQ(checked.error(), "Pasta do projeto não encontrada: " + c.cwd);
  }
}

// The file and path services behind a real dispatcher; only the pieces they
// use are set.
class NonAsciiHostServicesTest : public NonAsciiPathsTest {
 protected:
  NonAsciiHostServicesTest() {
    // The platform holds plain pointers, and `folders` belongs to the base fixture, so it is built
    // before this and destroyed after.
    platform.folders = &folders;
    platform.files = &native_file_identity();
    register_host_services(dispatcher, platform);
  }

  // Sends one call and gives its answer ({ok} or {err}).
  Json call(const std::string& cmd, const Json& args) {
    // The answer is read as soon as dispatch() returns, so this suits commands that answer before
    // then. A call must be answered exactly once.
    std::vector<std::string> answers;
    dispatcher.dispatch(Json{{"id", 1}, {"cmd", cmd}, {"args", args}}.dump(),
                        [&](const std::string& message) { answers.push_back(message); });
    EXPECT_EQ(answers.size(), 1u) << cmd;
    return answers.empty() ? Json() : Json::parse(answers.front());
  }

  // Declared before the dispatcher, so it is destroyed after the handlers registered with it.
  Platform platform;
  Dispatcher dispatcher;
};

TEST_F(NonAsciiHostServicesTest, FileServiceTakesUtf8Paths) {
  const std::string folder = utf8_text(project / u8("Ação nova"));
  const std::string file = utf8_text(project / u8("notas ç.txt"));
  struct Step {
    std::string cmd;
    Json args;
    Json ok;
  };
  // The order matters: the folder must be absent before fs.mkdir and present after it, and the
  // file is looked for once it has been written.
  const std::vector<Step> steps{
      {"fs.exists", {{"path", folder}}, false}, {"fs.mkdir", {{"path", folder}, {"recursive", true}}, nullptr},
      {"fs.exists", {{"path", folder}}, true},  {"fs.writeTextFile", {{"path", file}, {"contents", "olá"}}, nullptr},
      {"fs.exists", {{"path", file}}, true},
  };
  for (const Step& s : steps) EXPECT_EQ(call(s.cmd, s.args), (Json{{"id", 1}, {"ok", s.ok}})) << s.cmd << " " << s.args;
  EXPECT_TRUE(fs::is_directory(project / u8("Ação nova")));
  EXPECT_EQ(read_file(project / u8("notas ç.txt")), "olá");

  Json listing = call("fs.readDir", {{"path", utf8_text(project)}});
  ASSERT_TRUE(listing.contains("ok")) << listing;
  // A set, because the order in which a directory is listed is not fixed.
  std::set<std::string> names;
  for (const Json& entry : listing["ok"]) {
    names.insert(entry["name"].get<std::string>());
    // A file says its size in bytes ("olá" is four); a folder says none.
    if (entry["isFile"].get<bool>())
      EXPECT_EQ(entry["size"], 4) << entry;
    else
      EXPECT_FALSE(entry.contains("size")) << entry;
  }
  EXPECT_EQ(names, (std::set<std::string>{"Ação nova", "notas ç.txt"}));
}

TEST_F(NonAsciiHostServicesTest, FileScopeStillRefusesOutsideByUtf8Path) {
  const std::string outside = utf8_text(old / u8("índice.html"));
  Json answer = call("fs.writeTextFile", {{"path", outside}, {"contents", "x"}});
  EXPECT_EQ(answer, (Json{{"id", 1}, {"err", "Caminho fora da pasta VelartoProjects: " + outside}}));
  // The refusal has to come before the file is opened, or its old text would be gone.
  EXPECT_EQ(read_file(old / u8("índice.html")), "<p>olá</p>");
}

TEST_F(NonAsciiHostServicesTest, ReadTextFileReadsSmallFilesInScopeOnly) {
  write_file(project / ".gitignore", "node_modules\n\xff.env\n");
  // 1 MiB and one byte more, 1048577 in all, has to be refused.
  write_file(project / "grande.txt", std::string(1024 * 1024 + 1, 'a'));
  struct Case {
    std::string path;
    Json answer;
  };
  // The last file exists and is small, so it is the scope that refuses it and not a failed read.
  const std::vector<Case> cases{
      // Invalid UTF-8 is replaced, so the answer is still valid JSON.
      {utf8_text(project / ".gitignore"), {{"id", 1}, {"ok", "node_modules\n\uFFFD.env\n"}}},
      {utf8_text(project / "grande.txt"),
       {{"id", 1}, {"err", "Arquivo grande demais para ler: " + utf8_text(project / "grande.txt")}}},
      {utf8_text(project / "falta.txt"),
       {{"id", 1}, {"err", "Arquivo não encontrado: " + utf8_text(project / "falta.txt")}}},
      {utf8_text(old / u8("índice.html")),
       {{"id", 1}, {"err", "Caminho fora da pasta VelartoProjects: " + utf8_text(old / u8("índice.html"))}}},
  };
  for (const Case& c : cases) EXPECT_EQ(call("fs.readTextFile", {{"path", c.path}}), c.answer) << c.path;
}

TEST_F(NonAsciiHostServicesTest, PathServiceAnswersUtf8) {
  // No such folder exists directly under `base`, so these answers have to come from the path's
  // text and not from the disk.
  const std::string folder = utf8_text(base / u8("José Ação"));
  // On Windows the separator is a wide character, hence the cast; it is ASCII on either system, so
  // nothing is lost.
  const std::string separator(1, static_cast<char>(fs::path::preferred_separator));
  const std::string file = folder + separator + "índice.html";
  struct Case {
    std::string cmd;
    Json args;
    Json ok;
  };
  const std::vector<Case> cases{
      {"path.documentDir", Json::object(), utf8_text(documents)},
      {"path.join", {{"parts", {folder, "ação", "app"}}}, folder + separator + "ação" + separator + "app"},
      {"path.normalize", {{"path", folder + separator + "." + separator + "app"}}, folder + separator + "app"},
      {"path.dirname", {{"path", file}}, folder},
      {"path.basename", {{"path", file}}, "índice.html"},
      {"path.extname", {{"path", folder + separator + "arquivo.ação"}}, ".ação"},
      {"path.isAbsolute", {{"path", file}}, true},
  };
  for (const Case& c : cases) EXPECT_EQ(call(c.cmd, c.args), (Json{{"id", 1}, {"ok", c.ok}})) << c.cmd;
}

TEST_F(NonAsciiPathsTest, LinksInsideAChosenFolderAreSkipped) {
  // The link leads to the folder that holds the project itself, so following it would pull the
  // import's own destination into the copy. Windows may refuse to make links without a privilege,
  // and then the test is skipped.
  if (auto ec = testing::make_link(base / u8("Documentos"), old / u8("atalho-pasta")))
    GTEST_SKIP() << "this system cannot make links: " << ec.message();
  if (auto ec = testing::make_link(old / u8("índice.html"), old / u8("atalho-arquivo")))
    GTEST_SKIP() << "this system cannot make links: " << ec.message();
  auto summary = import_legacy_files(documents, utf8_text(project), {utf8_text(old)}, native_file_identity());
  ASSERT_TRUE(summary) << summary.error();
  // The two real files are still copied, and the folder link and the file link each count once as
  // skipped.
  EXPECT_EQ(summary->files, 2u);
  EXPECT_EQ(summary->skipped, 2u);
}

}  // namespace
}  // namespace velarto
