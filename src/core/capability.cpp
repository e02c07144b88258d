#include "core/capability.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <regex>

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
      {"claude-terminal-migrate", "cmd", ArgumentRule::ConsoleWithPrompt, false},
  };
  return entries;
}

bool console_folder_allowed(std::string_view folder, FolderSyntax syntax) {
  // The POSIX twin: absolute, not ending in "/", free of the same special characters.
  static const std::regex windows{std::string(kConsoleFolderPattern)};
  static const std::regex posix(R"(/[^"%^&|<>\r\n]*[^/"%^&|<>\r\n])");
  if (folder.find('\0') != std::string_view::npos) return false;
  const std::string text(folder);
  return std::regex_match(text, syntax == FolderSyntax::Windows ? windows : posix);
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
  // Console list: only position 5 (the folder) comes from the page.
  if (page_args.size() < 5) return fail("Falta a pasta do projeto para abrir o console.");
  const std::string& folder = page_args[4];
  if (!console_folder_allowed(folder, syntax)) return fail("Pasta não permitida para o console: " + folder);
  plan.args = {"/c", "start", "Claude Code", "/D", folder, "cmd", "/k", "claude"};
  ConsoleRequest console{folder, std::nullopt};
  if (entry->rule == ArgumentRule::ConsoleWithPrompt) {
    plan.args.emplace_back(config::kMigrationPrompt);
    console.prompt = std::string(config::kMigrationPrompt);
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
  if (!inside(normal, root)) return fail("Caminho fora da pasta VelartoProjects: " + text);

  // A link inside the projects folder must not lead out of it.
  const auto real_root = resolved(root, files);
  const auto real = resolved(normal, files);
  if (!real_root || !real || !inside(*real, *real_root)) return fail("Caminho fora da pasta VelartoProjects: " + text);
  return normal;
}

bool opener_url_allowed(std::string_view url) {
  const std::string text = lower(url.substr(0, std::min<size_t>(url.size(), 8)));
  return text.starts_with("mailto:") || text.starts_with("tel:") || text.starts_with("http://") ||
         text.starts_with("https://");
}

bool shell_open_allowed(std::string_view text) {
  static const std::regex pattern(R"(^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)");
  return std::regex_search(std::string(text), pattern);
}

}  // namespace velarto::capability
