#pragma once
// How the host stops when its window cannot be had: a message that names the
// failure on the standard error stream, no dialog, exit status 101.
#include <string_view>

namespace velarto::windows {

inline constexpr int kWindowFailureExitCode = 101;

// A windowed program has no console of its own: the message goes to the
// standard error it was given, else to the console of whoever started it.
void write_standard_error(std::string_view utf8);

// Writes "Velarto Hub não pôde abrir a janela: {reason}" and returns 101.
int stop_with_window_failure(std::string_view reason);

}  // namespace velarto::windows
