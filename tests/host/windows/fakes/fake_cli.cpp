// A stand-in for the command-line tools the host starts (vercel.exe, git, a
// program behind a .cmd launcher). It records what it was given and plays
// back what the test asked for, both through environment variables:
//   FAKE_CLI_RECORD  folder where <name>.args (each argument followed by a NUL),
//                    <name>.stdin, <name>.cwd and <name>.no_color are written
//   FAKE_CLI_STDOUT, FAKE_CLI_STDERR  text to print; FAKE_CLI_EXIT  exit code
//   FAKE_CLI_MODE    "args": print the arguments as in .args to stdout
//                    "prompt": print two lines and a prompt without a line
//                              end, then echo the first line read from stdin
//                    "wait": never end on its own
//                    "flood": print 1 MiB to stderr, then 1 MiB to stdout
//                    "hold": end (with nothing printed) once the named event
//                            FAKE_CLI_EVENT is set
#include <windows.h>

#include <cstdlib>
#include <string>

namespace {

std::string utf8(const std::wstring& text) {
  if (text.empty()) return {};
  const int size =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(size, '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
  return out;
}

std::wstring env(const wchar_t* name) {
  wchar_t buffer[32768];
  const DWORD length = GetEnvironmentVariableW(name, buffer, 32768);
  return length && length < 32768 ? std::wstring(buffer, length) : std::wstring();
}

bool env_set(const wchar_t* name) { return GetEnvironmentVariableW(name, nullptr, 0) != 0; }

void put(HANDLE handle, const std::string& bytes) {
  DWORD written = 0;
  for (std::size_t at = 0; at < bytes.size(); at += written)
    if (!WriteFile(handle, bytes.data() + at, static_cast<DWORD>(bytes.size() - at), &written, nullptr)) return;
}

void save(const std::wstring& file, const std::string& bytes) {
  HANDLE handle = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return;
  put(handle, bytes);
  CloseHandle(handle);
}

std::string read_all(HANDLE handle) {
  std::string bytes;
  char buffer[4096];
  DWORD read = 0;
  while (ReadFile(handle, buffer, sizeof buffer, &read, nullptr) && read > 0) bytes.append(buffer, read);
  return bytes;
}

std::string read_line(HANDLE handle) {
  std::string line;
  char c;
  DWORD read = 0;
  while (ReadFile(handle, &c, 1, &read, nullptr) && read == 1 && c != '\n') line += c;
  return line;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  std::string args;
  for (int i = 1; i < argc; ++i) args += utf8(argv[i]) + '\0';
  const std::wstring mode = env(L"FAKE_CLI_MODE");

  if (mode == L"prompt") {
    put(out, "um\r\ndois\nsua resposta? ");
    put(out, "resposta:" + read_line(in) + "\n");
    return 0;
  }
  if (mode == L"wait") {
    Sleep(INFINITE);
  }
  if (mode == L"hold") {
    HANDLE event = OpenEventW(SYNCHRONIZE, FALSE, env(L"FAKE_CLI_EVENT").c_str());
    if (!event) return 2;
    WaitForSingleObject(event, INFINITE);
    return 0;
  }
  if (mode == L"flood") {
    put(err, std::string(1 << 20, 'e'));
    put(out, std::string(1 << 20, 'o'));
    return 0;
  }
  if (mode == L"args") put(out, args);

  if (const std::wstring record = env(L"FAKE_CLI_RECORD"); !record.empty()) {
    wchar_t module[MAX_PATH];
    GetModuleFileNameW(nullptr, module, MAX_PATH);
    std::wstring name(module);
    name = name.substr(name.find_last_of(L"\\/") + 1);
    const std::wstring base = record + L"\\" + name;
    save(base + L".args", args);
    save(base + L".stdin", read_all(in));
    wchar_t cwd[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, cwd);
    save(base + L".cwd", utf8(cwd));
    save(base + L".no_color", env_set(L"NO_COLOR") ? utf8(env(L"NO_COLOR")) : "<unset>");
  }
  put(out, utf8(env(L"FAKE_CLI_STDOUT")));
  put(err, utf8(env(L"FAKE_CLI_STDERR")));
  return env_set(L"FAKE_CLI_EXIT") ? _wtoi(env(L"FAKE_CLI_EXIT").c_str()) : 0;
}
