#include "commands/project_trash.h"

#include <optional>
#include <system_error>
#include <vector>

#include "commands/legacy_import.h"
#include "core/config.h"
#include "core/utf8_path.h"

namespace velarto {

namespace fs = std::filesystem;

namespace {

std::string projects_folder_words() {
  return std::string("Documentos") + static_cast<char>(fs::path::preferred_separator) +
         std::string(config::kProjectsFolderName);
}

std::string out_of_scope_message() {
  return "Só dá para mandar para a lixeira a pasta de um app dentro de " + projects_folder_words() + ".";
}

std::string link_message(const fs::path& link) {
  return "A pasta " + utf8_text(link) +
         " é um link (atalho) para outro lugar, por isso não foi mandada para a lixeira; nada foi alterado.";
}

// The names below `base` when `path` lies there, compared name by name.
std::optional<std::vector<fs::path>> names_below(const fs::path& path, const fs::path& base) {
  if (!path_begins_with(path, base)) return std::nullopt;
  auto names = path_components(path);
  names.erase(names.begin(), names.begin() + static_cast<std::ptrdiff_t>(path_components(base).size()));
  return names;
}

// A system message ends with its own period (and, on Windows, a line break);
// here it sits inside a sentence.
std::string as_clause(std::string reason) {
  while (!reason.empty() &&
         (reason.back() == '.' || reason.back() == ' ' || reason.back() == '\n' || reason.back() == '\r'))
    reason.pop_back();
  return reason;
}

}  // namespace

std::string missing_project_folder_message(const std::string& project_dir) {
  return "A pasta " + project_dir + " não existe mais.";
}

Result<fs::path> check_project_to_trash(const Result<fs::path>& documents, const std::string& project_dir,
                                        FileIdentity& files) {
  if (!documents) return fail("Não encontrei a pasta Documentos: " + documents.error());
  const fs::path requested = path_from_utf8(project_dir);
  if (project_dir.empty() || !requested.is_absolute()) return fail(out_of_scope_message());
  for (const auto& part : requested)
    if (part == ".." || part == ".") return fail(out_of_scope_message());

  // The page names the folder through Documents as the platform answers it; the
  // canonical form of the projects folder is admitted too. Either way nothing
  // above the projects folder matters, so a linked projects folder is fine.
  const fs::path given_root = (*documents / config::kProjectsFolderName).lexically_normal();
  const auto real_root = files.canonical(given_root);
  const fs::path path = requested.lexically_normal();
  auto names = names_below(path, given_root);
  fs::path base = given_root;
  if (!names && real_root) {
    names = names_below(path, *real_root);
    base = *real_root;
  }
  if (!names || names->empty()) return fail(out_of_scope_message());
  if (!real_root) {
    // Gone with its projects folder is gone; a projects folder that is there
    // but cannot be read says nothing about the app's folder.
    std::error_code ec;
    if (fs::symlink_status(given_root, ec).type() != fs::file_type::not_found)
      return fail("Não consegui ler " + utf8_text(given_root) + ": " + as_clause(real_root.error()) + ".");
    if (names->size() == 1) return fail(missing_project_folder_message(project_dir));
    return fail(out_of_scope_message());
  }

  // Every name on the way down, the folder's own included, must be a real folder.
  fs::path at = base;
  for (const fs::path& name : *names) {
    at /= name;
    std::error_code ec;
    if (fs::symlink_status(at, ec).type() == fs::file_type::not_found) break;  // nothing deeper exists
    auto link = files.is_link(at);
    if (!link) return fail("Não consegui ler " + utf8_text(at) + ": " + as_clause(link.error()) + ".");
    if (*link) return fail(link_message(at));
  }
  if (names->size() > 1) return fail(out_of_scope_message());

  std::error_code ec;
  if (fs::symlink_status(path, ec).type() == fs::file_type::not_found)
    return fail(missing_project_folder_message(project_dir));
  const auto real = files.canonical(path);
  if (!real) return fail("Não consegui ler " + project_dir + ": " + as_clause(real.error()) + ".");
  // The name as given must be the name as stored: on Windows a name in another
  // letter case, a short 8.3 name or one with a trailing dot reaches the folder
  // under a different name, and what was checked would not be what was named.
  if (*real != *real_root / names->front()) return fail(out_of_scope_message());
  if (!fs::is_directory(*real, ec))
    return fail("O item " + project_dir + " não é uma pasta; só dá para mandar para a lixeira a pasta de um app.");
  return *real;
}

Result<void> move_project_to_trash(const Result<fs::path>& documents, const std::string& project_dir, Trash& trash,
                                   FileIdentity& files) {
  auto folder = check_project_to_trash(documents, project_dir, files);
  if (!folder) return std::unexpected(folder.error());
  if (auto moved = trash.move_to_trash(*folder); !moved)
    return fail("Não consegui mandar a pasta " + project_dir + " para a lixeira (" + as_clause(moved.error()) +
                "); ela continua onde estava, e nada foi apagado.");
  return {};
}

}  // namespace velarto
