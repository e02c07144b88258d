/*
 * Turns the chosen paths into a copy inside the project in two passes: Planner walks the sources
 * and records source and target pairs with their sizes, then copy_plan carries them out while
 * TargetGuard keeps writes from passing through links. A refused source, an unreadable item or a
 * crossed limit ends the first pass before the disk is changed. The project folder must come from
 * check_import_project, because later path comparisons rely on its canonical form. The ignore
 * files and tsconfig.json are edited last, so a failed copy leaves them as they were, though files
 * copied so far remain.
 */
#include "commands/legacy_import.h"

#include <set>
#include <system_error>

#include "commands/ignore_file_update.h"
#include "commands/tsconfig_exclusion.h"
#include "commands/unicode_text.h"
#include "core/config.h"
#include "core/utf8_path.h"

namespace velarto {

namespace fs = std::filesystem;

namespace {

std::string limit_message() {
  // The file count follows kImportMaxFiles, but "1 GB" is fixed text, so a change to
  // kImportMaxBytes needs a matching edit here.
  return "A seleção é grande demais (limite: " + std::to_string(kImportMaxFiles) +
         " arquivos ou 1 GB). Escolha só a pasta do app antigo.";
}

// Walks the chosen sources into one plan. Links are never followed inside a
// chosen folder, so the walk cannot loop and needs no depth limit.
class Planner {
 public:
  explicit Planner(FileIdentity& files) : files_(files) {}

  // Shared by all sources of one import, so the limits apply to their sum. sizes[i] belongs to
  // entries[i].
  ImportPlan plan;

  Result<void> walk(const fs::path& path, const fs::path& target) {
    // The link test comes first because fs::is_directory follows links and would report a linked
    // folder as a real one.
    auto link = files_.is_link(path);
    if (!link) return fail("Não consegui ler " + utf8_text(path) + ": " + link.error());
    if (*link) {
      ++plan.skipped;
      return {};
    }
    std::error_code ec;
    const bool folder = fs::is_directory(path, ec);
    if (ec) return fail("Não consegui ler " + utf8_text(path) + ": " + ec.message());
    if (folder) return walk_folder(path, target);
    return add_file(path, target);
  }

 private:
  Result<void> walk_folder(const fs::path& folder, const fs::path& target) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return fail("Não consegui abrir a pasta " + utf8_text(folder) + ": " + ec.message());
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
      const fs::directory_entry& entry = *it;
      const fs::path& child = entry.path();
      const fs::path child_target = target / child.filename();
      // Asked of the platform: std::filesystem does not see junctions (or, with
      // mingw, any link) on Windows.
      auto is_link = files_.is_link(entry);
      if (!is_link) return fail("Não consegui ler " + utf8_text(child) + ": " + is_link.error());
      if (*is_link) {
        ++plan.skipped;
        continue;
      }
      std::error_code child_ec;
      const bool is_folder = entry.is_directory(child_ec);
      if (child_ec) return fail("Não consegui ler " + utf8_text(child) + ": " + child_ec.message());
      if (is_folder) {
        // Applies to folders alone: a plain file with one of these names is still imported. A
        // skipped folder adds one to the count, however much it holds.
        if (is_skipped_folder_name(utf8_text(child.filename()))) {
          ++plan.skipped;
          continue;
        }
        if (auto walked = walk_folder(child, child_target); !walked) return walked;
      } else if (auto added = add_file(child, child_target); !added) {
        return added;
      }
    }
    // A failed increment sets ec and turns the iterator into the end one, so without this test a
    // half-read folder would pass as complete.
    if (ec) return fail(ec.message());
    return check_limits();
  }

  Result<void> add_file(const fs::path& file, const fs::path& target) {
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(file, ec);
    if (ec) return fail("Não consegui ler " + utf8_text(file) + ": " + ec.message());
    plan.bytes += size;
    plan.entries.emplace_back(file, target);
    plan.sizes.push_back(size);
    return check_limits();
  }

  Result<void> check_limits() const {
    // Both limits are inclusive: 20000 files pass and the 20001st fails. add_file asks after each
    // file, so a huge selection stops early.
    if (plan.entries.size() > kImportMaxFiles || plan.bytes > kImportMaxBytes) return fail(limit_message());
    return {};
  }

  FileIdentity& files_;
};

// What the copy did: files and bytes copied, links met on the target side.
struct CopyOutcome {
  std::uint64_t files = 0;
  std::uint64_t bytes = 0;
  std::uint64_t linked_targets = 0;
};

// Tells, for each target, whether reaching it would go through a link below the
// destination folder. Folders found real (or made by the copy) are remembered;
// each link found counts once.
class TargetGuard {
 public:
  TargetGuard(const fs::path& destination, FileIdentity& files) : destination_(destination), files_(files) {}

