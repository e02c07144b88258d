/*
 * Runs the import against real folders: an old app as source, and a project below
 * Documents/VelartoProjects as destination. The import tests build both trees, run it and compare
 * the answer with the files on disk. Between them they fix the order of work: sources are checked
 * and the plan finished before the first copy, and the ignore files are written after the copying.
 * Early failures therefore leave the project as it was, while later ones keep what was already
 * written. The tests at the end check the path, name and JSON helpers without touching the disk.
 */
#include "commands/legacy_import.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "scratch_folder.h"

namespace velarto {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::ScratchFolder;
using testing::write_file;

const std::string kLimitMessage =
    "A seleção é grande demais (limite: 20000 arquivos ou 1 GB). Escolha só a pasta do app antigo.";
const std::string kInsideProject = "Escolha uma pasta fora da pasta deste projeto.";
const std::string kOutsideRoot = "A pasta do projeto precisa ficar dentro de Documentos\\VelartoProjects.";
const std::string kGitignoreBlock =
    "# Arquivos de referência do app antigo (importados pelo Velarto Hub; não vão para o GitHub)\n"
    "_legacy_reference/\n";
const std::string kVercelignoreBlock =
    "# Arquivos de referência do app antigo (não são publicados)\n_legacy_reference/\n";

// Documents/VelartoProjects/meu-projeto and an old app outside it.
class LegacyImportTest : public ::testing::Test {
 protected:
  // The initialisers build on one another: `root` on `documents`, `project` on `root`, `legacy` on
  // `project`. They run in declaration order, so the field list has to keep that order. `legacy`
  // is only named here, not created.
  LegacyImportTest()
      : documents(scratch / "Documents"),
        root(documents / "VelartoProjects"),
        project(root / "meu-projeto"),
        legacy(project / "_legacy_reference"),
        old(scratch / "antigo") {
    fs::create_directories(project);
    fs::create_directories(old);
  }

  Result<ImportSummary> import(const std::vector<std::string>& sources) {
    return import_legacy_files(documents, project.string(), sources);
  }

  // Every file below `folder`, as relative paths.
  static std::set<std::string> files_below(const fs::path& folder) {
    std::set<std::string> found;
    if (!fs::exists(folder)) return found;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
      if (!entry.is_directory()) found.insert(fs::relative(entry.path(), folder).string());
    return found;
  }

  void expect_untouched() {
    EXPECT_FALSE(fs::exists(legacy));
    EXPECT_FALSE(fs::exists(project / ".gitignore"));
    EXPECT_FALSE(fs::exists(project / ".vercelignore"));
  }

