// What the built velarto-hub.exe carries and how it stops without a window.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "../scratch_folder.h"
#include "platform/windows/cli_launcher.h"
#include "platform/windows/single_instance.h"
#include "platform/windows/wide_text.h"
#include "platform/windows/win32.h"
#include "windows_test_support.h"

namespace velarto::windows {
namespace {

namespace fs = std::filesystem;

fs::path hub() { return testing::built_program(VELARTO_HUB_EXE); }

// Maps the built executable as data for the tests that read its resources. Nothing of the program
// runs, so these tests need no WebView2 and open no window.
class ExecutableResourcesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    module = LoadLibraryExW(hub().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(module, nullptr) << hub();
  }
  void TearDown() override {
    // GoogleTest runs TearDown even after a fatal failure in SetUp, so module may still be null
    // here.
    if (module) FreeLibrary(module);
  }
  // Reads the resource with id 1 of the given type and copies its bytes, so the string stays valid
  // after the module is freed. A missing resource gives an empty string, which the callers' checks
  // then report.
  std::string resource(LPCWSTR type) const {
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(1), type);
    if (!found) return {};
    HGLOBAL loaded = LoadResource(module, found);
    return std::string(static_cast<const char*>(LockResource(loaded)), SizeofResource(module, found));
  }

  HMODULE module = nullptr;
};