  // False when the target or a folder on the way to it is a link (or cannot be read).
  bool reachable(const fs::path& target) {
    // Walks down from the destination one name at a time: for app/src/a.ts it tests app, then
    // app/src, then the file. The destination itself is not tested here; import_into_project does
    // that before the copy.
    fs::path at = destination_;
    const fs::path relative = target.lexically_relative(destination_);
    for (const auto& name : relative) {
      at /= name;
      if (real_.contains(at)) continue;
      if (links_.contains(at)) return false;
      std::error_code ec;
      const auto status = fs::symlink_status(at, ec);
      if (status.type() == fs::file_type::not_found) return true;  // nothing deeper exists either
      auto link = files_.is_link(at);
      // An unreadable link state counts as a link. Once remembered, it stops later targets at the
      // lookup above, so a linked folder with 50 planned files adds one to links(), not 50.
      if (!link || *link) {
        links_.insert(at);
        return false;
      }
      if (at != target) real_.insert(at);
    }
    return true;
  }

  void made(const fs::path& folder) {
    // Marks the folder and its ancestors below the destination, so more files there need no new
    // link queries for them. The prefix test also ends the climb for a folder outside the
    // destination: the parent of a root is the root itself, so the loop would not stop.
    for (fs::path at = folder; at != destination_ && path_begins_with(at, destination_); at = at.parent_path())
      real_.insert(at);
  }

  std::uint64_t links() const { return links_.size(); }

 private:
  fs::path destination_;
  FileIdentity& files_;
  std::set<fs::path> real_;
  std::set<fs::path> links_;
};

Result<CopyOutcome> copy_plan(const ImportPlan& plan, const fs::path& destination, FileIdentity& files) {
  CopyOutcome outcome;
  TargetGuard guard(destination, files);
  std::error_code ec;
  fs::path made_parent;
  for (std::size_t i = 0; i < plan.entries.size(); ++i) {
    const auto& [source, target] = plan.entries[i];
    // Must come before create_directories, which would follow a linked folder and create new ones
    // behind it.
    if (!guard.reachable(target)) continue;
    fs::path parent = target.parent_path();
    if (parent != made_parent) {
      fs::create_directories(parent, ec);
      if (ec) return fail("Não consegui criar " + utf8_text(parent) + ": " + ec.message());
      guard.made(parent);
      made_parent = std::move(parent);
    }
    // Overwriting lets an import be repeated and settles name clashes: /a/app and /b/app both map
    // to app under the destination, so the later source wins where relative paths are equal, and
    // both copies are counted.
    fs::copy_file(source, target, fs::copy_options::overwrite_existing, ec);
    if (ec) return fail("Não consegui copiar " + utf8_text(source) + ": " + ec.message());
    ++outcome.files;
    // Adds the size measured during the walk, so a file that changed since then still counts at
    // its planned size.
    outcome.bytes += plan.sizes[i];
  }
  outcome.linked_targets = guard.links();
  return outcome;
}

}  // namespace

Json to_json(const ImportSummary& summary) {
  return Json{{"files", summary.files},
              {"bytes", summary.bytes},
              {"skipped", summary.skipped},
              {"destination", summary.destination},
              {"untouched", summary.untouched}};
}

std::string linked_destination_message() {
  return "A pasta " + std::string(config::kLegacyFolderName) +
         " deste projeto é um link (atalho) para outro lugar, então nada foi copiado. Apague esse link e tente de "
         "novo.";
}

bool is_skipped_folder_name(std::string_view name) {
  for (std::string_view skipped : kSkippedFolderNames) {
    if (skipped.size() != name.size()) continue;
    bool same = true;
    // Lowers `name` alone, so the entries of kSkippedFolderNames must be written in lower case to
    // match.
    for (std::size_t i = 0; same && i < name.size(); ++i) same = ascii_lower(name[i]) == skipped[i];
    if (same) return true;
  }
  return false;
}

std::vector<fs::path> path_components(const fs::path& path) {
  std::vector<fs::path> out;
  for (const auto& part : path)
    if (!part.empty()) out.push_back(part);  // a trailing separator yields an empty name
  return out;
}

bool path_begins_with(const fs::path& path, const fs::path& prefix) {
  // Compares names as text without touching the disk, so links, ".." and differences of case are
  // not resolved; callers pass canonical paths or paths built from them. Equal paths match, as
  // does an empty prefix.
  const auto whole = path_components(path);
  const auto start = path_components(prefix);
  if (start.size() > whole.size()) return false;
  for (std::size_t i = 0; i < start.size(); ++i)
    if (whole[i] != start[i]) return false;
  return true;
}

std::string without_extended_prefix(std::string text) {
  // Tested before the shorter prefix, which shares match too: \\?\UNC\server\share becomes
  // \\server\share, where the next line would give UNC\server\share.
  if (text.starts_with(R"(\\?\UNC\)")) return R"(\\)" + text.substr(8);
  if (text.starts_with(R"(\\?\)")) return text.substr(4);
  return text;
}

