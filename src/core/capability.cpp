#include "core/capability.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "core/config.h"
#include "core/platform.h"
#include "core/utf8_path.h"

namespace velarto::capability {

namespace fs = std::filesystem;

const std::vector<ProcessEntry>& process_allow_list() {
  static const std::vector<ProcessEntry> entries = {
      {"git", "git", ArgumentRule::Any, true},
      {"gh", "gh", ArgumentRule::Any, true},
      {"vercel", "vercel", ArgumentRule::Any, true},
      {"npm", "npm", ArgumentRule::Any, true},
      {"node", "node", ArgumentRule::Any, true},
      {"claude", "claude", ArgumentRule::Any, true},
      {"winget", "winget", ArgumentRule::Any, true},
      {"npm-cmd", "npm.cmd", ArgumentRule::Any, true},
      {"vercel-cmd", "vercel.cmd", ArgumentRule::Any, true},
      {"claude-cmd", "claude.cmd", ArgumentRule::Any, true},
      {"gh-cmd", "gh.cmd", ArgumentRule::Any, true},
      {"claude-terminal", "cmd", ArgumentRule::Console, true},
      {"claude-terminal-migrate", "cmd", ArgumentRule::ConsoleWithPrompt, false, config::kMigrationPrompt},
      {"claude-terminal-fix-build", "cmd", ArgumentRule::ConsoleWithPrompt, false, config::kFixBuildPrompt},
      {"packagekit", "packagekit", ArgumentRule::SystemPackages, false},
  };
  return entries;
}

namespace {

// The characters the command interpreter treats specially, refused anywhere in a folder.
bool console_special(unsigned char c) {
  return c == '"' || c == '%' || c == '^' || c == '&' || c == '|' || c == '<' || c == '>' || c == '\r' || c == '\n' ||
         c == '\0';
}

bool ascii_letter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Characters of UTF-8 text (every byte that does not continue a sequence).
std::size_t utf8_length(std::string_view text) {
  std::size_t n = 0;
  for (unsigned char c : text) n += (c & 0xC0) != 0x80;
  return n;
}

}  // namespace

bool console_folder_allowed(std::string_view folder, FolderSyntax syntax) {
  // A small scanner for the fixed pattern, linear and without recursion, over a
  // bounded text: a regular-expression engine that recurses per character would
  // let a long folder overflow the stack.
  const std::size_t limit = syntax == FolderSyntax::Windows ? kMaxWindowsFolderLength : kMaxPosixFolderLength;
  if (folder.size() > 4 * limit || utf8_length(folder) > limit) return false;
  // Windows: "X:\", then at least one more character; POSIX: "/", then at least one more.
  std::size_t head = 0;
  if (syntax == FolderSyntax::Windows) {
    if (folder.size() < 4 || !ascii_letter(folder[0]) || folder[1] != ':' || folder[2] != '\\') return false;
    head = 3;
  } else {
    if (folder.size() < 2 || folder[0] != '/') return false;
    head = 1;
  }
  for (std::size_t i = head; i < folder.size(); ++i)
    if (console_special(static_cast<unsigned char>(folder[i]))) return false;
  const char last = folder.back();
  return syntax == FolderSyntax::Windows ? last != '\\' : last != '/';
}

Result<StartPlan> check_start(std::string_view id, const std::vector<std::string>& page_args, StartKind kind,
                              FolderSyntax syntax) {
  const auto& list = process_allow_list();
  auto entry = std::find_if(list.begin(), list.end(), [&](const ProcessEntry& e) { return e.id == id; });
  if (entry == list.end()) return fail("Programa fora da lista de permitidos: " + std::string(id));
  if (kind == StartKind::RunToCompletion && !entry->run_to_completion)
    return fail("Este programa não pode ser executado assim: " + std::string(id));

  StartPlan plan{std::string(entry->id), std::string(entry->program), {}, std::nullopt};
  if (entry->rule == ArgumentRule::Any) {
    plan.args = page_args;
    return plan;
  }
  if (entry->rule == ArgumentRule::SystemPackages) {
    if (page_args.size() < 2 || page_args[0] != "install")
      return fail("Pedido de instalação inválido: use install seguido dos nomes dos pacotes.");
    for (auto name = page_args.begin() + 1; name != page_args.end(); ++name)
      if (std::find(config::kSystemPackageNames.begin(), config::kSystemPackageNames.end(), *name) ==
          config::kSystemPackageNames.end())
        return fail("Pacote fora da lista de permitidos: " + *name);
    plan.args = page_args;
    return plan;
  }
  // Console list: only position 5 (the folder) comes from the page.
  if (page_args.size() < 5) return fail("Falta a pasta do projeto para abrir o console.");
  const std::string& folder = page_args[4];
  if (!console_folder_allowed(folder, syntax)) return fail("Pasta não permitida para o console: " + folder);
  plan.args = {"/c", "start", "Claude Code", "/D", folder, "cmd", "/k", "claude"};
  ConsoleRequest console{folder, std::nullopt};
  if (entry->rule == ArgumentRule::ConsoleWithPrompt) {
    plan.args.emplace_back(entry->prompt);
    console.prompt = std::string(entry->prompt);
  }
  plan.console = std::move(console);
  return plan;
}

namespace {

struct ParsedUrl {
  std::string scheme;
  std::string host;
  std::string port;  // digits, or empty
};

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

// A strict reading of an absolute http(s) URL. Anything a lenient parser could
// read differently (backslashes, blanks, user info, escapes in the host) is refused,
// so that the host checked here is the host the request goes to.
std::optional<ParsedUrl> parse_url(std::string_view url) {
  for (unsigned char c : url)
    if (c <= 0x20 || c == 0x7f || c == '\\') return std::nullopt;
  auto colon = url.find("://");
  if (colon == std::string_view::npos) return std::nullopt;
  ParsedUrl out;
  out.scheme = lower(url.substr(0, colon));
  auto rest = url.substr(colon + 3);
  auto end = rest.find_first_of("/?#");
  auto authority = rest.substr(0, end);
  if (authority.empty() || authority.find('@') != std::string_view::npos ||
      authority.find('%') != std::string_view::npos || authority.front() == '[')
    return std::nullopt;
  auto port_sep = authority.rfind(':');
  std::string_view host = authority;
  if (port_sep != std::string_view::npos) {
    host = authority.substr(0, port_sep);
    auto port = authority.substr(port_sep + 1);
    if (!std::all_of(port.begin(), port.end(), [](unsigned char c) { return std::isdigit(c); })) return std::nullopt;
    out.port = std::string(port);
  }
  if (host.empty()) return std::nullopt;
  out.host = lower(host);
  return out;
}

bool default_port(const ParsedUrl& url) {
  if (url.port.empty()) return true;
  return (url.scheme == "https" && url.port == "443") || (url.scheme == "http" && url.port == "80");
}

}  // namespace

bool url_allowed(std::string_view url, std::string_view default_api_url) {
  if (url.size() > kMaxUrlLength) return false;
  auto parsed = parse_url(url);
  auto server = parse_url(default_api_url);
  if (!parsed || !server) return false;
  if (parsed->scheme == "https" && default_port(*parsed)) {
    if (parsed->host == server->host) return true;
    auto dot = server->host.find('.');
    if (dot != std::string::npos) {
      const std::string parent = server->host.substr(dot);  // ".velarto.app"
      if (parsed->host.size() > parent.size() && parsed->host.ends_with(parent)) return true;
    }
    return false;
  }
  if (parsed->scheme == "http") return parsed->host == "localhost" || parsed->host == "127.0.0.1";
  return false;
}

namespace {

bool inside(const fs::path& candidate, const fs::path& base) {
  auto c = candidate.begin();
  for (auto b = base.begin(); b != base.end(); ++b, ++c) {
    if (b->empty()) continue;  // a trailing separator
    if (c == candidate.end() || *c != *b) return false;
  }
  return true;
}

// Where a write to `path` would land: the canonical form of its longest existing
// part followed by the names that do not exist yet. A link that resolves nowhere
// (dangling or looping) gives nothing, since writing through it would create or
// reach something the check never saw.
std::optional<fs::path> resolved(fs::path path, FileIdentity& files) {
  if (!path.has_filename() && path.has_relative_path()) path = path.parent_path();
  fs::path missing;
  for (;;) {
    if (auto canonical = files.canonical(path)) return missing.empty() ? *canonical : *canonical / missing;
    if (auto link = files.is_link(path); link && *link) return std::nullopt;
    if (!path.has_relative_path()) return std::nullopt;
    missing = missing.empty() ? path.filename() : path.filename() / missing;
    path = path.parent_path();
  }
}

}  // namespace

Result<fs::path> check_file_path(std::string_view path, const fs::path& documents_dir, FileIdentity& files) {
  const std::string text(path);
  const fs::path requested = path_from_utf8(path);
  for (const auto& part : requested)
    if (part == "..") return fail("Caminho não permitido: " + text);
  if (!requested.is_absolute()) return fail("Caminho não permitido: " + text);

  const fs::path root = (documents_dir / std::string(config::kProjectsFolderName)).lexically_normal();
  const fs::path normal = requested.lexically_normal();
  const std::string outside = "Caminho fora da pasta " + std::string(config::kProjectsFolderName) + ": " + text;
  if (!inside(normal, root)) return fail(outside);

  // A link inside the projects folder must not lead out of it.
  const auto real_root = resolved(root, files);
  const auto real = resolved(normal, files);
  if (!real_root || !real || !inside(*real, *real_root)) return fail(outside);
  return normal;
}

bool opener_url_allowed(std::string_view url) {
  if (url.size() > kMaxUrlLength) return false;
  const std::string text = lower(url.substr(0, std::min<size_t>(url.size(), 8)));
  return text.starts_with("mailto:") || text.starts_with("tel:") || text.starts_with("http://") ||
         text.starts_with("https://");
}

Result<fs::path> check_folder_to_open(std::string_view path) {
  const std::string text(path);
  const fs::path folder = path_from_utf8(path);
  // A relative name would be looked up along the system's own search path.
  if (path.empty() || !folder.is_absolute()) return fail("O caminho precisa ser absoluto: " + text);
  std::error_code ec;
  const fs::file_status status = fs::status(folder, ec);
  if (!fs::exists(status)) return fail("A pasta não existe: " + text);
  if (!fs::is_directory(status)) return fail("Só pastas podem ser abertas, e isto não é uma pasta: " + text);
  return folder;
}

bool shell_open_allowed(std::string_view text) {
  // "^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+" by hand: one of the four prefixes
  // (letter case as written), a word character, then one more character that is
  // not a line break (what "\w+" and ".+" need at the least).
  if (text.size() > kMaxUrlLength) return false;
  std::size_t at = std::string_view::npos;
  for (std::string_view prefix : {"mailto:", "tel:", "http://", "https://"})
    if (text.starts_with(prefix)) at = prefix.size();
  if (at == std::string_view::npos || at + 1 >= text.size()) return false;
  const unsigned char word = static_cast<unsigned char>(text[at]);
  const bool is_word = ascii_letter(word) || (word >= '0' && word <= '9') || word == '_';
  const char next = text[at + 1];
  return is_word && next != '\n' && next != '\r';
}

}  // namespace velarto::capability
