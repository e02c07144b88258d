/*
 * Ties a directory on disk to the lifetime of an object and adds helpers that write and read files
 * byte for byte. The constructor creates the directory; the destructor first restores owner
 * permissions, then deletes the tree.
 */
#pragma once
// A fresh temporary folder per test, removed afterwards, with small helpers to
// lay out files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

namespace velarto::testing {

class ScratchFolder {
 public:
  ScratchFolder() {
    std::random_device random;
    path_ = std::filesystem::temp_directory_path() /
            ("velarto-test-" + std::to_string(::getpid()) + "-" + std::to_string(random()));
    std::filesystem::create_directories(path_);
    // canonical needs an existing path, so it follows the creation. It resolves links in the
    // temporary path, so tests can compare with resolved paths.
    path_ = std::filesystem::canonical(path_);
  }
  ~ScratchFolder() {
    // Errors are collected here because an exception leaving a destructor ends the program. Links
    // are skipped, since permissions would follow them to their targets.
    std::error_code ignored;
    // Read-only folders made by a test must not survive it.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored))
      if (!it->is_symlink(ignored))
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                     ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  // A copy would delete the same folder a second time, perhaps while the other object still uses
  // it.
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& relative) const { return path_ / relative; }

 private:
  std::filesystem::path path_;
};

// ASSERT_TRUE needs a void function and returns from this helper alone; the calling test goes on.
inline void write_file(const std::filesystem::path& file, const std::string& bytes) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << bytes;
  ASSERT_TRUE(out.good()) << file;
}

inline std::string read_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace velarto::testing
