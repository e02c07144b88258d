/*
 * An os-release text is reduced to a package family by reading two of its keys and matching their
 * words against a small table. The result can then be put in the JSON facts sent to the page. An
 * identifier the table lacks is passed over, and "other" is the answer when none matches.
 */
#include "commands/system_facts.h"

#include <array>
#include <vector>

namespace velarto {

namespace {

// The value of `NAME=` in an os-release text, its quotes removed; empty when absent.
std::string os_release_value(std::string_view text, std::string_view name) {
  std::size_t at = 0;
  while (at <= text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    // The character after the name must be the equals sign, so a search for "ID" does not stop at
    // "ID_LIKE=debian".
    if (line.size() > name.size() && line.starts_with(name) && line[name.size()] == '=') {
      std::string_view value = line.substr(name.size() + 1);
      if (!value.empty() && value.back() == '\r') value.remove_suffix(1);
      // Quotes go only as a matching pair; the size check keeps a lone quote from counting as both
      // ends.
      if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
      return std::string(value);
    }
    at = end + 1;
  }
  return {};
}

std::vector<std::string> words(const std::string& text) {
  std::vector<std::string> out;
  std::string word;
  for (char c : text) {
    if (c == ' ' || c == '\t') {
      if (!word.empty()) out.push_back(std::move(word));
      // A moved-from string has an unspecified value, so it is cleared before the next word.
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) out.push_back(std::move(word));
  return out;
}

struct FamilyMember {
  std::string_view id;
  std::string_view family;
};

constexpr std::array<FamilyMember, 7> kFamilies{{
    {"debian", "debian"},
    {"ubuntu", "debian"},
    {"linuxmint", "debian"},
    {"fedora", "fedora"},
    {"rhel", "fedora"},
    {"centos", "fedora"},
    {"rocky", "fedora"},
}};

}  // namespace

std::string distribution_family(std::string_view os_release) {
  std::vector<std::string> ids{os_release_value(os_release, "ID")};
  for (std::string& like : words(os_release_value(os_release, "ID_LIKE"))) ids.push_back(std::move(like));
  // The identifiers are the outer loop, so their order decides, not the table's. An unknown ID
  // with ID_LIKE "rhel fedora" matches at "rhel" and gives "fedora".
  for (const std::string& id : ids)
    for (const FamilyMember& member : kFamilies)
      if (id == member.id) return std::string(member.family);
  return "other";
}

Json to_json(const SystemFacts& facts) {
  // An empty distribution becomes JSON null rather than an empty text.
  return Json{{"os", facts.os},
              {"distribution", facts.distribution.empty() ? Json(nullptr) : Json(facts.distribution)}};
}

}  // namespace velarto
