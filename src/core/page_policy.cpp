/*
 * Decides by plain prefix comparison which addresses count as the page's; asset_path and
 * decide_navigation both build on from_page.
 */
#include "core/page_policy.h"

#include "core/capability.h"

namespace velarto::page_policy {

bool from_page(std::string_view uri, std::string_view origin) {
  // An empty origin is a prefix of every address, so it must match nothing.
  if (origin.empty() || !uri.starts_with(origin)) return false;
  return uri.size() == origin.size() || uri[origin.size()] == '/';
}

std::optional<std::string> asset_path(std::string_view uri, std::string_view origin) {
  if (!from_page(uri, origin)) return std::nullopt;
  std::string_view path = uri.substr(origin.size());
  path = path.substr(0, path.find_first_of("?#"));
  if (path.empty()) return "/";
  return std::string(path);
}

Navigation decide_navigation(std::string_view uri, std::string_view origin, bool user_initiated, bool new_window) {
  if (!new_window && from_page(uri, origin)) return Navigation::Stay;
  if (user_initiated && capability::opener_url_allowed(uri)) return Navigation::OpenOutside;
  return Navigation::Refuse;
}

}  // namespace velarto::page_policy
