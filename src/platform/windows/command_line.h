#pragma once
// Command lines for CreateProcessW. A Windows program receives one text and
// splits it itself: executables by the C runtime's rules, batch launchers by
// the command interpreter, whose rules are different and far more dangerous.
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace velarto::windows {

// One argument by the C runtime's rules (CommandLineToArgvW reads it back
// exactly): quoted when empty or holding a blank, tab, line break or quote;
// backslashes doubled only before a quote.
std::wstring quote_argument(std::wstring_view argument);

// One argument for a batch launcher. cmd reads it before the launcher does,
// so every character that cmd treats specially is kept inside quotes (an
// embedded quote doubled, which keeps cmd inside the quoted part) and an
// argument can never end the command and start another. Characters that no
// quoting protects inside cmd (%, which cmd expands even inside quotes, line
// breaks, NUL) are refused: the program is not started at all.
Result<std::wstring> quote_batch_argument(std::wstring_view argument);

// Whether cmd can run the launcher at `script` at all: no quote, %, line
// break or NUL in its path, and no trailing backslash.
bool batch_script_allowed(std::wstring_view script);

// `program` (the full path of an executable) and its arguments.
std::wstring executable_command_line(const std::wstring& program, const std::vector<std::wstring>& args);

// The interpreter running the launcher `script` with its arguments, with
// AutoRun commands and delayed expansion off:
//   "cmd.exe" /d /e:ON /v:OFF /s /c ""script" args..."
// Refuses an argument (by its position, never its text) or a script path that
// cannot pass safely.
Result<std::wstring> batch_command_line(const std::wstring& interpreter, const std::wstring& script,
                                        const std::vector<std::wstring>& args);

// The command line that opens a Claude Code console:
//   "cmd.exe" /c start "Claude Code" /D <folder> cmd /k claude [prompt]
// Each argument is quoted by the C runtime's rules, and also when it holds one
// of cmd's separators (, ; = parentheses), so the folder always stays one word.
std::wstring console_command_line(const std::wstring& interpreter, const std::vector<std::wstring>& args);

}  // namespace velarto::windows
