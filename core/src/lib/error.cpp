#include "lib/error.hpp"

#include <locale.h>
#include <string.h>

namespace vantrel {
namespace {

// The "C" locale, made once: GTK sets the process locale from the
// environment, and every text the program gives must stay English (and
// UTF-8) whatever the user's language.
locale_t c_locale() {
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t{});
  return locale;
}

}  // namespace

std::string os_error_text(int err) {
  std::string text;
  if (locale_t locale = c_locale()) {
    text = strerror_l(err, locale);
  } else {
    text = "Unknown error " + std::to_string(err);
  }
  return text + " (os error " + std::to_string(err) + ")";
}

std::string clipped_text(std::string_view value) {
  if (value.size() <= kQuotedValueLimit) return std::string(value);
  size_t end = kQuotedValueLimit;
  // Back over continuation bytes so no character is cut in two.
  while (end > 0 && (static_cast<unsigned char>(value[end]) & 0xC0) == 0x80 &&
         kQuotedValueLimit - end < 3) {
    --end;
  }
  return std::string(value.substr(0, end)) + "\u2026";
}

}  // namespace vantrel
