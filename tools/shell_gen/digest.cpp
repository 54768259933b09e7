/*
 * Hashes the text with GLib's SHA-256, Base64-encodes the 32-byte digest and wraps it as the
 * quoted sha256 source that a content-security-policy script-src accepts.
 */
#include "digest.hpp"

#include <glib.h>

#include <cstdint>

namespace vantrel::gen {

std::string policy_digest(std::string_view text) {
  GChecksum* sum = g_checksum_new(G_CHECKSUM_SHA256);
  g_checksum_update(sum, reinterpret_cast<const guchar*>(text.data()),
                    static_cast<gssize>(text.size()));
  // SHA-256 digests are 32 bytes; GLib writes the length back.
  uint8_t digest[32];
  gsize length = sizeof digest;
  g_checksum_get_digest(sum, digest, &length);
  g_checksum_free(sum);
  gchar* base64 = g_base64_encode(digest, length);
  std::string out = "'sha256-" + std::string(base64) + "'";
  g_free(base64);
  return out;
}

}  // namespace vantrel::gen
