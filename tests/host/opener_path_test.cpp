// Opening a path hands it to the system's default handler, which for a file may
// be the file itself run as a program. The host lets only folders through; a
// file is shown in its folder instead (revealItem), and the platform's opener
// never even hears of a refused one.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/host_services.h"
#include "core/utf8_path.h"
#include "scratch_folder.h"
#include "test_platform.h"

namespace velarto {
namespace {

namespace fs = std::filesystem;
using testing::ScratchFolder;
using testing::write_file;

class RecordingOpener final : public OpenerService {
 public:
  void open_url(const std::string& url, std::function<void(Result<void>)> done) override {
    urls.push_back(url);
    done({});
  }
  void open_path(const std::string& path, std::function<void(Result<void>)> done) override {
    opened.push_back(path);
    done({});
  }
  void reveal_item(const std::string& path, std::function<void(Result<void>)> done) override {
    revealed.push_back(path);
    done({});
  }
  std::vector<std::string> urls, opened, revealed;
};

class OpenerPathTest : public ::testing::Test {
 protected:
  OpenerPathTest() {
    platform.opener = &opener;
    register_host_services(dispatcher, platform);
  }

  // The answer of one call: {"ok": ...} or {"err": "..."}.
  Json call(const std::string& cmd, const std::string& path) {
    Json answer;
    const Json message = {{"id", 1}, {"cmd", cmd}, {"args", {{"path", path}}}};
    dispatcher.dispatch(message.dump(), [&](const std::string& text) { answer = Json::parse(text); });
    return answer;
  }

  ScratchFolder scratch;
  RecordingOpener opener;
  Platform platform;
  Dispatcher dispatcher;
};

TEST_F(OpenerPathTest, AFolderIsOpened) {
  const fs::path folder = scratch.path() / path_from_utf8("Projetos Ação") / "loja";
  fs::create_directories(folder);
  const Json answer = call("opener.openPath", utf8_text(folder));
  EXPECT_TRUE(answer.contains("ok")) << answer;
  EXPECT_EQ(opener.opened, std::vector<std::string>{utf8_text(folder)});
}

TEST_F(OpenerPathTest, AFileIsRefusedWhateverItIsAndNothingReachesTheSystem) {
  // What a default handler would run: programs, launchers, scripts, shortcuts,
  // desktop entries; and a plain document, refused all the same.
  const std::vector<std::pair<std::string, std::string>> files = {
      {"instalar.exe", "MZ"},
      {"abrir.cmd", "@echo off\r\necho x>invadido\r\n"},
      {"abrir.bat", "@echo off\r\necho x>invadido\r\n"},
      {"atalho.lnk", "L"},
      {"pagina.hta", "<script>new ActiveXObject('WScript.Shell')</script>"},
      {"script.js", "WScript.Echo(1)"},
      {"rodar.sh", "#!/bin/sh\ntouch invadido\n"},
      {"app.desktop", "[Desktop Entry]\nType=Application\nName=x\nExec=touch invadido\n"},
      {"notas.txt", "olá"},
  };
  for (const auto& [name, bytes] : files) {
    const fs::path file = scratch.path() / name;
    write_file(file, bytes);
    fs::permissions(file, fs::perms::owner_exec, fs::perm_options::add);
    const Json answer = call("opener.openPath", utf8_text(file));
    ASSERT_TRUE(answer.contains("err")) << name << ": " << answer;
    EXPECT_EQ(answer["err"], "Só pastas podem ser abertas, e isto não é uma pasta: " + utf8_text(file));
    // The page's fallback for a path it cannot open: the file shown in its folder.
    EXPECT_TRUE(call("opener.revealItem", utf8_text(file)).contains("ok")) << name;
  }
  EXPECT_TRUE(opener.opened.empty());
  EXPECT_EQ(opener.revealed.size(), files.size());
}

TEST_F(OpenerPathTest, ALinkCountsAsWhatItLeadsTo) {
  const fs::path folder = scratch.path() / "pasta";
  const fs::path program = scratch.path() / "programa.exe";
  fs::create_directories(folder);
  write_file(program, "MZ");
  if (testing::make_link(folder, scratch.path() / "para-pasta")) GTEST_SKIP() << "this system makes no links (Wine)";
  ASSERT_FALSE(testing::make_link(program, scratch.path() / "para-programa"));
  EXPECT_TRUE(call("opener.openPath", utf8_text(scratch.path() / "para-pasta")).contains("ok"));
  EXPECT_TRUE(call("opener.openPath", utf8_text(scratch.path() / "para-programa")).contains("err"));
  EXPECT_EQ(opener.opened, std::vector<std::string>{utf8_text(scratch.path() / "para-pasta")});
}

TEST_F(OpenerPathTest, AMissingOrRelativePathIsRefused) {
  struct Case {
    std::string path;
    std::string error;
  };
  const std::string missing = utf8_text(scratch.path() / "nao-existe");
  for (const Case& c : {Case{missing, "A pasta não existe: " + missing},
                        Case{"VelartoProjects", "O caminho precisa ser absoluto: VelartoProjects"},
                        Case{"", "O caminho precisa ser absoluto: "}}) {
    const Json answer = call("opener.openPath", c.path);
    ASSERT_TRUE(answer.contains("err")) << c.path << ": " << answer;
    EXPECT_EQ(answer["err"], c.error);
  }
  EXPECT_TRUE(opener.opened.empty());
}

}  // namespace
}  // namespace velarto
