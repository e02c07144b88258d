// The Linux opener and paths: a folder goes to the desktop's folder handler; an
// executable script or a .desktop entry is refused and nothing starts, even
// where the desktop's default handler for its type would run it. A private
// desktop (its own XDG folders) has one recording handler for every type.
#include "platform/linux/opener_service.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <thread>

#include "../scratch_folder.h"
#include "environment_guard.h"
#include "platform/linux/web_process_settings.h"

namespace velarto::linux_backend {
namespace {

namespace fs = std::filesystem;
using velarto::testing::EnvironmentGuard;
using velarto::testing::read_file;
using velarto::testing::ScratchFolder;
using velarto::testing::write_file;

// Every type a file manager, a script or a desktop entry could be opened as.
constexpr const char* kTypes[] = {"inode/directory",         "application/x-shellscript", "text/x-sh",
                                  "application/x-desktop",   "application/x-executable",  "text/plain",
                                  "application/octet-stream"};

class LinuxOpenerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const auto& [name, value] : {std::pair{"XDG_DATA_HOME", data()}, std::pair{"XDG_CONFIG_HOME", config()}})
      setenv(name, value.c_str(), 1);
    unsetenv("XDG_CURRENT_DESKTOP");
    // GLib reads these folders once per process; a run that read the user's own
    // first would hand the folder to the real file manager.
    if (fs::path(g_get_user_config_dir()) != config() || fs::path(g_get_user_data_dir()) != data())
      GTEST_SKIP() << "GLib read the user's folders first";

    const fs::path recorder = scratch / "gravador";
    write_file(recorder, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + log().string() +
                             "'\nprintf '%s\\n' \"${JSC_useJIT-unset}\" >> '" + env_log().string() + "'\n");
    fs::permissions(recorder, fs::perms::owner_all);
    std::string types, defaults;
    for (const char* type : kTypes) {
      types += std::string(type) + ";";
      defaults += std::string(type) + "=gravador.desktop\n";
    }
    write_file(data() / "applications/gravador.desktop", "[Desktop Entry]\nType=Application\nName=Gravador\nExec=" +
                                                             recorder.string() + " %u\nMimeType=" + types + "\n");
    write_file(config() / "mimeapps.list", "[Default Applications]\n" + defaults);
  }

  fs::path data() const { return scratch / "data"; }
  fs::path config() const { return scratch / "config"; }
  fs::path log() const { return scratch / "abertos.log"; }
  fs::path env_log() const { return scratch / "ambiente.log"; }

  // Asks the opener and runs the main loop until it answers.
  Result<void> open(const fs::path& path) {
    std::optional<Result<void>> answer;
    opener.open_path(path.string(), [&](Result<void> result) { answer = std::move(result); });
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!answer && std::chrono::steady_clock::now() < end) {
      while (g_main_context_iteration(nullptr, FALSE)) {
      }
      if (!answer) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (!answer) return fail("no answer");
    return *answer;
  }

  ScratchFolder scratch;
  EnvironmentGuard data_home{"XDG_DATA_HOME"}, config_home{"XDG_CONFIG_HOME"}, desktop{"XDG_CURRENT_DESKTOP"};
  GioOpenerService opener;
};

TEST_F(LinuxOpenerTest, AScriptAndADesktopEntryAreRefusedAndNothingStarts) {
  const fs::path marker = scratch / "invadido";
  const fs::path script = scratch / "rodar.sh";
  const fs::path entry = scratch / "app.desktop";
  write_file(script, "#!/bin/sh\ntouch '" + marker.string() + "'\n");
  write_file(entry, "[Desktop Entry]\nType=Application\nName=App\nExec=touch " + marker.string() + "\n");
  fs::permissions(script, fs::perms::owner_all);
  fs::permissions(entry, fs::perms::owner_all);
  for (const fs::path& file : {script, entry}) {
    auto opened = open(file);
    ASSERT_FALSE(opened) << file;
    EXPECT_EQ(opened.error(), "Só pastas podem ser abertas, e isto não é uma pasta: " + file.string());
  }

  // A folder afterwards reaches the handler, which records it: the refused ones
  // before it never did.
  const fs::path folder = scratch / "Projetos Ação";
  fs::create_directories(folder);
  auto opened = open(folder);
  ASSERT_TRUE(opened) << opened.error();
  const std::string expected = folder.string() + "\n";
  for (int i = 0; i < 2000 && read_file(log()) != expected; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(read_file(log()), expected);
  EXPECT_FALSE(fs::exists(marker));
}

TEST_F(LinuxOpenerTest, TheFileManagerRunsWithoutTheSettingsMeantForWebKitsProcesses) {
  EnvironmentGuard skia("WEBKIT_SKIA_ENABLE_CPU_RENDERING"), jit("JSC_useJIT"), tunables("GLIBC_TUNABLES");
  for (const char* name : {"WEBKIT_SKIA_ENABLE_CPU_RENDERING", "JSC_useJIT", "GLIBC_TUNABLES"}) unsetenv(name);
  apply_web_process_settings();
  ASSERT_STREQ(g_getenv("JSC_useJIT"), "0");
  const fs::path folder = scratch / "Projetos";
  fs::create_directories(folder);
  auto opened = open(folder);
  ASSERT_TRUE(opened) << opened.error();
  for (int i = 0; i < 2000 && read_file(env_log()).empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(read_file(env_log()), "unset\n");
}

}  // namespace
}  // namespace velarto::linux_backend
