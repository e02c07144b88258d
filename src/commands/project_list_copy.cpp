#include "commands/project_list_copy.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "core/bridge.h"
#include "core/utf8_path.h"

namespace velarto {

namespace fs = std::filesystem;

namespace {

// One fixed name: the commands run on the main thread, one at a time, and a
// temporary file left by a crash is simply replaced by the next write.
constexpr std::string_view kTemporarySuffix = ".novo";

// A list as the page writes it: the projects with the revision the page stamped them with, so
// that at start the newer of this copy and the web view's own list wins; or, as earlier
// releases wrote it, the projects alone.
bool is_list_copy(const std::string& text) {
  const Json parsed = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (parsed.is_discarded()) return false;
  if (parsed.is_array()) return true;
  return parsed.is_object() && parsed.size() == 2 && parsed.contains("revision") &&
         parsed["revision"].is_number_unsigned() && parsed.contains("projects") && parsed["projects"].is_array();
}

std::string write_failure(const std::string& reason) {
  return "Não consegui guardar a cópia da lista de apps (" + reason + ").";
}

}  // namespace

std::optional<std::string> read_project_list_copy(AppDataFolder& folder) {
  const auto dir = folder.path();
  if (!dir) return std::nullopt;
  const fs::path file = *dir / kProjectListCopyFileName;
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) return std::nullopt;
  const std::uintmax_t size = fs::file_size(file, ec);
  if (ec || size > kProjectListCopyMaxBytes) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text;
  text.reserve(static_cast<std::size_t>(size));
  text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in.bad() || text.size() > kProjectListCopyMaxBytes || !is_list_copy(text)) return std::nullopt;
  return text;
}

Result<void> write_project_list_copy(AppDataFolder& folder, const std::string& contents) {
  if (contents.size() > kProjectListCopyMaxBytes)
    return fail("A lista de apps ficou grande demais para guardar uma cópia (o limite é de 4 MiB).");
  if (!is_list_copy(contents)) return fail("A cópia da lista de apps precisa ser uma lista em JSON.");
  const auto dir = folder.path();
  if (!dir) return fail(write_failure("não encontrei a pasta de dados do aplicativo: " + dir.error()));

  std::error_code ec;
  if (fs::create_directories(*dir, ec))
    fs::permissions(*dir, fs::perms::owner_all, fs::perm_options::replace, ec);  // the user's own data
  if (!fs::is_directory(*dir, ec)) return fail(write_failure("a pasta " + utf8_text(*dir) + " não pôde ser criada"));

  const fs::path file = *dir / kProjectListCopyFileName;
  fs::path temporary = file;
  temporary += kTemporarySuffix;
  // What an interrupted write left (a file, or anything else by that name) goes
  // first: it is never written through.
  fs::remove(temporary, ec);
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) return fail(write_failure("não consegui criar " + utf8_text(temporary)));
    // Readable by the user only, before any of the list is in it.
    fs::permissions(temporary, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace, ec);
    out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
    out.close();
    if (!out) {
      fs::remove(temporary, ec);
      return fail(write_failure("não consegui gravar " + utf8_text(temporary)));
    }
  }
  if (auto synced = folder.sync_file(temporary); !synced) {
    fs::remove(temporary, ec);
    return fail(write_failure(synced.error()));
  }
  fs::rename(temporary, file, ec);
  if (ec) {
    const std::string reason = ec.message();
    fs::remove(temporary, ec);
    return fail(write_failure("não consegui pôr a cópia nova no lugar da antiga: " + reason));
  }
  return {};
}

}  // namespace velarto
