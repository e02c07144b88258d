#pragma once
// What platform-neutral tests need from the platform they run on; each test
// build (tests/host/linux, tests/host/windows) supplies its own.
#include <filesystem>
#include <system_error>

#include "core/platform.h"

namespace velarto::testing {

// The file identity the platform's host uses.
FileIdentity& native_file_identity();

// Makes `link` point at `target` (a folder link when `target` is a folder at
// this moment, else a file link). Answers the system's error when it cannot,
// as under Wine, which makes no links; tests then skip.
std::error_code make_link(const std::filesystem::path& target, const std::filesystem::path& link);

}  // namespace velarto::testing