  ScratchFolder scratch;
  fs::path documents, root, project, legacy, old;
};

TEST_F(LegacyImportTest, ProjectChecksRefuseWithTheirMessagesAndTouchNothing) {
  write_file(root / "arquivo.txt", "x");
  fs::create_directories(scratch / "Documents" / "VelartoProjects2" / "outro");
  struct Case {
    const char* label;
    Result<fs::path> documents;
    std::string project_dir;
    std::string expected;
  };
  // `documents` is a Result so that the first case can pass a failed lookup, whose reason must
  // reappear in the message. The projects root is refused in three spellings, since a project has
  // to be strictly below it. VelartoProjects2 begins with the same letters as the root, so a
  // comparison of raw text would let it through.
  const std::vector<Case> cases{
      {"no documents", fail("sem pasta pessoal"), project.string(),
       "Não encontrei a pasta Documentos: sem pasta pessoal"},
      {"no projects root", scratch / "OutrosDocumentos", project.string(), "A pasta VelartoProjects não existe."},
      {"missing project", documents, (root / "nao-existe").string(),
       "Pasta do projeto não encontrada: " + (root / "nao-existe").string()},
      {"empty project", documents, "", "Pasta do projeto não encontrada: "},
      {"projects root itself", documents, root.string(), kOutsideRoot},
      {"projects root with a slash", documents, root.string() + "/", kOutsideRoot},
      {"projects root through ..", documents, (project / "..").string(), kOutsideRoot},
      {"outside the root", documents, old.string(), kOutsideRoot},
      {"a sibling that shares the prefix", documents, (documents / "VelartoProjects2" / "outro").string(),
       kOutsideRoot},
      {"a file inside the root", documents, (root / "arquivo.txt").string(), kOutsideRoot},
  };
  for (const auto& c : cases) {
    auto result = import_legacy_files(c.documents, c.project_dir, {(old).string()});
    ASSERT_FALSE(result) << c.label;
    EXPECT_EQ(result.error(), c.expected) << c.label;
  }
  expect_untouched();
}

TEST_F(LegacyImportTest, ProjectIsAcceptedInAnyFormThatResolvesInsideTheRoot) {
  fs::create_directory_symlink(project, scratch / "atalho");
  fs::create_directory_symlink(root, scratch / "raiz-atalho");
  const std::vector<std::string> forms{
      project.string(),
      project.string() + "/",
      (root / "." / "meu-projeto").string(),
      (scratch / "atalho").string(),
      (scratch / "raiz-atalho" / "meu-projeto").string(),
  };
  for (const auto& form : forms) {
    auto checked = check_import_project(documents, form);
    ASSERT_TRUE(checked) << form << ": " << checked.error();
    // The accepted path is the resolved one: the slash, the dot and both links are gone, so
    // callers get one spelling.
    EXPECT_EQ(*checked, project) << form;
  }
}

TEST_F(LegacyImportTest, SourceChecksRefuseBeforeAnythingIsCopied) {
  write_file(old / "index.html", "<p>oi</p>");
  write_file(legacy / "meu-app" / "a.txt", "velho");
  struct Case {
    const char* label;
    std::vector<std::string> sources;
    std::string expected;
  };
  const std::string missing = (old / "sumiu.txt").string();
  // A source may not be the project, hold it, or lie in the destination: copying from "/" or
  // Documents would take the destination as its own input. A bad source after a good one still
  // refuses the whole selection.
  const std::vector<Case> cases{
      {"no sources", {}, "Nenhum arquivo selecionado."},
      {"missing source", {missing}, "Arquivo não encontrado: " + missing},
      {"missing after a good one", {old.string(), missing}, "Arquivo não encontrado: " + missing},
      {"the project itself", {project.string()}, kInsideProject},
      {"the projects root", {root.string()}, kInsideProject},
      {"Documents", {documents.string()}, kInsideProject},
      {"the disk root that holds the project", {"/"}, kInsideProject},
      {"the destination folder", {legacy.string()}, kInsideProject},
      {"inside the destination", {(legacy / "meu-app").string()}, kInsideProject},
      {"a good source, then the project", {old.string(), project.string() + "/"}, kInsideProject},
  };
  for (const auto& c : cases) {
    auto result = import(c.sources);
    ASSERT_FALSE(result) << c.label;
    EXPECT_EQ(result.error(), c.expected) << c.label;
  }
  EXPECT_EQ(files_below(legacy), std::set<std::string>{"meu-app/a.txt"});
  EXPECT_FALSE(fs::exists(project / ".gitignore"));
}

TEST_F(LegacyImportTest, ChosenFolderKeepsItsStructureAndChosenFileLandsAtTheTop) {
  write_file(old / "meu-app" / "index.html", "<h1>Olá</h1>");            // 13 bytes
  write_file(old / "meu-app" / "css" / "style.css", "body{color:red}");  // 15 bytes
  write_file(old / "script.js", "alert(1)");                             // 8 bytes
  // The last name of a chosen folder becomes the first part of the target, so
  // meu-app/css/style.css keeps three parts, while script.js loses the path above it.
  auto result = import({(old / "meu-app").string(), (old / "script.js").string()});
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->files, 3u);
  EXPECT_EQ(result->bytes, 13u + 15u + 8u);
  EXPECT_EQ(result->skipped, 0u);
  EXPECT_EQ(result->destination, legacy.string());
  EXPECT_EQ(files_below(legacy), (std::set<std::string>{"meu-app/index.html", "meu-app/css/style.css", "script.js"}));
  EXPECT_EQ(read_file(legacy / "meu-app" / "css" / "style.css"), "body{color:red}");
  EXPECT_EQ(read_file(old / "script.js"), "alert(1)");  // sources stay where they were
}

