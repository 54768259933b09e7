/*
 * Tests the path helpers with case tables: component splitting, component-wise comparison,
 * joining, file name and parent, lossy UTF-8 replacement, home-relative display and the whole-disk
 * check for both platform tables. canonical_path is exercised on a temporary directory holding a
 * folder and a relative symlink to it. Every table loop sets SCOPED_TRACE so a failure names its
 * case.
 */
#include "lib/paths.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace vantrel {
namespace {

TEST(PathComponents, DropsEmptyAndDoubledSeparators) {
  struct Case {
    std::string path;
    std::vector<std::string_view> parts;
  };
  // "." is kept as an ordinary component because no dot resolution happens here, and "//"
  // collapses to the single "/".
  const std::vector<Case> cases = {
      {"", {}},
      {"/", {"/"}},
      {"//", {"/"}},
      {"/a//b/", {"/", "a", "b"}},
      {"a/b", {"a", "b"}},
      {"./a", {".", "a"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(path_components(c.path), c.parts);
  }
}

TEST(PathCompare, ComponentWise) {
  struct Case {
    std::string a;
    std::string b;
    bool same;
    bool a_inside_b;
    bool a_strictly_inside_b;
  };
  // "/home/anabel" is not inside "/home/ana" because whole components must match, not text
  // prefixes. Everything absolute is inside "/", but "/" is not strictly inside itself.
  const std::vector<Case> cases = {
      {"/a/b", "/a/b", true, true, false},
      {"/a//b/", "/a/b", true, true, false},
      {"/a/B", "/a/b", false, false, false},
      {"a", "/a", false, false, false},
      {"/home/ana/x", "/home/ana", false, true, true},
      {"/home/ana/x", "/home/ana/", false, true, true},
      {"/home/anabel", "/home/ana", false, false, false},
      {"/home", "/home/ana", false, false, false},
      {"/anything", "/", false, true, true},
      {"/", "/", true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.a + " vs " + c.b);
    EXPECT_EQ(same_path(c.a, c.b), c.same);
    EXPECT_EQ(path_inside(c.a, c.b), c.a_inside_b);
    EXPECT_EQ(path_strictly_inside(c.a, c.b), c.a_strictly_inside_b);
  }
}

TEST(PathJoin, ExactlyOneSeparator) {
  struct Case {
    std::string base;
    std::string piece;
    std::string joined;
  };
  // "/a//" joined with "/b" has slashes stripped on both sides before exactly one is inserted.
  const std::vector<Case> cases = {
      {"/a", "b", "/a/b"}, {"/a/", "b", "/a/b"},  {"/a//", "/b", "/a/b"},
      {"/", "b", "/b"},    {"a", "b/c", "a/b/c"}, {"", "b", "b"},
      {"/a", "", "/a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.base + " + " + c.piece);
    EXPECT_EQ(path_join(c.base, c.piece), c.joined);
  }
}

TEST(PathParts, FileNameAndParent) {
  struct Case {
    std::string path;
    std::string name;
    std::string parent;
  };
  // "/a" has parent "/", while relative "a" and "/" itself have an empty parent.
  const std::vector<Case> cases = {
      {"/a/b", "b", "/a"}, {"/a/b/", "b", "/a"}, {"/a", "a", "/"},
      {"/", "", ""},       {"", "", ""},         {"a/b", "b", "a"},
      {"a", "a", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(path_file_name(c.path), c.name);
    EXPECT_EQ(path_parent(c.path), c.parent);
  }
}

TEST(LossyText, OneReplacementPerMaximalSubpart) {
  const std::string r = "\xEF\xBF\xBD";
  struct Case {
    std::string bytes;
    std::string text;
  };
  // The cases show how replacements are counted: "\xC0\xAF" gives two, because 0xC0 is refused
  // alone and 0xAF is then a stray continuation. "\xE0\x80\xAF" gives three, because 0x80 is below
  // E0's narrowed lower bound.
  const std::vector<Case> cases = {
      {"", ""},
      {"plain/ascii", "plain/ascii"},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",
       "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
      {"\xEF\xBF\xBD", r},                       // a literal U+FFFD is valid
      {"\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},  // U+10FFFF
      {"a\xFF"
       "b",
       "a" + r + "b"},
      {"a\x80"
       "b",
       "a" + r + "b"},
      {"\xC3", r},      // cut short at the end
      {"\xE2\x82", r},  // one for the whole truncated prefix
      {"\xF0\x9F\x98"
       "a",
       r + "a"},
      {"\xC0\xAF", r + r},          // overlong two-byte form
      {"\xE0\x80\xAF", r + r + r},  // overlong three-byte form
      {"\xF0\x80\x80\xAF", r + r + r + r},
      {"\xED\xA0\x80", r + r + r},          // surrogate U+D800
      {"\xF4\x90\x80\x80", r + r + r + r},  // above U+10FFFF
      {"\xF5\x80", r + r},
      // The worked example of the Unicode standard (Table 3-8).
      {"\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
       "a" + r + r + r + "b" + r + "c" + r + r + "d"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    EXPECT_EQ(lossy_text(c.bytes), c.text);
    // is_valid_utf8 must be true exactly when lossy_text returns its input unchanged, which ties
    // the two functions to the same decoder.
    EXPECT_EQ(is_valid_utf8(c.bytes), c.bytes == c.text);
  }
}

TEST(DisplayPath, HomeRelative) {
  struct Case {
    std::string path;
    std::string home;
    std::string shown;
  };
  // Matching is case-sensitive, "\xE9" is a lead byte with nothing after it and becomes U+FFFD,
  // and an empty home never claims a path.
  const std::vector<Case> cases = {
      {"/home/ana", "/home/ana", "~"},
      {"/home/ana/", "/home/ana", "~"},
      {"/home/ana/code/app", "/home/ana", "~/code/app"},
      {"/home/ana/code/app", "/home/ana/", "~/code/app"},
      {"/home/anabel", "/home/ana", "/home/anabel"},
      {"/home/anabel/x", "/home/ana", "/home/anabel/x"},
      {"/srv/work/app", "/home/ana", "/srv/work/app"},
      {"/home/Ana/x", "/home/ana", "/home/Ana/x"},
      {"/home/ana/caf\xE9", "/home/ana", "~/caf\xEF\xBF\xBD"},
      {"/srv/\xFF", "/home/ana", "/srv/\xEF\xBF\xBD"},
      {"/srv/x", "", "/srv/x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path + " with home " + c.home);
    EXPECT_EQ(display_path(c.path, c.home), c.shown);
  }
}

struct SpecificCase {
  std::string path;
  bool specific;
};

void expect_specific(Platform platform,
                     const std::vector<SpecificCase>& cases) {
  for (const SpecificCase& c : cases) {
    SCOPED_TRACE(std::string(platform_name(platform)) + " " + c.path);
    EXPECT_EQ(is_specific_folder(c.path, platform), c.specific);
  }
}

TEST(IsSpecificFolder, Linux) {
  // "/mntdata" is not under /mnt, so it takes the default rule and is specific. "/Volumes" is an
  // ordinary folder on Linux.
  expect_specific(Platform::kLinux, {
                                        {"/", false},
                                        {"/home", true},
                                        {"/home/ana", true},
                                        {"/mnt", false},
                                        {"/mnt/", false},
                                        {"/mnt/data", true},
                                        {"/mntdata", true},
                                        {"/media", false},
                                        {"/media/ana", false},
                                        {"/media/ana/DISK", true},
                                        {"/mediafiles", true},
                                        {"/run", true},
                                        {"/run/media", false},
                                        {"/run/media/ana", false},
                                        {"/run/media/ana/DISK", true},
                                        {"/Volumes", true},
                                    });
}

TEST(IsSpecificFolder, Macos) {
  // "/run/media" is not in the macOS table, so its two components make it specific.
  expect_specific(Platform::kMacos, {
                                        {"/", false},
                                        {"/Users", true},
                                        {"/Volumes", false},
                                        {"/Volumes/", false},
                                        {"/Volumes/Backup", true},
                                        {"/VolumesX", true},
                                        {"/mnt", false},
                                        {"/mnt/data", true},
                                        {"/media", false},
                                        {"/media/disk", true},
                                        {"/mediafiles", true},
                                        {"/run/media", true},
                                    });
}

class CanonicalPathTest : public testing::Test {
 protected:
  void SetUp() override {
    char templ[] = "/tmp/vantrel-paths-XXXXXX";
    // mkdtemp fills in the XXXXXX of templ itself, so templ then names the created directory.
    ASSERT_NE(mkdtemp(templ), nullptr);
    // mkdtemp's answer may itself sit behind a link (/tmp on some systems).
    auto real = canonical_path(templ);
    ASSERT_TRUE(real.has_value());
    // Storing the canonical form lets the expected values below compare equal to canonical_path
    // results.
    dir_ = *real;
    ASSERT_EQ(mkdir((dir_ + "/real").c_str(), 0700), 0);
    // The link target "real" is relative, so it resolves against the link's own directory.
    ASSERT_EQ(symlink("real", (dir_ + "/link").c_str()), 0);
  }
  // Removal order matters because rmdir needs an empty directory: the link first, then real, then
  // the temporary directory.
  void TearDown() override {
    unlink((dir_ + "/link").c_str());
    rmdir((dir_ + "/real").c_str());
    rmdir(dir_.c_str());
  }
  Path dir_;
};

TEST_F(CanonicalPathTest, ResolvesLinksAndDots) {
  EXPECT_EQ(canonical_path(dir_ + "/link"), dir_ + "/real");
  // "real/.." returns to dir_, and "link/." then resolves through the link to real.
  EXPECT_EQ(canonical_path(dir_ + "/real/../link/."), dir_ + "/real");
  EXPECT_EQ(canonical_path(dir_ + "//real/"), dir_ + "/real");
}

TEST_F(CanonicalPathTest, MissingIsAbsent) {
  EXPECT_EQ(canonical_path(dir_ + "/missing"), std::nullopt);
  // "missing/.." fails because realpath must resolve "missing" before it can step back out of it.
  EXPECT_EQ(canonical_path(dir_ + "/missing/.."), std::nullopt);
  EXPECT_EQ(canonical_path(""), std::nullopt);
  // The embedded NUL is rejected before realpath, which would otherwise see only the text up to
  // it.
  EXPECT_EQ(canonical_path(dir_ + std::string("\0/x", 3)), std::nullopt);
}

}  // namespace
}  // namespace vantrel
