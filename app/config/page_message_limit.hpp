// The largest message the page may send, and the text that refuses a larger
// one: the native side reads them from here, and the generator writes them
// into the bridge script (shell/scripts/bridge.js) at build time.
#pragma once

#include <cstddef>
#include <string_view>

namespace vantrel::shell {

inline constexpr size_t kPageMessageLimitMiB = 2;
// In bytes of UTF-8.
inline constexpr size_t kPageMessageLimit = kPageMessageLimitMiB << 20;
inline constexpr std::string_view kOversizedMessageText =
    "The message from the page is larger than 2 MiB and was not read.";

// Whether `text` names `mib` as " <mib> MiB", so the text follows the limit.
constexpr bool names_mib(std::string_view text, size_t mib) {
  char figure[24] = {};
  size_t start = sizeof figure - 5;
  std::string_view unit = " MiB";
  for (size_t i = 0; i < unit.size(); ++i) figure[start + i] = unit[i];
  do {
    figure[--start] = static_cast<char>('0' + mib % 10);
    mib /= 10;
  } while (mib != 0);
  figure[--start] = ' ';
  return text.find(
             std::string_view(figure + start, sizeof figure - 1 - start)) !=
         std::string_view::npos;
}
static_assert(names_mib(kOversizedMessageText, kPageMessageLimitMiB));

}  // namespace vantrel::shell