TEST_F(LegacyImportTest, SkippedFolderNamesAreLeftOutAndCountedOnce) {
  const fs::path app = old / "meu-app";
  write_file(app / "index.html", "x");
  write_file(app / ".git" / "HEAD", "ref");
  write_file(app / ".git" / "objects" / "ab" / "cd", "blob");
  write_file(app / "NODE_MODULES" / "lib" / "index.js", "y");
  write_file(app / "src" / "__pycache__" / "m.pyc", "z");
  write_file(app / "src" / ".Next" / "build", "z");
  write_file(app / "sub" / ".git", "gitdir: ../x");  // a file named .git is an ordinary file
  write_file(app / "sub" / "node_modules.txt", "not a folder");
  write_file(app / "sub" / ".vercel2" / "kept", "k");  // only whole names count
  auto result = import({app.string()});
  ASSERT_TRUE(result) << result.error();
  // Four folders: .git, NODE_MODULES, src/__pycache__ and src/.Next. The two files below .git add
  // nothing, and the match ignores case. src itself is not counted, nor does it appear in the
  // copy, as both its subfolders were left out.
  EXPECT_EQ(result->skipped, 4u);
  EXPECT_EQ(files_below(legacy), (std::set<std::string>{"meu-app/index.html", "meu-app/sub/.git",
                                                        "meu-app/sub/node_modules.txt", "meu-app/sub/.vercel2/kept"}));
  EXPECT_EQ(result->files, 4u);
}

TEST_F(LegacyImportTest, AChosenFolderIsNeverSkippedByItsOwnName) {
  write_file(old / "node_modules" / "pkg" / "index.js", "module.exports = 1");
  // The name rule applies below the chosen folder, not to it: node_modules goes in because it was
  // picked, while the .git inside it is the one skip.
  write_file(old / "node_modules" / ".git" / "HEAD", "ref");
  auto result = import({(old / "node_modules").string()});
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(files_below(legacy), std::set<std::string>{"node_modules/pkg/index.js"});
  EXPECT_EQ(result->skipped, 1u);
}

TEST_F(LegacyImportTest, LinksInsideAreSkippedButAChosenLinkIsFollowed) {
  const fs::path app = old / "meu-app";
  write_file(app / "index.html", "x");
  write_file(scratch / "fora" / "segredo.txt", "não deve vir");
  fs::create_symlink(scratch / "fora" / "segredo.txt", app / "link-arquivo");
  fs::create_directory_symlink(scratch / "fora", app / "link-pasta");
  fs::create_directory_symlink(scratch / "fora", app / "node_modules");  // a link, counted once as a link
  fs::create_symlink(scratch / "nada", app / "link-quebrado");
  fs::create_directory_symlink(app, app / "laco");  // would loop if followed
  // This link is outside the app and is itself the choice, so it is followed where the five inside
  // are not.
  fs::create_directory_symlink(app, old / "atalho-do-app");

  auto result = import({(old / "atalho-do-app").string()});
  ASSERT_TRUE(result) << result.error();
  // link-arquivo, link-pasta, node_modules, link-quebrado and laco each count once. The copy is
  // named meu-app, after the folder the chosen link leads to, not atalho-do-app.
  EXPECT_EQ(result->skipped, 5u);
  EXPECT_EQ(files_below(legacy), std::set<std::string>{"meu-app/index.html"});
  EXPECT_EQ(result->files, 1u);
}

TEST_F(LegacyImportTest, AFileElsewhereInsideTheProjectMayBeChosen) {
  // docs lies in the project but neither holds the destination nor lies in it, so the copy cannot
  // feed on itself.
  write_file(project / "docs" / "notas.md", "# notas");
  auto result = import({(project / "docs").string()});
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(files_below(legacy), std::set<std::string>{"docs/notas.md"});
}

TEST_F(LegacyImportTest, OnlyFoldersThatHoldCopiedFilesAreCreated) {
  fs::create_directories(old / "app" / "vazia" / "mais-vazia");
  fs::create_directories(old / "so-pastas" / "a" / "b");
  write_file(old / "app" / "index.html", "x");
  // Target folders follow from the files to copy, not from the source tree: index.html brings app/
  // with it, while vazia and the whole of so-pastas have no file and leave no trace.
  auto result = import({(old / "app").string(), (old / "so-pastas").string()});
  ASSERT_TRUE(result) << result.error();
  EXPECT_FALSE(fs::exists(legacy / "app" / "vazia"));
  EXPECT_FALSE(fs::exists(legacy / "so-pastas"));
  EXPECT_EQ(files_below(legacy), std::set<std::string>{"app/index.html"});
}

