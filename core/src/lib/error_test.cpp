/*
 * Tests that os_error_text gives fixed English texts whatever the process locale, that Result and
 * Status hold a value or an Error, and that clipped_text cuts long values only between UTF-8
 * characters.
 */
#include "lib/error.hpp"

#include <errno.h>
#include <gtest/gtest.h>
#include <locale.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace vantrel {
namespace {

// These are the C locale texts and Linux errno numbers.
TEST(OsErrorText, StandardForm) {
  EXPECT_EQ(os_error_text(ENOENT), "No such file or directory (os error 2)");
  EXPECT_EQ(os_error_text(EACCES), "Permission denied (os error 13)");
}

// A German locale, UTF-8 and Latin-1, generated into a private folder: the
// machine need not have any locale but C installed.
bool make_locale(const std::string& dir, const char* charset,
                 const char* name) {
  // localedef compiles the de_DE source in the given charset into dir/name with its output
  // silenced; success needs both exit status 0 and the result on disk.
  std::string command = "localedef -i de_DE -f " + std::string(charset) + " " +
                        dir + "/" + name + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0 &&
         std::filesystem::exists(dir + "/" + name);
}

TEST(OsErrorText, EnglishWhateverTheProcessLocale) {
  std::string dir = std::filesystem::temp_directory_path() /
                    ("vantrel-locales-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  struct Case {
    const char* charset;
    const char* name;
  };
  for (Case c :
       {Case{"UTF-8", "de_DE.UTF-8"}, Case{"ISO-8859-1", "de_DE.ISO-8859-1"}}) {
    if (!make_locale(dir, c.charset, c.name)) {
      GTEST_SKIP() << "localedef could not make " << c.name;
    }
    // LOCPATH makes setlocale look for the locale in the private folder; switching the whole
    // process to German mirrors what GTK does.
    setenv("LOCPATH", dir.c_str(), 1);
    ASSERT_NE(setlocale(LC_ALL, c.name), nullptr) << c.name;
    EXPECT_EQ(os_error_text(EEXIST), "File exists (os error 17)") << c.name;
    EXPECT_EQ(os_error_text(ENOENT), "No such file or directory (os error 2)")
        << c.name;
    setlocale(LC_ALL, "C");
  }
  std::filesystem::remove_all(dir);
}

TEST(Result, HoldsValueOrError) {
  Result<int> good(3);
  ASSERT_TRUE(good.ok());
  EXPECT_EQ(*good, 3);
  Result<int> bad(Error{"It broke."});
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.message(), "It broke.");
  Status fine;
  EXPECT_TRUE(fine.ok());
  Status failed(Error{"No."});
  EXPECT_EQ(failed.message(), "No.");
}

TEST(ClippedText, KeepsShortValuesAndCutsLongOnesOnACharacter) {
  const std::string fits(kQuotedValueLimit, 'x');
  const std::string ellipsis = "\u2026";
  struct Case {
    std::string value;
    std::string expected;
  };
  // With 98 x's, the four-byte emoji fills bytes 98 to 101, so the loop steps back from 100 over
  // two continuation bytes to the lead byte at 98 and cuts there. With 96 x's, the emoji ends at
  // byte 99, so byte 100 is "z" and the emoji stays.
  const Case cases[] = {
      {"", ""},
      {"frobnicate", "frobnicate"},
      {fits, fits},
      {fits + "y", fits + ellipsis},
      {std::string(1'000'000, 'x'), fits + ellipsis},
      // A two-, three- and four-byte character across the limit stays whole
      // or goes whole.
      {std::string(kQuotedValueLimit - 1, 'x') + "\u00fc" + "z",
       std::string(kQuotedValueLimit - 1, 'x') + ellipsis},
      {std::string(kQuotedValueLimit - 2, 'x') + "\u20ac" + "z",
       std::string(kQuotedValueLimit - 2, 'x') + ellipsis},
      {std::string(kQuotedValueLimit - 2, 'x') + "\U0001F600" + "z",
       std::string(kQuotedValueLimit - 2, 'x') + ellipsis},
      {std::string(kQuotedValueLimit - 4, 'x') + "\U0001F600" + "z",
       std::string(kQuotedValueLimit - 4, 'x') + "\U0001F600" + ellipsis},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(clipped_text(c.value), c.expected)
        << c.value.substr(0, 120) << " (" << c.value.size() << " bytes)";
  }
}

}  // namespace
}  // namespace vantrel
