// The platform the program is built for; platform folders and texts differ.
#pragma once

namespace vantrel {

enum class Platform { kLinux, kMacos };

#if defined(__APPLE__)
inline constexpr Platform kCurrentPlatform = Platform::kMacos;
#else
inline constexpr Platform kCurrentPlatform = Platform::kLinux;
#endif

// "macos" or "linux".
const char* platform_name(Platform platform);

}  // namespace vantrel