TEST_F(LegacyImportTest, AFolderOfOnlySkippedItemsStillPreparesTheProject) {
  write_file(old / "app" / ".git" / "HEAD", "ref");
  write_file(old / "app" / "node_modules" / "x.js", "x");
  fs::create_symlink(old / "app" / ".git" / "HEAD", old / "app" / "link");
  auto result = import({(old / "app").string()});
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->files, 0u);
  EXPECT_EQ(result->bytes, 0u);
  EXPECT_EQ(result->skipped, 3u);
  // With no file to copy, no copy has created this folder, so the import must make it as a step of
  // its own.
  EXPECT_TRUE(fs::is_directory(legacy));
  EXPECT_TRUE(files_below(legacy).empty());
  EXPECT_EQ(read_file(project / ".gitignore"), kGitignoreBlock);
  EXPECT_EQ(read_file(project / ".vercelignore"), kVercelignoreBlock);
}

TEST_F(LegacyImportTest, RepeatedImportReplacesFilesAndAddsEachBlockOnce) {
  write_file(old / "app" / "index.html", "primeira");
  write_file(old / "app" / ".git" / "HEAD", "ref");
  write_file(project / ".gitignore", "node_modules\n.env.local");  // no final line feed
  write_file(legacy / "anterior.txt", "fica");                     // not in the plan: left alone
  auto first = import({(old / "app").string()});
  ASSERT_TRUE(first) << first.error();
  write_file(old / "app" / "index.html", "segunda versão");
  auto second = import({(old / "app").string()});
  ASSERT_TRUE(second) << second.error();

  EXPECT_EQ(second->files, first->files);
  EXPECT_EQ(second->skipped, first->skipped);
  EXPECT_EQ(read_file(legacy / "app" / "index.html"), "segunda versão");
  EXPECT_EQ(read_file(legacy / "anterior.txt"), "fica");
  EXPECT_EQ(read_file(project / ".gitignore"), "node_modules\n.env.local\n\n" + kGitignoreBlock);
  EXPECT_EQ(read_file(project / ".vercelignore"), kVercelignoreBlock);
}

TEST_F(LegacyImportTest, TheSameNameChosenTwiceIsCopiedTwiceTheLaterWinning) {
  write_file(old / "a" / "config.js", "a");
  write_file(old / "b" / "config.js", "bb");
  // All three land on config.js at the top. They are not merged, so the totals are three files and
  // 1 + 2 + 2 = 5 bytes, although one file of 2 bytes remains.
  auto result = import(
      {(old / "a" / "config.js").string(), (old / "b" / "config.js").string(), (old / "b" / "config.js").string()});
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->files, 3u);
  EXPECT_EQ(result->bytes, 5u);
  EXPECT_EQ(read_file(legacy / "config.js"), "bb");
}

TEST_F(LegacyImportTest, TsconfigExcludeListGainsTheFolder) {
  write_file(old / "index.html", "x");
  write_file(project / "tsconfig.json", "{\n  // keep me\n  \"exclude\": [\"node_modules\"]\n}\n");
  auto result = import({(old / "index.html").string()});
  ASSERT_TRUE(result) << result.error();
  // The JSON comment and the line breaks survive, so the edit has to insert text; parsing the file
  // and writing it out again would normally lose them. The new entry goes first in the list.
  EXPECT_EQ(read_file(project / "tsconfig.json"),
            "{\n  // keep me\n  \"exclude\": [\"_legacy_reference\", \"node_modules\"]\n}\n");
}

TEST_F(LegacyImportTest, ANonUtf8IgnoreFileKeepsEveryByte) {
  // The byte E1 followed by r is not valid UTF-8. Decoding and re-encoding the file could replace
  // that byte, so the test expects the old bytes with the block appended.
  const std::string latin1 = "# coment\xE1rio antigo\nnode_modules\n";
  write_file(project / ".gitignore", latin1);
  write_file(old / "index.html", "x");
  auto result = import({(old / "index.html").string()});
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(read_file(project / ".gitignore"), latin1 + "\n" + kGitignoreBlock);
}

