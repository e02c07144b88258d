#pragma once
// File identity on std::filesystem: complete on POSIX systems, and the one
// used wherever a backend supplies none.
#include "core/platform.h"

namespace velarto {

class StdFileIdentity final : public FileIdentity {
 public:
  Result<std::filesystem::path> canonical(const std::filesystem::path& path) override;
  Result<bool> is_link(const std::filesystem::path& path) override;
  // Uses the type the listing read, which spares a system call per item.
  Result<bool> is_link(const std::filesystem::directory_entry& entry) override;
};

// One shared instance; it holds no state.
FileIdentity& default_file_identity();

// The platform's identity, or the shared default when it is null.
inline FileIdentity& file_identity_or_default(FileIdentity* files) { return files ? *files : default_file_identity(); }

}  // namespace velarto
