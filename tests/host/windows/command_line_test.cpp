/*
 * Checks how argument lists become Windows command lines, without starting any process. Ordinary
 * quoting follows the C runtime's rules and is proved by parsing the result back. Batch quoting
 * must also hold against cmd, so it quotes more characters and refuses what quotes cannot contain.
 * The last tests cover the full lines built on top: a launcher script run through cmd, and a
 * console window opened with start.
 */
#include "platform/windows/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/windows/wide_text.h"

// clang-format off
#include "platform/windows/win32.h"
#include <shellapi.h>
// clang-format on

namespace velarto::windows {
namespace {

// What the C runtime reads back from a command line (CommandLineToArgvW
// follows the same rules for everything after the program).
std::vector<std::wstring> split_like_the_runtime(const std::wstring& line) {
  // The first word is parsed by different rules, so a dummy program name takes that place and the
  // copy starts at index 1. The result is one block owned by the caller, hence the copies before
  // LocalFree.
  int count = 0;
  LPWSTR* parts = CommandLineToArgvW((L"programa " + line).c_str(), &count);
  std::vector<std::wstring> out;
  for (int i = 1; i < count; ++i) out.emplace_back(parts[i]);
  LocalFree(parts);
  return out;
}

TEST(QuoteArgumentTest, TheRuntimeReadsEveryArgumentBackExactly) {
  struct Case {
    std::wstring argument;
    std::wstring quoted;
  };
  const Case cases[] = {
      {L"simples", L"simples"},
      {L"", L"\"\""},
      {L"com espaço", L"\"com espaço\""},
      {L"tab\there", L"\"tab\there\""},
      {L"a\"b", L"\"a\\\"b\""},
      {L"C:\\pasta\\", L"C:\\pasta\\"},
      {L"C:\\minha pasta\\", L"\"C:\\minha pasta\\\\\""},
      {L"a\\\\\"b", L"\"a\\\\\\\\\\\"b\""},
      {L"%PATH%", L"%PATH%"},
      {L"&|<>^", L"&|<>^"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(quote_argument(c.argument), c.quoted) << to_utf8(c.argument);
    EXPECT_EQ(split_like_the_runtime(quote_argument(c.argument)), std::vector<std::wstring>{c.argument})
        << to_utf8(c.argument);
  }
}

TEST(QuoteBatchArgumentTest, MetacharactersStayInsideQuotes) {
  struct Case {
    std::wstring argument;
    std::wstring quoted;
  };
  const Case cases[] = {
      {L"install", L"install"},
      {L"-g", L"-g"},
      {L"@anthropic-ai/claude-code", L"@anthropic-ai/claude-code"},
      {L"C:\\x\\y.txt", L"C:\\x\\y.txt"},
      {L"ação", L"ação"},
      {L"", L"\"\""},
      {L"a b", L"\"a b\""},
      {L"&", L"\"&\""},
      {L"|", L"\"|\""},
      {L"a<b>c", L"\"a<b>c\""},
      {L"^", L"\"^\""},
      {L"(x)", L"\"(x)\""},
      {L"!x!", L"\"!x!\""},
      {L"a,b;c=d", L"\"a,b;c=d\""},
      {L"\"", L"\"\"\"\""},
      {L"\"&echo X&rem ", L"\"\"\"&echo X&rem \""},
      {L"a & echo X", L"\"a & echo X\""},
      {L"C:\\pasta\\", L"\"C:\\pasta\\\\\""},
      {L"a\\\"b", L"\"a\\\\\"\"b\""},
  };
  for (const Case& c : cases) {
    auto quoted = quote_batch_argument(c.argument);
    ASSERT_TRUE(quoted) << to_utf8(c.argument);
    EXPECT_EQ(*quoted, c.quoted) << to_utf8(c.argument);
    // Whatever the argument, cmd's quote state ends closed: nothing after it
    // can be read as a second command.
    std::size_t quotes = 0;
    // For "&echo X&rem the count is four: three quotes at the front and one at the end.
    for (wchar_t ch : *quoted) quotes += ch == L'"';
    EXPECT_EQ(quotes % 2, 0u) << to_utf8(c.argument);
  }
}

TEST(QuoteBatchArgumentTest, WhatCmdCannotTakeSafelyIsRefused) {
  // The null case gives its length, 3, because a plain literal would end at the null. The last
  // case shows that quotes around a percent sign do not make it acceptable.
  const std::wstring refused[] = {L"100%", L"%PATH%", L"%%", L"a\nb", L"a\rb", std::wstring(L"a\0b", 3), L"\"%x%\""};
  for (const std::wstring& argument : refused) {
    auto quoted = quote_batch_argument(argument);
    ASSERT_FALSE(quoted) << to_utf8(argument);
    EXPECT_EQ(quoted.error(), "contém %, quebra de linha ou caractere nulo, que o cmd não deixa passar com segurança");
  }
}

TEST(BatchCommandLineTest, RunsTheLauncherThroughCmdWithoutAutoRunOrDelayedExpansion) {
  auto line = batch_command_line(L"C:\\Windows\\system32\\cmd.exe", L"C:\\Program Files\\nodejs\\npm.cmd",
                                 {L"install", L"-g", L"a b", L"x&y"});
  ASSERT_TRUE(line);
  // /d skips AutoRun commands and /v:OFF keeps "!" literal. With /s, cmd removes just the
  // outermost pair of quotes, which leaves the script path, with its space, in quotes of its own.
  EXPECT_EQ(*line,
            L"C:\\Windows\\system32\\cmd.exe /d /e:ON /v:OFF /s /c \"\"C:\\Program Files\\nodejs\\npm.cmd\" install -g "
            L"\"a b\" \"x&y\"\"");
}

TEST(BatchCommandLineTest, RefusesByPositionWithoutRepeatingTheArgument) {
  auto line = batch_command_line(L"cmd.exe", L"C:\\x\\vercel.cmd", {L"env", L"segredo 100%"});
  ASSERT_FALSE(line);
  EXPECT_EQ(line.error(),
            "o argumento 2 contém %, quebra de linha ou caractere nulo, que o cmd não deixa passar com segurança");
  EXPECT_EQ(line.error().find("segredo"), std::string::npos);
  // The script's own path is held to limits too: a percent sign or a trailing backslash makes the
  // whole line fail, even with no arguments.
  for (const std::wstring script : {L"C:\\100%\\npm.cmd", L"C:\\x\\"})
    EXPECT_FALSE(batch_command_line(L"cmd.exe", script, {})) << to_utf8(script);
}

TEST(ConsoleCommandLineTest, QuotesByTheOrdinaryRulesAndKeepsTheFolderOneWord) {
  // start takes its first quoted argument as the window title. The space in "Claude Code" brings
  // the quotes that make it one.
  const std::vector<std::wstring> base{L"/c", L"start", L"Claude Code", L"/D"};
  struct Case {
    std::wstring folder;
    std::wstring written;
  };
  // cmd splits words at ";" as well as at spaces, so C:\a;b needs quotes to remain one folder
  // after /D.
  const Case cases[] = {
      {L"C:\\Users\\ana\\Documents\\VelartoProjects\\meu-app", L"C:\\Users\\ana\\Documents\\VelartoProjects\\meu-app"},
      {L"C:\\Users\\Ana Maria\\Documentos\\VelartoProjects\\app",
       L"\"C:\\Users\\Ana Maria\\Documentos\\VelartoProjects\\app\""},
      {L"C:\\a;b", L"\"C:\\a;b\""},
      {L"C:\\(x)", L"\"C:\\(x)\""},
  };
  for (const Case& c : cases) {
    std::vector<std::wstring> args = base;
    args.insert(args.end(), {c.folder, L"cmd", L"/k", L"claude"});
    EXPECT_EQ(console_command_line(L"C:\\Windows\\system32\\cmd.exe", args),
              L"C:\\Windows\\system32\\cmd.exe /c start \"Claude Code\" /D " + c.written + L" cmd /k claude")
        << to_utf8(c.folder);
  }
  // A prompt is one more argument after claude, and its spaces must not split it.
  std::vector<std::wstring> with_prompt = base;
  with_prompt.insert(with_prompt.end(), {L"C:\\p", L"cmd", L"/k", L"claude", L"Migre o app."});
  EXPECT_EQ(console_command_line(L"cmd.exe", with_prompt),
            L"cmd.exe /c start \"Claude Code\" /D C:\\p cmd /k claude \"Migre o app.\"");
}

}  // namespace
}  // namespace velarto::windows
