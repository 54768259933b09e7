// The layout of the generated configuration data, shared by the build-time
// generator (tools/shell_gen), which writes it, and shell_config.cpp, which
// reads it. Everything here is constant data of the program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace vantrel::shell::data {

struct RawIdentity {
  std::string_view product_name;
  std::string_view version;
  std::string_view description;
  std::string_view package_name;
  std::string_view authors;
  std::string_view identifier;
};

struct RawWindow {
  std::string_view label;
  std::string_view page;
  std::string_view title;
  double width, height, min_width, min_height;
};

struct RawScript {
  std::string_view name;
  std::string_view source;
  std::string_view digest;  // "'sha256-...'"
};

// One slot of the perfect-hash table; a free slot has `used` false.
struct RawFile {
  bool used;
  std::string_view path;     // absolute, e.g. "/index.html"
  std::string_view brotli;   // the compressed bytes
  std::size_t decoded_size;  // bytes after decompression
};

// One inline script of an HTML file.
struct RawPageDigest {
  std::string_view path;
  std::string_view digest;
};

struct RawPermission {
  std::string_view operation;
  std::string_view window;
};

extern const RawIdentity kIdentity;
extern const RawWindow kWindow;
extern const std::string_view kPolicy;
extern const std::span<const RawScript> kScripts;  // sorted by source
extern const std::uint64_t kHashSeed;
extern const std::span<const RawFile> kSlots;  // a power of two in size
extern const std::span<const RawPageDigest> kPageDigests;
extern const std::span<const RawPermission> kPermissions;
extern const std::uint32_t kIconWidth;
extern const std::uint32_t kIconHeight;
extern const std::string_view kIconRgba;

// The table's hash: FNV-1a over the path started from the seed, then the
// SplitMix64 finaliser so that the low bits, which pick the slot, mix well.
constexpr std::uint64_t path_hash(std::uint64_t seed, std::string_view path) {
  std::uint64_t h = 0xcbf29ce484222325ULL ^ seed;
  for (char c : path) {
    h ^= static_cast<unsigned char>(c);
    h *= 0x100000001b3ULL;
  }
  h ^= h >> 30;
  h *= 0xbf58476d1ce4e5b9ULL;
  h ^= h >> 27;
  h *= 0x94d049bb133111ebULL;
  h ^= h >> 31;
  return h;
}

constexpr std::size_t slot_for(std::uint64_t seed, std::string_view path,
                               std::size_t slot_count) {
  return static_cast<std::size_t>(path_hash(seed, path) & (slot_count - 1));
}

}  // namespace vantrel::shell::data
