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

}  // namespace vantrel
