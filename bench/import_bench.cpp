// Legacy-import throughput against `cp -r` of the same trees, measured side by
// side in one run, and the cost of refusing an oversized selection.
//
//   import_bench <scratch folder>
//
// The scratch folder is created and removed by the benchmark.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "commands/legacy_import.h"
#include "core/config.h"

namespace fs = std::filesystem;
using velarto::import_legacy_files;

namespace {

constexpr int kRounds = 3;

// Uses the steady clock, so a change of the system time during a round cannot distort the figure.
double seconds(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Takes the values by copy, so sorting leaves the caller's vector alone. With three rounds the
// index is 3 / 2 = 1, the middle value; an even count would give the upper of the two middle ones.
// The vector must not be empty.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Writes through a chunk of at most 1 MiB, so a 64 MiB file takes 64 writes without being held in
// memory whole. A size of 0 skips the loop and leaves an empty file.
void write_bytes(const fs::path& file, std::size_t size, char fill) {
  fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary);
  const std::string chunk(std::min<std::size_t>(size, 1 << 20), fill);
  for (std::size_t left = size; left > 0;) {
    const std::size_t n = std::min(left, chunk.size());
    out.write(chunk.data(), static_cast<std::streamsize>(n));
    left -= n;
  }
}

// 20000 files of 0.5 to 4 KiB, 200 per folder, in a small hierarchy.
void make_small_tree(const fs::path& root) {
  // For i = 4321 this writes modulo-2/pasta-21/arquivo-4321.js with 512 + 1 * 512 = 1024 bytes of
  // 'f'.
  for (int i = 0; i < 20000; ++i) {
    const fs::path folder = root / ("modulo-" + std::to_string(i / 2000)) / ("pasta-" + std::to_string(i / 200));
    write_bytes(folder / ("arquivo-" + std::to_string(i) + ".js"), 512 + (i % 8) * 512, 'a' + i % 26);
  }
}

void make_large_tree(const fs::path& root) {
  for (int i = 0; i < 4; ++i) write_bytes(root / ("video-" + std::to_string(i) + ".bin"), 64u << 20, 'v');
}

void run(const std::string& command) {
  if (std::system(command.c_str()) != 0) {
    std::fprintf(stderr, "falhou: %s\n", command.c_str());
    std::exit(1);
  }
}

struct Bench {
  fs::path documents, project, copies;

  // Both sides start from empty folders: a leftover copy would make `cp -r` nest the tree inside
  // it, and the import would overwrite instead of create. The sync keeps one round's pending
  // writes out of the next round's time.
  void reset() {
    fs::remove_all(project);
    fs::remove_all(copies);
    fs::create_directories(project);
    fs::create_directories(copies);
    run("sync");
  }

  // An outcome other than the expected one ends the run, so a refusal is not timed as an import or
  // the reverse.
  double import(const std::vector<std::string>& sources, bool expect_success) {
    double took = 0;
    took = seconds([&] {
      auto result = import_legacy_files(documents, project.string(), sources);
      if (bool(result) != expect_success) {
        std::fprintf(stderr, "resultado inesperado: %s\n", result ? "sucesso" : result.error().c_str());
        std::exit(1);
      }
    });
    return took;
  }

  // The time includes starting the shell and cp, which weighs more on short copies.
  double copy(const fs::path& tree) {
    return seconds([&] { run("cp -r '" + tree.string() + "' '" + (copies / tree.filename()).string() + "'"); });
  }
};

void compare(Bench& bench, const char* label, const fs::path& tree) {
  std::vector<double> imports, copies;
  for (int round = 0; round < kRounds; ++round) {
    bench.reset();
    imports.push_back(bench.import({tree.string()}, true));
    bench.reset();
    copies.push_back(bench.copy(tree));
  }
  const double i = median(imports), c = median(copies);
  std::printf("%-28s import %8.3f s   cp -r %8.3f s   import/cp = %.2f\n", label, i, c, i / c);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "uso: %s <pasta de trabalho>\n", argv[0]);
    return 2;
  }
  const fs::path scratch = fs::absolute(argv[1]);
  // Deletes whatever the given path already holds, so it must name a folder with nothing to keep.
  fs::remove_all(scratch);
  // The project lies below the projects folder because check_import_project refuses it anywhere
  // else.
  Bench bench{scratch / "Documents", scratch / "Documents" / velarto::config::kProjectsFolderName / "bench",
              scratch / "cp"};
  const fs::path small = scratch / "trees" / "pequenos", large = scratch / "trees" / "grandes";

  std::printf("preparando as árvores em %s ...\n", scratch.c_str());
  // The trees are built once, outside the folders that reset() empties, and reused by every round.
  make_small_tree(small);
  make_large_tree(large);
  write_bytes(scratch / "trees" / "extra.txt", 10, 'x');
  // Warm the page cache so both sides read from memory.
  run("cat -- $(find '" + (scratch / "trees").string() + "' -type f) > /dev/null");

  std::printf("mediana de %d rodadas, alternando import e cp -r\n", kRounds);
  compare(bench, "20000 arquivos pequenos", small);
  compare(bench, "4 arquivos de 64 MiB", large);

  std::vector<double> refusals, accepted;
  for (int round = 0; round < kRounds; ++round) {
    bench.reset();
    // The extra file comes after the small tree, so the limit is passed only at file 20001: the
    // time covers a full walk with nothing copied.
    refusals.push_back(bench.import({small.string(), (scratch / "trees" / "extra.txt").string()}, false));
    bench.reset();
    accepted.push_back(bench.import({small.string()}, true));
  }
  const double r = median(refusals), a = median(accepted);
  std::printf("%-28s recusa %8.3f s   cópia %8.3f s   recusa/cópia = %.2f\n", "20001 contra 20000 arquivos", r, a,
              r / a);

  fs::remove_all(scratch);
  return 0;
}
