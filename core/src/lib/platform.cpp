/*
 * Maps a Platform to its lowercase name; any value other than kMacos gives "linux".
 */
#include "lib/platform.hpp"

namespace vantrel {

const char* platform_name(Platform platform) {
  return platform == Platform::kMacos ? "macos" : "linux";
}

}  // namespace vantrel
