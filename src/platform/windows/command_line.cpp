/*
 * Builds the text CreateProcessW receives, with one quoting scheme for executables and consoles
 * and a stricter one for batch launchers. The line builders join arguments with single blanks
 * after deciding, for each argument, whether it needs quotes. append_quoted does the quoting for
 * both schemes, which there differ only in how an embedded quote is written.
 */
#include "platform/windows/command_line.h"

namespace velarto::windows {

namespace {

constexpr std::wstring_view kRefusedInBatch = L"%\r\n";

void append_quoted(std::wstring& out, std::wstring_view argument, bool double_quotes) {
  out += L'"';
  std::size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      out += c;
      continue;
    }
    if (c == L'"') {
      // 2n backslashes before a quote stand for n; then the quote itself.
      out.append(backslashes, L'\\');
      out += double_quotes ? L"\"\"" : L"\\\"";
    } else {
      out += c;
    }
    backslashes = 0;
  }
  // The closing quote must not be escaped by trailing backslashes.
  out.append(backslashes, L'\\');
  out += L'"';
}

bool needs_quotes_for_runtime(std::wstring_view argument) {
  return argument.empty() || argument.find_first_of(L" \t\n\v\"") != std::wstring_view::npos;
}

// Everything but letters, digits and a few harmless symbols is quoted, so
// that no character cmd gives a meaning to (& | < > ^ ( ) ! , ; = blanks ...)
// is ever read outside quotes.
bool needs_quotes_for_batch(std::wstring_view argument) {
  static constexpr std::wstring_view kHarmless = L"#$*+-./:?@\\_";
  if (argument.empty() || argument.back() == L'\\') return true;
  for (wchar_t c : argument) {
    if (c < 0x20 || c == 0x7F) return true;
    // Characters outside ASCII do not force quotes by themselves, so a name such as ação stays
    // bare.
    if (c >= 0x80) continue;
    const bool alphanumeric = (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9');
    if (!alphanumeric && kHarmless.find(c) == std::wstring_view::npos) return true;
  }
  return false;
}

}  // namespace

std::wstring quote_argument(std::wstring_view argument) {
  if (!needs_quotes_for_runtime(argument)) return std::wstring(argument);
  std::wstring out;
  append_quoted(out, argument, false);
  return out;
}

Result<std::wstring> quote_batch_argument(std::wstring_view argument) {
  if (argument.find_first_of(kRefusedInBatch) != std::wstring_view::npos ||
      argument.find(L'\0') != std::wstring_view::npos)
    return fail("contém %, quebra de linha ou caractere nulo, que o cmd não deixa passar com segurança");
  if (!needs_quotes_for_batch(argument)) return std::wstring(argument);
  std::wstring out;
  append_quoted(out, argument, true);
  return out;
}

std::wstring executable_command_line(const std::wstring& program, const std::vector<std::wstring>& args) {
  std::wstring line = quote_argument(program);
  for (const std::wstring& arg : args) {
    line += L' ';
    line += quote_argument(arg);
  }
  return line;
}

bool batch_script_allowed(std::wstring_view script) {
  return script.find_first_of(L"%\"\r\n") == std::wstring_view::npos && script.find(L'\0') == std::wstring_view::npos &&
         !script.ends_with(L'\\');
}

// The script is quoted even when it has no blanks, and the outer pair is there for /s to strip.
// Script C:\t\a.cmd with argument x&y ends as /c ""C:\t\a.cmd" "x&y"", which leaves "C:\t\a.cmd"
// "x&y" to run.
Result<std::wstring> batch_command_line(const std::wstring& interpreter, const std::wstring& script,
                                        const std::vector<std::wstring>& args) {
  if (!batch_script_allowed(script))
    return fail("o caminho do programa contém um caractere que o cmd não deixa passar com segurança");
  std::wstring inner = L"\"" + script + L"\"";
  for (std::size_t i = 0; i < args.size(); ++i) {
    auto quoted = quote_batch_argument(args[i]);
    if (!quoted) return fail("o argumento " + std::to_string(i + 1) + " " + quoted.error());
    inner += L' ';
    inner += *quoted;
  }
  // With /s, cmd removes exactly the first and the last quote of what follows /c.
  return quote_argument(interpreter) + L" /d /e:ON /v:OFF /s /c \"" + inner + L"\"";
}

std::wstring console_command_line(const std::wstring& interpreter, const std::vector<std::wstring>& args) {
  std::wstring line = quote_argument(interpreter);
  for (const std::wstring& arg : args) {
    line += L' ';
    // C:\a(b) is quoted here although the C runtime's rules would leave it bare, while a word such
    // as /c stays bare.
    if (!needs_quotes_for_runtime(arg) && arg.find_first_of(L",;=()") != std::wstring::npos) {
      append_quoted(line, arg, false);
    } else {
      line += quote_argument(arg);
    }
  }
  return line;
}

}  // namespace velarto::windows
