// Known cache locations of package managers and build tools.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "lib/env_paths.hpp"
#include "lib/records.hpp"
#include "scan/pending_item.hpp"

namespace vantrel {

// One kind of cache as found on this machine.
struct CacheRule {
  // Existing folders only, canonical when resolvable, no duplicates.
  std::vector<Path> locations;
  std::string id;  // the items' kind
  std::string label;
  std::string restore_hint;
  // True: every child folder of a location is an item, never the location.
  bool per_child = false;
  Safety safety = Safety::kSafe;
};

// The rule table with its locations resolved against this machine; rows
// whose locations all are missing are left out. Built afresh at every call.
std::vector<CacheRule> cache_rules(const EnvPaths& env);

// Folders the walk never enters and the removal never touches.
std::vector<Path> protected_paths(const EnvPaths& env);

// The first entry of GOPATH when absolute, else home/go. Reads GOPATH now.
Path go_path(const Path& home);

// Each path canonical when it can be resolved, else as given; later copies
// of an equal path (compared by components) are dropped.
std::vector<Path> canonicalize_unique(const std::vector<Path>& paths);

// The child folders of a cache location in listing order, without links,
// hidden names or "Toolbox". Empty when the location cannot be listed.
std::vector<Path> child_folders(const Path& location);

// A readable name for a DerivedData folder: the hash suffix dropped,
// "X.noindex" shown as "X (shared)".
std::string derived_data_name(std::string_view name);

// The caches phase, in the order of the rule table.
std::vector<PendingItem> cache_items(const EnvPaths& env);

}  // namespace vantrel