TEST_F(LegacyImportTest, CopyFailuresNameThePathAndKeepWhatWasCopied) {
  write_file(old / "script.js", "1");
  write_file(old / "meu-app" / "index.html", "2");
  struct Case {
    const char* label;
    std::function<void()> arrange;
    std::string expected_prefix;
  };
  // The message names the target when a folder cannot be made, but the source when a file cannot
  // be copied.
  const std::vector<Case> cases{
      {"target folder blocked by a file", [&] { write_file(legacy / "meu-app", "sou um arquivo"); },
       "Não consegui criar " + (legacy / "meu-app").string() + ": "},
      {"target file blocked by a folder", [&] { fs::create_directories(legacy / "meu-app" / "index.html"); },
       "Não consegui copiar " + (old / "meu-app" / "index.html").string() + ": "},
  };
  for (const auto& c : cases) {
    // Clears the last case's copy and obstacle first; `arrange` then sets up this one, which is
    // why it is stored as a function and not run while the table is built.
    fs::remove_all(legacy);
    c.arrange();
    auto result = import({(old / "script.js").string(), (old / "meu-app").string()});
    ASSERT_FALSE(result) << c.label;
    EXPECT_TRUE(result.error().starts_with(c.expected_prefix)) << c.label << ": " << result.error();
    EXPECT_GT(result.error().size(), c.expected_prefix.size()) << c.label << ": the system's reason is missing";
    // script.js comes first in the selection, so it is copied before the failure and is not rolled
    // back. The .gitignore step comes later and is not reached.
    EXPECT_EQ(read_file(legacy / "script.js"), "1") << c.label;
    EXPECT_FALSE(fs::exists(project / ".gitignore")) << c.label;
  }
}

TEST_F(LegacyImportTest, DestinationThatCannotBeCreatedAnswersTheSystemReasonAlone) {
  write_file(old / "app" / ".git" / "HEAD", "ref");  // nothing to copy, so only the final creation fails
  write_file(legacy, "um arquivo no lugar da pasta");
  auto result = import({(old / "app").string()});
  ASSERT_FALSE(result);
  EXPECT_FALSE(result.error().empty());
  // The reason must come without the path, unlike the messages of a failed copy, which name one.
  EXPECT_EQ(result.error().find("_legacy_reference"), std::string::npos) << result.error();
  EXPECT_EQ(read_file(legacy), "um arquivo no lugar da pasta");
}

TEST_F(LegacyImportTest, IgnoreFileThatCannotBeWrittenFailsAfterTheCopy) {
  write_file(old / "index.html", "x");
  fs::create_directories(project / ".vercelignore");  // a folder where the file should be
  auto result = import({(old / "index.html").string()});
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().starts_with("Não consegui atualizar " + (project / ".vercelignore").string() + ": "))
      << result.error();
  EXPECT_EQ(read_file(legacy / "index.html"), "x");
  // .gitignore is handled before .vercelignore, so its block is already in place when the second
  // update fails. Neither it nor the copied file is undone.
  EXPECT_EQ(read_file(project / ".gitignore"), kGitignoreBlock);
}

// Folders with 200-character names below `base` until the path is at least
// `length` long; std::filesystem cannot build a path beyond the system's limit,
// so the chain is made relative to open folders. Gives the path and its handle.
std::pair<std::string, int> deep_folder(const fs::path& base, std::size_t length) {
  fs::create_directories(base);
  int fd = ::open(base.c_str(), O_RDONLY | O_DIRECTORY);
  std::string path = base.string();
  const std::string name(200, 'd');
  while (fd >= 0 && path.size() < length) {
    ::mkdirat(fd, name.c_str(), 0755);
    // Each call sees a name of 200 characters relative to the open folder, not the growing full
    // path. If a step fails, `next` is -1 and the loop ends.
    const int next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
    ::close(fd);
    fd = next;
    path += "/" + name;
  }
  // The caller owns the handle and has to close it; -1 means the chain could not be built.
  return {path, fd};
}

