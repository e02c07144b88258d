#pragma once
// Inside the host a fallible function returns a value or a message; only the
// bridge turns those messages into answers for the page.
#include <expected>
#include <string>

namespace velarto {

template <class T>
using Result = std::expected<T, std::string>;

inline std::unexpected<std::string> fail(std::string message) {
  return std::unexpected<std::string>(std::move(message));
}

}  // namespace velarto
