// Content-security-policy script digests.
#pragma once

#include <string>
#include <string_view>

namespace vantrel::gen {

// "'sha256-" + standard Base64 of the SHA-256 of `text` + "'" (53 chars).
std::string policy_digest(std::string_view text);

}  // namespace vantrel::gen