Result<fs::path> check_import_project(const Result<fs::path>& documents, const std::string& project_dir,
                                      FileIdentity& files) {
  if (!documents) return fail("Não encontrei a pasta Documentos: " + documents.error());
  const auto root = files.canonical(*documents / config::kProjectsFolderName);
  if (!root) return fail("A pasta " + std::string(config::kProjectsFolderName) + " não existe.");
  // Resolved like the root, so the test below compares real locations and a ".." or a link in
  // project_dir cannot pass an outside folder off as an inner one.
  const auto project = files.canonical(path_from_utf8(project_dir));
  if (!project) return fail("Pasta do projeto não encontrada: " + project_dir);
  std::error_code ec;
  if (*project == *root || !path_begins_with(*project, *root) || !fs::is_directory(*project, ec))
    return fail("A pasta do projeto precisa ficar dentro de Documentos\\" + std::string(config::kProjectsFolderName) +
                ".");
  return *project;
}

Result<ImportPlan> plan_legacy_import(const fs::path& canonical_project, const std::vector<std::string>& sources,
                                      FileIdentity& files) {
  if (sources.empty()) return fail("Nenhum arquivo selecionado.");
  const fs::path destination = canonical_project / config::kLegacyFolderName;
  // The destination itself is never written through a link (the project folder
  // is canonical already, so no link lies above it).
  if (is_link_or_unreadable(destination, files)) return fail(linked_destination_message());
  Planner planner(files);
  for (const std::string& source : sources) {
    const auto resolved = files.canonical(path_from_utf8(source));
    if (!resolved) return fail("Arquivo não encontrado: " + source);
    const fs::path& canonical = *resolved;
    // With the project at /docs/app, the source /docs is refused because the copy would land
    // inside what is being copied, and so is anything already in the destination. Another folder
    // of the project, such as /docs/app/src, is allowed.
    if (path_begins_with(canonical_project, canonical) || path_begins_with(canonical, destination))
      return fail("Escolha uma pasta fora da pasta deste projeto.");
    // Reached by a root that does not hold the project, such as another drive; a root above the
    // project is refused by the test before.
    if (!canonical.has_filename()) return fail("Não dá para importar um disco inteiro. Escolha a pasta do app antigo.");
    if (auto walked = planner.walk(canonical, destination / canonical.filename()); !walked)
      return std::unexpected(walked.error());
  }
  return std::move(planner.plan);
}

Result<ImportSummary> import_into_project(const fs::path& canonical_project, const std::vector<std::string>& sources,
                                          FileIdentity& files) {
  auto plan = plan_legacy_import(canonical_project, sources, files);
  if (!plan) return std::unexpected(plan.error());
  const fs::path destination = canonical_project / config::kLegacyFolderName;
  // Checked again just before copying: the walk may have taken a while.
  if (is_link_or_unreadable(destination, files)) return fail(linked_destination_message());
  auto copied = copy_plan(*plan, destination, files);
  if (!copied) return std::unexpected(copied.error());

  std::error_code ec;
  // Needed when nothing was copied, as with an empty source folder: copy_plan then creates no
  // folder, yet the summary names this one.
  fs::create_directories(destination, ec);
  if (ec) return fail(ec.message());

  ImportSummary summary{.files = copied->files,
                        .bytes = copied->bytes,
                        .skipped = plan->skipped + copied->linked_targets,
                        .destination = without_extended_prefix(utf8_text(destination)),
                        .untouched = {}};
  const std::pair<const char*, std::string_view> ignore_files[] = {{".gitignore", kGitignoreComment},
                                                                   {".vercelignore", kVercelignoreComment}};
  const std::string ignore_line = std::string(config::kLegacyFolderName) + "/";
  for (const auto& [name, comment] : ignore_files) {
    // A failure here is reported with the files already copied and perhaps .gitignore edited.
    // Repeating the import overwrites the files and does not add a block that is already present.
    auto edit = update_ignore_file(canonical_project / name, comment, ignore_line, files);
    if (!edit) return std::unexpected(edit.error());
    if (*edit == FileEdit::LeftLink) summary.untouched.emplace_back(name);
  }
  // LeftLink is the one outcome that reaches the summary; any other neither fails the import nor
  // is reported.
  if (exclude_from_tsconfig(canonical_project, config::kLegacyFolderName, files) == FileEdit::LeftLink)
    summary.untouched.emplace_back("tsconfig.json");
  return summary;
}

Result<ImportSummary> import_legacy_files(const Result<fs::path>& documents, const std::string& project_dir,
                                          const std::vector<std::string>& sources, FileIdentity& files) {
  auto project = check_import_project(documents, project_dir, files);
  if (!project) return std::unexpected(project.error());
  return import_into_project(*project, sources, files);
}

}  // namespace velarto
