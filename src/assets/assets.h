#pragma once
// The page's files, compiled in Brotli-compressed and decompressed only when
// the web view asks for one.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velarto::assets {

struct AssetEntry {
  const char* path;  // "/index.html", "/assets/…"
  const unsigned char* data;
  std::size_t size;
  std::size_t original_size;
};

// Defined by the generated table.
extern const AssetEntry kAssetTable[];
extern const std::size_t kAssetCount;
extern const unsigned char* const kWindowIconPng;
extern const std::size_t kWindowIconPngSize;

struct Asset {
  std::string content_type;
  std::vector<unsigned char> body;
};

// Looks an entry up by exact request path ("/" means the start page).
const AssetEntry* find(std::string_view path, const AssetEntry* table, std::size_t count);

// The content type implied by a path's extension.
std::string content_type_for(std::string_view path);

// Decompresses one entry; empty when the stored bytes are damaged.
std::optional<Asset> load(std::string_view path, const AssetEntry* table, std::size_t count);

}  // namespace velarto::assets
