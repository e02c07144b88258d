#pragma once
// Which addresses belong to the page the host serves: only that page may use
// the bridge, the web view stays on it, and its requests map to the asset
// table. Plain text checks that every window backend shares.
#include <optional>
#include <string>
#include <string_view>

namespace velarto::page_policy {

// The origin itself ("velarto://app") or any address below it. The character
// after the origin must be "/", so "velarto://app.example/" is not the page.
bool from_page(std::string_view uri, std::string_view origin);

// The asset table's request path for an address of the page, without query
// and fragment ("/" for the origin itself); nothing for any other address.
std::optional<std::string> asset_path(std::string_view uri, std::string_view origin);

enum class Navigation {
  Stay,         // the page's own address: the web view goes there
  Refuse,       // cancelled, nothing else happens
  OpenOutside,  // cancelled, and handed to the system's default handler
};

// What becomes of a navigation, or of a request for a new window (which never
// opens inside the application). Only what the user asked for and the opener
// admits leaves the application, so a page cannot open addresses by itself.
Navigation decide_navigation(std::string_view uri, std::string_view origin, bool user_initiated, bool new_window);

}  // namespace velarto::page_policy
