// Everything the generator writes out, gathered before anything is written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "icon.hpp"

namespace vantrel::gen {

// Checked after reading: semantic version, non-empty label and page, size at least its positive
// minimum, and a script-src in the policy.
struct ShellSource {
  std::string product_name, version, description, package_name, authors,
      identifier;
  std::string label, page, title;
  double width = 0, height = 0, min_width = 0, min_height = 0;
  std::string policy;
  // One row per operation and window pair.
  struct Permission {
    std::string operation, window;
  };
  std::vector<Permission> permissions;
};

// The name is the file stem; the source has its placeholders filled, and the digest is that
// source's policy digest.
struct Script {
  std::string name, source, digest;
};

struct PackedFile {
  std::string path, brotli;
  // The byte count before Brotli compression.
  size_t decoded_size = 0;
};

// One row per inline script of each .html file.
struct PageDigest {
  std::string path, digest;
};

struct Model {
  ShellSource shell;
  std::vector<Script> scripts;  // sorted by source
  std::vector<PackedFile> files;
  std::vector<PageDigest> page_digests;
  Picture icon;
};

}  // namespace vantrel::gen
