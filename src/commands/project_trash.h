#pragma once
// Sends one app's folder to the system's trash. Only a real folder directly
// inside Documents/VelartoProjects qualifies: never the projects folder itself,
// never anything deeper or outside, never a link nor a folder reached through
// one. The projects folder itself may be a link (kept on another disk), as the
// import allows.
#include <filesystem>
#include <string>

#include "core/platform.h"
#include "core/result.h"
#include "core/std_file_identity.h"

namespace velarto {

// The answer when the folder is gone already (a second try after the first one
// reached the trash): the page tells it apart by these words.
std::string missing_project_folder_message(const std::string& project_dir);

// The checks, with no change to anything. Gives the folder's canonical path.
// `documents` is what the platform answered for the user's Documents folder;
// `project_dir` is UTF-8.
Result<std::filesystem::path> check_project_to_trash(const Result<std::filesystem::path>& documents,
                                                     const std::string& project_dir,
                                                     FileIdentity& files = default_file_identity());

// Checks again (the folder may have changed since the first check) and moves
// the folder to the trash. Blocking.
Result<void> move_project_to_trash(const Result<std::filesystem::path>& documents, const std::string& project_dir,
                                   Trash& trash, FileIdentity& files = default_file_identity());

}  // namespace velarto
