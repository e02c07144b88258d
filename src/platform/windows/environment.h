#pragma once
// The host process's environment, read and handed to children.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/platform.h"

namespace velarto::windows {

// A variable of the host's environment; nothing when it is not set (an empty
// value is a value).
std::optional<std::wstring> environment_variable(const std::wstring& name);

// The whole environment at one moment, as "NAME=value" texts. Taken in one
// step, so a PATH replaced at the same moment is either wholly old or new.
std::vector<std::wstring> environment_snapshot();

// A variable of a snapshot, its name compared the way Windows does (ASCII
// letter case ignored).
std::optional<std::wstring> snapshot_variable(const std::vector<std::wstring>& snapshot, std::wstring_view name);

// A CREATE_UNICODE_ENVIRONMENT block: the snapshot with `extra` set on top
// (replacing a variable of the same name), each entry NUL-terminated, and a
// final NUL.
std::wstring environment_block(const std::vector<std::wstring>& snapshot, const EnvMap& extra);

}  // namespace velarto::windows
