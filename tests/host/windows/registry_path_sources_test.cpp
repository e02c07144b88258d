/*
 * Checks the path from registry bytes to the PATH of the test process. The first tests decode raw
 * value data and read it back from real keys; the fixture tests then merge a machine value, a user
 * value and the current process PATH through refresh_path. PATH belongs to the whole process, so
 * each fixture test changes shared state that has to be put back afterwards. Registry values are
 * written under scratch keys, and the real machine value is only read.
 */
#include "platform/windows/registry_path_sources.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/windows/environment.h"
#include "platform/windows/wide_text.h"
#include "windows_test_support.h"

namespace velarto::windows {
namespace {

using testing::ScopedVariable;
using testing::ScratchRegistryKey;

// Lays text out as the registry stores it, low byte first: L'a' gives 0x61, 0x00. Two bytes are
// enough because wchar_t is one 16-bit unit on Windows.
std::vector<std::uint8_t> bytes_of(const std::wstring& text) {
  std::vector<std::uint8_t> out;
  for (wchar_t c : text) {
    out.push_back(static_cast<std::uint8_t>(c & 0xFF));
    out.push_back(static_cast<std::uint8_t>(c >> 8));
  }
  return out;
}

TEST(RegistryDataTextTest, DecodesTheThreeTextTypesAndNothingElse) {
  struct Case {
    const char* label;
    DWORD type;
    std::vector<std::uint8_t> data;
    std::string text;
  };
  // Four characters make 8 bytes and the extra 0x41 makes 9, so the last unit is only half there
  // and must not reach the text.
  std::vector<std::uint8_t> odd = bytes_of(L"C:\\a");
  odd.push_back(0x41);
  // The explicit lengths keep the NULs inside the literals, which a plain wstring constructor
  // would cut at. The multi sz case has 4 + 1 + 4 + 2 = 11 units: the NUL between the entries
  // becomes a line feed, the two at the end vanish.
  const Case cases[] = {
      {"sz with its nul", REG_SZ, bytes_of(std::wstring(L"C:\\a;C:\\b\0", 10)), "C:\\a;C:\\b"},
      {"sz with several trailing nuls", REG_SZ, bytes_of(std::wstring(L"C:\\a\0\0\0", 7)), "C:\\a"},
      {"sz without nul", REG_SZ, bytes_of(L"C:\\a"), "C:\\a"},
      {"expand sz stays unexpanded", REG_EXPAND_SZ, bytes_of(std::wstring(L"%SystemRoot%\\system32\0", 22)),
       "%SystemRoot%\\system32"},
      {"multi sz nuls become line feeds", REG_MULTI_SZ, bytes_of(std::wstring(L"C:\\a\0C:\\b\0\0", 11)),
       "C:\\a\nC:\\b"},
      {"sz keeps an inner nul", REG_SZ, bytes_of(std::wstring(L"a\0b\0", 4)), std::string("a\0b", 3)},
      {"unpaired surrogate", REG_SZ, bytes_of(std::wstring{L'a', 0xD800, L'b', 0}),
       "a\xEF\xBF\xBD"
       "b"},
      {"odd last byte dropped", REG_SZ, odd, "C:\\a"},
      {"dword", REG_DWORD, {1, 0, 0, 0}, ""},
      {"binary", REG_BINARY, bytes_of(L"C:\\a"), ""},
      {"none", REG_NONE, bytes_of(L"C:\\a"), ""},
      {"empty sz", REG_SZ, {}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(registry_data_text(c.type, c.data), c.text) << c.label;
}

TEST(RegistryReadTest, ReadsEachTextTypeFromTheRegistry) {
  ScratchRegistryKey key;
  key.set_text(L"Sz", REG_SZ, L"C:\\Ferramentas;C:\\Outra");
  key.set_text(L"Expand", REG_EXPAND_SZ, L"%SystemRoot%;%SystemRoot%\\system32");
  // The 14 units end in one NUL and set_text stores another after it, which gives the double NUL
  // that closes a REG_MULTI_SZ.
  key.set_text(L"Multi", REG_MULTI_SZ, std::wstring(L"C:\\um\0C:\\dois\0", 14));
  const DWORD number = 7;
  key.set(L"Number", REG_DWORD, &number, sizeof number);

  struct Case {
    const wchar_t* name;
    std::string text;
  };
  const Case cases[] = {
      {L"Sz", "C:\\Ferramentas;C:\\Outra"},
      {L"Expand", "%SystemRoot%;%SystemRoot%\\system32"},
      {L"Multi", "C:\\um\nC:\\dois"},
      {L"Number", ""},
      {L"Missing", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(read_registry_text({HKEY_CURRENT_USER, key.path(), c.name}), c.text) << to_utf8(c.name);
  // A missing key reads as empty text, just like a missing value in an existing key.
  EXPECT_EQ(read_registry_text({HKEY_CURRENT_USER, key.path() + L"\\NoSuchKey", L"Path"}), "");
}

TEST(RegistryReadTest, AValueLargerThanTheFirstBufferIsReadWhole) {
  ScratchRegistryKey key;
  std::wstring long_path;
  // The number makes each folder different, so a chunk lost or read twice would show in the
  // comparison.
  for (int i = 0; long_path.size() < 3000; ++i) long_path += L"C:\\Pasta" + std::to_wstring(i) + L";";
  long_path += L"C:\\Fim";
  // Guards the test itself: at least 3007 units with the NUL, or 6014 bytes, so the value cannot
  // fit in 2048.
  ASSERT_GT((long_path.size() + 1) * sizeof(wchar_t), 2048u);
  key.set_text(L"Path", REG_EXPAND_SZ, long_path);
  EXPECT_EQ(read_registry_text({HKEY_CURRENT_USER, key.path(), L"Path"}), to_utf8(long_path));
}

TEST(RegistryReadTest, TheRealMachineValueIsReadable) {
  // Windows (and Wine) always keep the system folders in the machine PATH.
  const std::string machine = read_registry_text(machine_path_value());
  // The first letter is left out because the folder may be spelled System32 or system32.
  EXPECT_NE(machine.find("ystem32"), std::string::npos) << machine;
}

// Both sources point below HKEY_CURRENT_USER, so the machine role is played by a scratch key and
// the real PATH values stay untouched.
class RegistryPathRefreshTest : public ::testing::Test {
 protected:
  RegistryPathSources sources() const {
    return RegistryPathSources({HKEY_CURRENT_USER, machine.path(), L"Path"}, {HKEY_CURRENT_USER, user.path(), L"Path"});
  }
  std::string process_path() const { return to_utf8(environment_variable(L"PATH").value_or(L"<unset>")); }

  ScratchRegistryKey machine;
  ScratchRegistryKey user;
  // Sets PATH to the value it already has; the point is the destructor, which restores it after
  // tests that call SetEnvironmentVariableW directly.
  ScopedVariable keep_path{L"PATH", environment_variable(L"PATH")};
};

TEST_F(RegistryPathRefreshTest, RebuildsTheProcessPathFromRegistryAndProcess) {
  const std::string root = to_utf8(environment_variable(L"SystemRoot").value_or(L""));
  ASSERT_FALSE(root.empty());
  machine.set_text(L"Path", REG_EXPAND_SZ, L"%SystemRoot%;%SystemRoot%\\system32; ;;C:\\Ferramentas\\");
  user.set_text(L"Path", REG_SZ, L"c:\\FERRAMENTAS;C:\\Usuario\\bin;%VELARTO_NAO_DEFINIDA%\\bin");
  SetEnvironmentVariableW(L"PATH", L"C:\\usuario\\BIN\\;C:\\SoDoProcesso");

  auto paths = sources();
  refresh_path(paths);
  EXPECT_EQ(process_path(), root + ";" + root + "\\system32;C:\\Ferramentas\\;C:\\Usuario\\bin;" +
                                "%VELARTO_NAO_DEFINIDA%\\bin;C:\\SoDoProcesso");

  // Nothing changed in between: a second refresh gives the same PATH.
  const std::string once = process_path();
  refresh_path(paths);
  EXPECT_EQ(process_path(), once);
}

TEST_F(RegistryPathRefreshTest, AUserKeyWithoutPathLeavesMachineAndProcess) {
  machine.set_text(L"Path", REG_SZ, L"C:\\Maquina");
  SetEnvironmentVariableW(L"PATH", L"C:\\Processo");
  auto paths = sources();
  refresh_path(paths);
  // The absent user value adds no entry and no stray semicolon.
  EXPECT_EQ(process_path(), "C:\\Maquina;C:\\Processo");
}

TEST_F(RegistryPathRefreshTest, AFolderAddedToTheUserValueLaterIsFound) {
  machine.set_text(L"Path", REG_SZ, L"C:\\Maquina");
  user.set_text(L"Path", REG_SZ, L"C:\\Usuario");
  SetEnvironmentVariableW(L"PATH", L"C:\\Maquina;C:\\Usuario");
  // The process PATH lacks this folder, so it can only come from the rewritten user value.
  user.set_text(L"Path", REG_SZ, L"C:\\Usuario;C:\\Instalado\\Agora");
  auto paths = sources();
  refresh_path(paths);
  EXPECT_EQ(process_path(), "C:\\Maquina;C:\\Usuario;C:\\Instalado\\Agora");
}

TEST_F(RegistryPathRefreshTest, APathTheSystemCannotHoldLeavesTheOldOne) {
  SetEnvironmentVariableW(L"PATH", L"C:\\Antigo");
  std::wstring huge;
  // Each entry carries the length so far and is therefore unique; otherwise dropping duplicates
  // could bring the merged PATH back under the limit.
  while (huge.size() <= kMaxEnvironmentValue)
    huge += L"C:\\Uma\\Pasta\\Bem\\Comprida\\" + std::to_wstring(huge.size()) + L";";
  machine.set_text(L"Path", REG_EXPAND_SZ, huge);
  auto paths = sources();

  auto refused = paths.set_process_path(to_utf8(huge));
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find("mais do que o Windows aceita"), std::string::npos) << refused.error();
  // Windows reads the value up to its first NUL, so accepting this text would quietly set PATH to
  // C:\a.
  EXPECT_FALSE(paths.set_process_path(std::string("C:\\a\0b", 6)));
  refresh_path(paths);
  EXPECT_EQ(process_path(), "C:\\Antigo");
}

TEST_F(RegistryPathRefreshTest, ProcessSourceAndVariablesComeFromTheEnvironment) {
  auto paths = sources();
  SetEnvironmentVariableW(L"PATH", L"C:\\Um;C:\\Dois");
  EXPECT_EQ(paths.process(), "C:\\Um;C:\\Dois");
  SetEnvironmentVariableW(L"PATH", nullptr);
  EXPECT_EQ(paths.process(), "");
  // A lone surrogate makes the whole process PATH read as empty, whereas registry text gets a
  // replacement character.
  SetEnvironmentVariableW(L"PATH", std::wstring{L'C', L':', 0xD800}.c_str());
  EXPECT_EQ(paths.process(), "");

  ScopedVariable set{L"VelartoVariavel", L"valor"};
  ScopedVariable empty{L"VelartoVazia", L""};
  ScopedVariable bad{L"VelartoQuebrada", std::wstring{L'x', 0xDC00}};
  EXPECT_EQ(paths.variable("VELARTOVARIAVEL"), "valor");  // names ignore letter case, as Windows does
  // A variable that is set but empty answers empty text, distinct from nullopt for one that is
  // missing or not valid UTF-16.
  EXPECT_EQ(paths.variable("velartovazia"), "");
  EXPECT_EQ(paths.variable("VelartoQuebrada"), std::nullopt);
  EXPECT_EQ(paths.variable("VelartoNaoExiste"), std::nullopt);
  // The equals sign separates name from value in the environment, so this cannot be looked up as a
  // name.
  EXPECT_EQ(paths.variable("A=B"), std::nullopt);
  EXPECT_EQ(paths.style(), PathStyle::Windows);
}

}  // namespace
}  // namespace velarto::windows
