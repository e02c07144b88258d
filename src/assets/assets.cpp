/*
 * Turns a request path into a decompressed body with its content type. load resolves the path
 * through find, then unpacks the entry into a buffer the caller owns; nothing is cached, so each
 * call decompresses again.
 */
#include "assets/assets.h"

#include <brotli/decode.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace velarto::assets {

const AssetEntry* find(std::string_view path, const AssetEntry* table, std::size_t count) {
  if (path.empty() || path == "/") path = "/index.html";
  for (std::size_t i = 0; i < count; ++i)
    if (path == table[i].path) return &table[i];
  return nullptr;
}

std::string content_type_for(std::string_view path) {
  static const std::pair<std::string_view, std::string_view> types[] = {
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".json", "application/json"},
      {".txt", "text/plain; charset=utf-8"},
  };
  // Compares the whole ending, so "data.json" does not match ".js".
  for (const auto& [ext, type] : types)
    if (path.size() >= ext.size() && path.substr(path.size() - ext.size()) == ext) return std::string(type);
  return "application/octet-stream";
}

std::optional<Asset> load(std::string_view path, const AssetEntry* table, std::size_t count) {
  const AssetEntry* entry = find(path, table, count);
  if (!entry) return std::nullopt;
  // The type comes from the entry's path, not the request's: "/" has no extension, but its entry
  // "/index.html" does.
  Asset asset{content_type_for(entry->path), std::vector<unsigned char>(entry->original_size)};
  // Goes in as the buffer's capacity and comes out as the bytes written, so a short result is
  // caught too.
  size_t decoded = asset.body.size();
  if (BrotliDecoderDecompress(entry->size, entry->data, &decoded, asset.body.data()) != BROTLI_DECODER_RESULT_SUCCESS ||
      decoded != entry->original_size)
    return std::nullopt;
  return asset;
}

}  // namespace velarto::assets