TEST_F(ExecutableResourcesTest, VersionInformationNamesTheProgramAndItsVersion) {
  const DWORD size = GetFileVersionInfoSizeW(hub().c_str(), nullptr);
  ASSERT_GT(size, 0u);
  std::vector<char> data(size);
  ASSERT_TRUE(GetFileVersionInfoW(hub().c_str(), 0, size, data.data()));

  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  // VerQueryValueW returns pointers into data rather than copies, so the buffer must outlive fixed
  // and the values read below.
  ASSERT_TRUE(VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  // The high word holds the major number and the low word the minor. MAKELONG takes the low word
  // first, so MAKELONG(1, 0) is 0x00000001, that is 0.1.
  EXPECT_EQ(fixed->dwFileVersionMS, MAKELONG(1, 0));  // 0.1
  EXPECT_EQ(fixed->dwFileVersionLS, 0u);              // .0.0
  EXPECT_EQ(fixed->dwProductVersionMS, MAKELONG(1, 0));
  EXPECT_EQ(fixed->dwProductVersionLS, 0u);

  struct Field {
    const wchar_t* name;
    const char* value;
  };
  const Field fields[] = {{L"ProductName", "velarto-hub"},
                          {L"FileDescription", "velarto-hub"},
                          {L"FileVersion", "0.1.0"},
                          {L"ProductVersion", "0.1.0"}};
  for (const Field& field : fields) {
    wchar_t* value = nullptr;
    // String values sit under a block named by language and code page in hexadecimal. If the
    // resource script used another pair, every lookup here would fail.
    const std::wstring query = std::wstring(L"\\StringFileInfo\\041604B0\\") + field.name;
    ASSERT_TRUE(VerQueryValueW(data.data(), query.c_str(), reinterpret_cast<void**>(&value), &length))
        << to_utf8(field.name);
    EXPECT_EQ(to_utf8(value), field.value) << to_utf8(field.name);
  }
}

TEST_F(ExecutableResourcesTest, OneIconGroupOfSixImages) {
  const std::string group = resource(RT_GROUP_ICON);
  // The lambda below does not check its range, and word(4) reads up to index 5, so the six header
  // bytes must be there first.
  ASSERT_GE(group.size(), 6u);
  // GRPICONDIR: reserved, type 1 (icon), count; then 14 bytes per image.
  const auto word = [&](std::size_t at) {
    // Words are stored low byte first. The unsigned char casts keep a byte of 0x80 or more from
    // turning negative and filling the upper bits.
    return static_cast<unsigned>(static_cast<unsigned char>(group[at]) |
                                 (static_cast<unsigned char>(group[at + 1]) << 8));
  };
  EXPECT_EQ(word(2), 1u);
  ASSERT_EQ(word(4), 6u);
  ASSERT_EQ(group.size(), 6u + 6u * 14u);
  std::vector<unsigned> widths;
  // The width is the first byte of each entry, so the reads fall at 6, 20, 34, 48, 62 and 76. The
  // order of the images counts too.
  for (std::size_t i = 0; i < 6; ++i) widths.push_back(static_cast<unsigned char>(group[6 + 14 * i]));
  EXPECT_EQ(widths, (std::vector<unsigned>{16, 32, 48, 64, 128, 0}));  // 0 stands for 256
}

TEST_F(ExecutableResourcesTest, TheManifestAsksForCommonControlsSix) {
  const std::string manifest = resource(RT_MANIFEST);
  // This is a plain text search, so the order and spacing of the attributes in the manifest must
  // stay as written here.
  EXPECT_NE(manifest.find("name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""), std::string::npos)
      << manifest;
  EXPECT_NE(manifest.find("level=\"asInvoker\""), std::string::npos) << manifest;
}

TEST(ExecutableTest, IsAWindowedProgram) {
  std::ifstream in(hub(), std::ios::binary);
  const std::string image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(image.size(), sizeof(IMAGE_DOS_HEADER));
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(image.data());
  ASSERT_EQ(dos->e_magic, IMAGE_DOS_SIGNATURE);
  // The offset of the NT headers comes from the file itself; without this bound a truncated file
  // would be read past its end.
  ASSERT_LT(static_cast<std::size_t>(dos->e_lfanew) + sizeof(IMAGE_NT_HEADERS64), image.size());
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(image.data() + dos->e_lfanew);
  ASSERT_EQ(nt->Signature, IMAGE_NT_SIGNATURE);
  // With the GUI subsystem Windows opens no console window when the program starts.
  EXPECT_EQ(nt->OptionalHeader.Subsystem, IMAGE_SUBSYSTEM_WINDOWS_GUI);
}

struct Stop {
  int exit_code;
  std::string standard_error;
  std::string standard_output;
};

// Starts `name` (.exe) found in `folder`, which is all of PATH.
Stop start_hub_in(const fs::path& folder, const std::string& name = "velarto-hub") {
  testing::ScopedVariable path{L"PATH", folder.wstring()};
  Win32CliLauncher launcher;
  auto child = launcher.start(name, {}, folder.string(), {});
  // ASSERT macros work only in functions returning void, so failures are recorded with EXPECT and
  // an empty Stop is returned. Its exit code is 0, but the recorded failure still fails the test.
  EXPECT_TRUE(child) << child.error();
  if (!child) return {};
  EXPECT_TRUE((*child)->write_all_and_close(""));
  auto output = (*child)->read_all_and_wait();
  EXPECT_TRUE(output) << output.error();
  if (!output) return {};
  return {output->exit_code, output->standard_error, output->standard_output};
}

// Wine has no WebView2 runtime: the loader, asked for an environment, says so.
TEST(ExecutableTest, WithoutTheWebView2RuntimeItStopsWith101AndSaysWhyOnStandardError) {
  // A missing loader also ends with 101, so its presence is settled first; the exit then has to
  // come from the missing runtime.
  ASSERT_TRUE(fs::exists(hub().parent_path() / "WebView2Loader.dll"));
  const Stop stop = start_hub_in(hub().parent_path());
  EXPECT_EQ(stop.exit_code, 101);
  EXPECT_EQ(stop.standard_error,
            "Velarto Hub não pôde abrir a janela: o WebView2 Runtime não está instalado neste computador\n");
  EXPECT_EQ(stop.standard_output, "");
}

// Two windows on one profile would overwrite each other's records: a second start ends at once.
TEST(ExecutableTest, ASecondStartLeavesTheRunningInstanceAndEndsWithZero) {
  // Starts as true so that the claim has to write false itself.
  bool another_is_running = true;
  // The test process plays the running instance. The handle must stay in scope until the hub has
  // ended, or the claim could be gone before the second start looks for it.
  const UniqueHandle first = claim_single_instance(another_is_running);
  ASSERT_TRUE(first);
  ASSERT_FALSE(another_is_running);
  const Stop stop = start_hub_in(hub().parent_path());
  EXPECT_EQ(stop.exit_code, 0);
  EXPECT_EQ(stop.standard_error, "");
}

TEST(ExecutableTest, WithoutItsLoaderBesideItItStopsWith101AndNamesTheMissingFile) {
  velarto::testing::ScratchFolder folder;
  // Under a name of its own: the tests' folder, searched first, holds the real one.
  fs::copy_file(hub(), folder / "velarto-hub-sozinho.exe");
  const Stop stop = start_hub_in(folder.path(), "velarto-hub-sozinho");
  EXPECT_EQ(stop.exit_code, 101);
  EXPECT_TRUE(stop.standard_error.starts_with("Velarto Hub não pôde abrir a janela: o arquivo WebView2Loader.dll"))
      << stop.standard_error;
}

// The DLLs the executable names in its import table, in lower case.
std::vector<std::string> imported_dlls(const std::string& image) {
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(image.data());
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(image.data() + dos->e_lfanew);
  const auto* sections = IMAGE_FIRST_SECTION(nt);
  // Turns an address in the loaded image into an offset in the file, since sections lie at
  // different places in each. With a section at 0x2000 stored from 0x600, address 0x2010 becomes
  // 0x610. An address in no section gives the image size, which ends the import loop at once.
  const auto offset_of = [&](DWORD rva) -> std::size_t {
    for (WORD i = 0; i < nt->FileHeader.NumberOfSections; ++i) {
      const auto& section = sections[i];
      const DWORD size = std::max(section.SizeOfRawData, section.Misc.VirtualSize);
      if (rva >= section.VirtualAddress && rva < section.VirtualAddress + size)
        return rva - section.VirtualAddress + section.PointerToRawData;
    }
    return image.size();
  };
  std::vector<std::string> names;
  const auto& directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  for (std::size_t at = offset_of(directory.VirtualAddress); at + sizeof(IMAGE_IMPORT_DESCRIPTOR) <= image.size();
       at += sizeof(IMAGE_IMPORT_DESCRIPTOR)) {
    const auto* entry = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(image.data() + at);
    // The import table has no count; a descriptor without a name closes it.
    if (entry->Name == 0) break;
    std::string name(image.c_str() + offset_of(entry->Name));
    // Windows ignores case in DLL names while the set below holds lower case, so the names are
    // folded before the comparison.
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    names.push_back(name);
  }
  return names;
}

// Only the system's own DLLs, so that it starts on any Windows 10 or 11 as
// it is; the WebView2 loader is loaded by path when the window is made.
TEST(ExecutableTest, ImportsOnlySystemLibraries) {
  std::ifstream in(hub(), std::ios::binary);
  const std::string image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::vector<std::string> names = imported_dlls(image);
  const std::set<std::string> system{"kernel32.dll", "user32.dll",  "advapi32.dll", "shell32.dll", "ole32.dll",
                                     "shlwapi.dll",  "winhttp.dll", "msvcrt.dll",   "gdi32.dll",   "oleaut32.dll"};
  // These two are expected in any case. Without them, a parser that found no imports would pass
  // the loop below with nothing checked.
  EXPECT_NE(std::find(names.begin(), names.end(), "winhttp.dll"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), "user32.dll"), names.end());
  for (const std::string& name : names) EXPECT_TRUE(system.count(name)) << name << " is not a system library";
}

}  // namespace
}  // namespace velarto::windows