TEST_F(LegacyImportTest, ItemsTheSystemCannotReadOrListStopThePlanBeforeAnyCopy) {
  const std::string too_long = std::make_error_code(std::errc::filename_too_long).message();
  write_file(old / "a-primeiro.txt", "x");
  // Only `rm -rf` removes a tree whose paths exceed the limit.
  struct Cleanup {
    fs::path path;
    // A destructor runs even when an ASSERT leaves the test early, and it runs before the
    // fixture's scratch folder is destroyed.
    ~Cleanup() { (void)std::system(("rm -rf '" + path.string() + "'").c_str()); }
  } cleanup{old};

  // A folder whose own path is too long to open.
  auto [unlistable, fd1] = deep_folder(old / "lista", 4096);
  // The parent's path is under 4096 characters and still opens; this last folder is the first that
  // does not.
  ASSERT_GE(fd1, 0);
  ::close(fd1);
  // A file whose path is too long to examine, in a folder that still opens.
  auto [folder, fd2] = deep_folder(old / "leitura", 3850);
  ASSERT_GE(fd2, 0);
  // The folder's path has 3850 to 4050 characters, short enough to open. The file name fills the
  // rest: with a path of 3900 it has 196 characters, and folder, slash and file come to 4097, over
  // Linux's limit of 4096. The name itself has at most 246, within the usual 255 for one name.
  const std::string file_name(4096 - folder.size(), 'f');
  ::close(::openat(fd2, file_name.c_str(), O_CREAT | O_WRONLY, 0644));
  ::close(fd2);

  struct Case {
    fs::path source;
    std::string expected;
  };
  const std::vector<Case> cases{
      {old / "lista", "Não consegui abrir a pasta " + unlistable + ": " + too_long},
      {old / "leitura", "Não consegui ler " + folder + "/" + file_name + ": " + too_long},
  };
  for (const auto& c : cases) {
    // A readable file comes first, so an import that copied while it walked would leave it in the
    // project.
    auto result = import({(old / "a-primeiro.txt").string(), c.source.string()});
    ASSERT_FALSE(result) << c.source;
    EXPECT_EQ(result.error(), c.expected);
    expect_untouched();
  }
}

TEST(LegacyImportPathsTest, BeginsWithComparesWholeComponents) {
  struct Case {
    const char* path;
    const char* prefix;
    bool expected;
  };
  // Whole components decide: /a/bc starts with the text /a/b, but its second component is bc. A
  // trailing slash on either side changes nothing, and a relative path does not begin with an
  // absolute one.
  const std::vector<Case> cases{
      {"/a/b/c", "/a/b", true}, {"/a/b", "/a/b", true}, {"/a/b/", "/a/b", true}, {"/a/b", "/a/b/", true},
      {"/a/bc", "/a/b", false}, {"/a", "/a/b", false},  {"/a/b", "/", true},     {"a/b", "/a", false},
  };
  for (const auto& c : cases) EXPECT_EQ(path_begins_with(c.path, c.prefix), c.expected) << c.path << " vs " << c.prefix;
}

TEST(LegacyImportPathsTest, ExtendedLengthPrefixIsRemovedFromTheDestination) {
  // In the UNC form, cutting off the prefix is not enough: the two leading backslashes of a
  // network path have to be put back. Paths without the prefix come back unchanged.
  const std::vector<std::pair<std::string, std::string>> cases{
      {R"(\\?\C:\Users\ana\Documents\VelartoProjects\x\_legacy_reference)",
       R"(C:\Users\ana\Documents\VelartoProjects\x\_legacy_reference)"},
      {R"(\\?\UNC\servidor\docs\VelartoProjects\x)", R"(\\servidor\docs\VelartoProjects\x)"},
      {R"(C:\sem\prefixo)", R"(C:\sem\prefixo)"},
      {"/home/ana/Documents/VelartoProjects/x/_legacy_reference",
       "/home/ana/Documents/VelartoProjects/x/_legacy_reference"},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(without_extended_prefix(input), expected);
}

TEST(LegacyImportPathsTest, SkippedNamesIgnoreOnlyAsciiCase) {
  for (const char* name : {".git", ".GIT", "node_modules", "NODE_MODULES", ".Next", ".vercel", ".svn", "__PyCache__"})
    EXPECT_TRUE(is_skipped_folder_name(name)) << name;
  for (const char* name : {"git", ".git2", "node-modules", "node_modules ", "", "__pycache"})
    EXPECT_FALSE(is_skipped_folder_name(name)) << name;
}

TEST(LegacyImportPathsTest, SummaryJsonHasTheFourKeysAndTheUntouchedFiles) {
  // The byte count is above 4294967295, so a 32-bit value on the way to JSON would show up as a
  // different number.
  const Json json = to_json(
      ImportSummary{.files = 2, .bytes = 5000000000, .skipped = 1, .destination = "/x", .untouched = {".gitignore"}});
  EXPECT_EQ(json, (Json{{"files", 2},
                        {"bytes", 5000000000ull},
                        {"skipped", 1},
                        {"destination", "/x"},
                        {"untouched", Json::array({".gitignore"})}}));
  // Checked apart, since comparing JSON numbers looks at their value and not at whether they are
  // stored as unsigned.
  EXPECT_TRUE(json["bytes"].is_number_unsigned());
}

}  // namespace
}  // namespace velarto
