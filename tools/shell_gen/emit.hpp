// Lays out the perfect-hash table and writes the C++ source of the data
// declared in app/config/embedded_table.hpp.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model.hpp"

namespace vantrel::gen {

struct HashLayout {
  uint64_t seed = 0;
  std::vector<int> slots;  // index into the files, -1 for a free slot
};

// The smallest power-of-two table (at least twice the paths) and the first
// seed under which no two paths share a slot.
HashLayout layout_table(const std::vector<PackedFile>& files);

std::string emit_source(const Model& model);

}  // namespace vantrel::gen
