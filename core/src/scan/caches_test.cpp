/*
 * Checks the cache scan against a throwaway home built by TestEnv. cache_rules must resolve each
 * table row to existing, canonical, deduplicated locations in table order, dropping rows with
 * none. cache_items must turn each location into one item, or each child folder into one item for
 * per-child rules. The small helpers search and project the returned vectors. Tests create only
 * the folders they need, so every other row drops out. Separate tests pin the GOPATH choice, the
 * protected-path list, the child-folder filter, DerivedData naming and notes, and system-image
 * notes.
 */
#include "scan/caches.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "scan/test_env.hpp"

namespace vantrel {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Linear search by id. Returns nullptr when the row was left out because none of its locations
// exist, which several tests use to assert that a row is absent.
const CacheRule* find_rule(const std::vector<CacheRule>& rules,
                           std::string_view id) {
  for (const CacheRule& rule : rules) {
    if (rule.id == id) return &rule;
  }
  return nullptr;
}

// Titles in result order, for matchers that only check membership.
std::vector<std::string> titles(const std::vector<PendingItem>& items) {
  std::vector<std::string> out;
  for (const PendingItem& p : items) out.push_back(p.item.title);
  return out;
}

// Returns pointers into `items`, so the result is valid only while that vector lives unchanged.
std::vector<const PendingItem*> of_kind(const std::vector<PendingItem>& items,
                                        std::string_view kind) {
  std::vector<const PendingItem*> out;
  for (const PendingItem& p : items) {
    if (p.item.kind == kind) out.push_back(&p);
  }
  return out;
}

// A single existing location gives exactly one rule and one item. The item uses the location as
// id, path, removal target and measure path. Last-used time and project folder stay unset, so
// measurement decides them.
TEST(CacheRules, OneExistingLocationGivesOneItem) {
  TestEnv fx;
  const Path npm = fx.mkdir(".npm/_cacache");
  const EnvPaths env = fx.env_paths();

  // Only the npm row has a folder, so every other row is dropped and npm lands at index 0.
  const auto rules = cache_rules(env);
  ASSERT_EQ(rules.size(), 1u);
  EXPECT_EQ(rules[0].id, "npm");
  EXPECT_THAT(rules[0].locations, ElementsAre(npm));

  const auto items = cache_items(env);
  ASSERT_EQ(items.size(), 1u);
  const Item& item = items[0].item;
  EXPECT_EQ(item.id, npm);
  EXPECT_EQ(item.group, Group::kCaches);
  EXPECT_EQ(item.kind, "npm");
  EXPECT_EQ(item.title, "npm cache");
  EXPECT_EQ(item.subtitle, "npm cache");
  EXPECT_EQ(item.path, npm);
  EXPECT_EQ(item.restore, "npm downloads packages again when needed.");
  EXPECT_EQ(item.safety, Safety::kSafe);
  EXPECT_THAT(item.notes, IsEmpty());
  EXPECT_FALSE(item.in_use);
  EXPECT_FALSE(item.orphaned);
  // The location itself is removed, since this row is not per-child.
  EXPECT_EQ(item.action, Action(Remove{{npm}}));
  EXPECT_EQ(items[0].measure_path, npm);
  EXPECT_FALSE(items[0].known_last_used);
  EXPECT_FALSE(items[0].project_dir);
}

// Creates every location of every row, then expects the rules back in table order with locations
// in row order. The expected paths are typed here apart from the table, so a reordered, renamed or
// retargeted row fails.
TEST(CacheRules, EveryRowIsFoundAtItsLocations) {
  TestEnv fx;
  EnvPaths env = fx.env_paths();
  // The caches folder and SDK are moved under the root, so the C and S prefixes point at fresh
  // folders.
  env.caches_dir = fx.mkdir(fx.root() + "/caches");
  env.android_sdk = fx.mkdir(fx.root() + "/sdk");
  // The go-mod row reads GOPATH when cache_rules runs, so it is set first.
  TestEnv::set_env("GOPATH", fx.root() + "/gopath");
  // H: home, C: caches folder, G: GOPATH, S: SDK; typed apart from the table.
  struct Row {
    const char* id;
    std::vector<std::string> locations;
  };
  const std::vector<Row> rows = {
      {"xcode-derived-data", {"H/Library/Developer/Xcode/DerivedData"}},
      {"xcode-device-support",
       {"H/Library/Developer/Xcode/iOS DeviceSupport",
        "H/Library/Developer/Xcode/watchOS DeviceSupport",
        "H/Library/Developer/Xcode/tvOS DeviceSupport",
        "H/Library/Developer/Xcode/visionOS DeviceSupport"}},
      {"xcode-archives", {"H/Library/Developer/Xcode/Archives"}},
      {"simulator-caches", {"H/Library/Developer/CoreSimulator/Caches"}},
      {"xctest-devices", {"H/Library/Developer/XCTestDevices"}},
      {"npm", {"H/.npm/_cacache", "C/npm-cache/_cacache"}},
      {"yarn", {"C/Yarn", "C/yarn", "H/.yarn/berry/cache"}},
      {"pnpm",
       {"H/Library/pnpm/store", "H/.local/share/pnpm/store", "C/pnpm/store"}},
      {"bun", {"H/.bun/install/cache"}},
      {"pip", {"C/pip"}},
      {"uv", {"C/uv", "H/.cache/uv"}},
      {"poetry", {"C/pypoetry"}},
      {"cargo-registry", {"H/.cargo/registry/cache", "H/.cargo/registry/src"}},
      {"cargo-git", {"H/.cargo/git/checkouts", "H/.cargo/git/db"}},
      {"go-build", {"C/go-build"}},
      {"go-mod", {"G/pkg/mod"}},
      {"gradle-caches", {"H/.gradle/caches"}},
      {"gradle-wrapper", {"H/.gradle/wrapper/dists"}},
      {"maven", {"H/.m2/repository"}},
      {"cocoapods", {"C/CocoaPods"}},
      {"swiftpm-cache", {"C/org.swift.swiftpm"}},
      {"homebrew", {"C/Homebrew"}},
      {"playwright", {"C/ms-playwright"}},
      {"puppeteer", {"H/.cache/puppeteer"}},
      {"electron", {"C/electron"}},
      {"composer-cache", {"C/composer", "H/.composer/cache"}},
      {"nuget", {"H/.nuget/packages"}},
      {"pub", {"H/.pub-cache/hosted"}},
      {"deno", {"C/deno/deps", "C/deno/npm", "C/deno/gen", "C/deno/remote"}},
      {"jetbrains", {"C/JetBrains"}},
      {"android-system-image", {"S/system-images"}},
  };
  // Maps a prefix letter to its base folder. substr(2) drops the letter and its slash, so "H/.npm"
  // becomes home + "/.npm". Any letter other than H, C or G is taken as S and dereferences the SDK
  // set above.
  auto expand = [&](const std::string& where) {
    const std::string rest = where.substr(2);
    switch (where[0]) {
      case 'H':
        return fx.home() + "/" + rest;
      case 'C':
        return env.caches_dir + "/" + rest;
      case 'G':
        return fx.root() + "/gopath/" + rest;
      default:
        return *env.android_sdk + "/" + rest;
    }
  };
  // Every location now exists, so no row is dropped and rule i must match row i.
  for (const Row& row : rows) {
    for (const std::string& where : row.locations) fx.mkdir(expand(where));
  }

  const auto rules = cache_rules(env);
  ASSERT_EQ(rules.size(), rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].id);
    EXPECT_EQ(rules[i].id, rows[i].id);
    std::vector<Path> expected;
    for (const std::string& where : rows[i].locations) {
      expected.push_back(expand(where));
    }
    // Whole vectors are compared, which also shows that no location was merged away; all of them
    // are distinct folders here.
    EXPECT_EQ(rules[i].locations, expected);
  }
  // Not null-checked, because its folder was created above. Only this per-child row has its flags
  // and hint checked.
  const CacheRule* jetbrains = find_rule(rules, "jetbrains");
  EXPECT_TRUE(jetbrains->per_child);
  EXPECT_EQ(jetbrains->safety, Safety::kReview);
  EXPECT_EQ(jetbrains->restore_hint,
            "The IDE rebuilds its indexes (the next open is slower). This "
            "folder also holds the IDE's Local History.");
}

// Two spellings that reach one folder must give one location: the canonical target, not the link.
TEST(CacheRules, LinkedAndDoubleSpelledLocationsResolveOnce) {
  TestEnv fx;
  const EnvPaths env = fx.env_paths();  // caches folder: home/.cache
  // C/Yarn and C/yarn are one folder; C/uv and H/.cache/uv are one path
  // here, and a link to a folder elsewhere.
  const Path yarn = fx.mkdir(".cache/yarn");
  // Yarn comes before yarn in the row, yet the kept location is the resolved folder .cache/yarn.
  fx.symlink(yarn, ".cache/Yarn");
  // The caches folder is home/.cache here, so C/uv and H/.cache/uv are the same path. The link
  // sends that path outside home, and the rule must report the target.
  const Path uv = fx.mkdir(fx.root() + "/disk/uv");
  fx.symlink(uv, ".cache/uv");

  const auto rules = cache_rules(env);
  EXPECT_THAT(find_rule(rules, "yarn")->locations, ElementsAre(yarn));
  EXPECT_THAT(find_rule(rules, "uv")->locations, ElementsAre(uv));

  // The item's path and id also use the resolved target, so removal acts on the real folder.
  const auto items = cache_items(env);
  const auto uv_items = of_kind(items, "uv");
  ASSERT_EQ(uv_items.size(), 1u);
  EXPECT_EQ(uv_items[0]->item.path, uv);
  EXPECT_EQ(uv_items[0]->item.id, uv);
  EXPECT_EQ(of_kind(items, "yarn").size(), 1u);
}

// A dangling link and a plain file both count as missing. With nothing else present, no rule
// survives.
TEST(CacheRules, BrokenLinkAndFileAreNoLocation) {
  TestEnv fx;
  fx.symlink(fx.root() + "/missing", ".cache/pip");
  fx.write_file(".cache/go-build", "not a folder");
  EXPECT_THAT(cache_rules(fx.env_paths()), IsEmpty());
}

TEST(CacheRules, ProtectedPaths) {
  TestEnv fx;
  const Path pip = fx.mkdir(".cache/pip");
  EnvPaths env = fx.env_paths();
  // Without an SDK: the locations, then the Go workspace even when missing.
  EXPECT_THAT(protected_paths(env), ElementsAre(pip, fx.home() + "/go"));

  // The SDK is given through a link, and the list holds its canonical target. It comes after
  // GOPATH's first entry, which appears as given even though /work/go does not exist.
  const Path sdk = fx.mkdir("Android/Sdk");
  fx.symlink(sdk, "sdk-link");
  env.android_sdk = fx.home() + "/sdk-link";
  TestEnv::set_env("GOPATH", "/work/go:/other");
  EXPECT_THAT(protected_paths(env), ElementsAre(pip, "/work/go", sdk));
}

// Only an absolute first GOPATH entry is used. Unset, empty, relative, or an empty first entry
// before ':' all fall back to home + "/go".
TEST(GoPath, FirstAbsoluteEntryElseHomeGo) {
  TestEnv fx;
  const struct {
    const char* value;  // nullptr: unset
    const char* expected;
  } cases[] = {
      {nullptr, "/h/go"},
      {"", "/h/go"},
      {"go", "/h/go"},
      {"rel/go:/abs", "/h/go"},
      {":/abs", "/h/go"},
      {"/work/go", "/work/go"},
      {"/work/go:/other", "/work/go"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(unset)");
    if (c.value) {
      TestEnv::set_env("GOPATH", c.value);
    } else {
      TestEnv::unset_env("GOPATH");
    }
    // go_path gets "/h" directly, so no test folder is involved.
    EXPECT_EQ(go_path("/h"), c.expected);
  }
}

// The module cache follows the first GOPATH entry when its pkg/mod exists. A relative GOPATH falls
// back to home/go/pkg/mod, which is absent until created and then found.
TEST(CacheRules, GoModuleCacheFollowsGopath) {
  TestEnv fx;
  const Path mod = fx.mkdir(fx.root() + "/work/go/pkg/mod");
  TestEnv::set_env("GOPATH", fx.root() + "/work/go:/other");
  EXPECT_THAT(find_rule(cache_rules(fx.env_paths()), "go-mod")->locations,
              ElementsAre(mod));
  TestEnv::set_env("GOPATH", "go");
  // Relative GOPATH means home/go, which has no pkg/mod yet, so the row is dropped.
  EXPECT_EQ(find_rule(cache_rules(fx.env_paths()), "go-mod"), nullptr);
  const Path home_mod = fx.mkdir("go/pkg/mod");
  EXPECT_THAT(find_rule(cache_rules(fx.env_paths()), "go-mod")->locations,
              ElementsAre(home_mod));
}

// The per-child listing keeps only real, non-hidden folders other than Toolbox. Files, dotted
// names, Toolbox and a link to a folder are skipped, leaving one child and so one item.
TEST(CacheItems, PerChildListingSkipsLinksHiddenNamesAndToolbox) {
  TestEnv fx;
  const Path jetbrains = fx.mkdir(".cache/JetBrains");
  fx.mkdir(".cache/JetBrains/IntelliJIdea2024.1");
  fx.write_file(".cache/JetBrains/.DS_Store", "x");
  fx.mkdir(".cache/JetBrains/.hidden");
  fx.mkdir(".cache/JetBrains/Toolbox");
  fx.write_file(".cache/JetBrains/notes.txt", "x");
  // The link's target exists, yet the link must still be skipped because links are excluded.
  fx.symlink(fx.mkdir(fx.root() + "/elsewhere"), ".cache/JetBrains/Linked");

  EXPECT_THAT(child_folders(jetbrains),
              ElementsAre(jetbrains + "/IntelliJIdea2024.1"));
  // The per-child rule yields items for its children, never for the location itself. The item's
  // title is the child's folder name.
  const auto items = cache_items(fx.env_paths());
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].item.title, "IntelliJIdea2024.1");
  EXPECT_EQ(items[0].item.subtitle, "JetBrains IDE caches");
  EXPECT_EQ(items[0].item.safety, Safety::kReview);
  EXPECT_EQ(items[0].item.path, jetbrains + "/IntelliJIdea2024.1");
}

// The location exists, so its rule is found, but a per-child location with no children yields no
// item.
TEST(CacheItems, EmptyPerChildLocationGivesNoItem) {
  TestEnv fx;
  fx.mkdir("Library/Developer/Xcode/DerivedData");
  EXPECT_THAT(cache_items(fx.env_paths()), IsEmpty());
}

// A trailing hyphen plus a 28-character suffix is dropped only when the suffix is all lowercase
// letters. An uppercase letter, a digit, or a 27-character suffix keeps the name whole. A name
// that is nothing but the suffix becomes empty.
TEST(DerivedDataName, Table) {
  const struct {
    const char* name;
    const char* expected;
  } cases[] = {
      {"ModuleCache.noindex", "ModuleCache (shared)"},
      {"My-App-abcdefghijklmnopqrstuvwxyzab", "My-App"},
      {"App-abcdefghijklmnopqrstuvwxyzaB", "App-abcdefghijklmnopqrstuvwxyzaB"},
      {"App-abcdefghijklmnopqrstuvwxyza1", "App-abcdefghijklmnopqrstuvwxyza1"},
      {"App-abcdefghijklmnopqrstuvwxyza", "App-abcdefghijklmnopqrstuvwxyza"},
      {"App", "App"},
      {"-abcdefghijklmnopqrstuvwxyzab", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(derived_data_name(c.name), c.expected);
  }
}

// Builds a minimal text plist with a newline and tab between the WorkspacePath key and its string.
// The workspace is inserted raw, so any entities in it reach the parser unchanged.
std::string plist_with(std::string_view workspace) {
  return "<?xml version=\"1.0\"?>\n<plist><dict>\n"
         "<key>LastAccessedDate</key><date>2024-01-01T00:00:00Z</date>\n"
         "<key>WorkspacePath</key>\n\t<string>" +
         std::string(workspace) + "</string>\n</dict></plist>\n";
}

// Each DerivedData folder gets one case. The workspace path in its info.plist decides the title
// (file name without extension), the note, and whether the item is orphaned. Paths under home show
// as ~. Without a usable path, the title is the folder name minus the hash and there is no note.
TEST(CacheItems, DerivedDataTitleNoteAndOrphanTest) {
  TestEnv fx;
  const Path dd = fx.mkdir("Library/Developer/Xcode/DerivedData");
  const std::string hash = "-abcdefghijklmnopqrstuvwxyzab";
  fx.mkdir("App/App.xcodeproj");
  fx.write_file("afile", "x");
  const std::string home = fx.home();
  // A path under /Volumes named from the test root's suffix after its last '-'. Its case expects
  // the item kept, not orphaned.
  const std::string volume = "/Volumes/vantrel-test-unmounted-" +
                             fx.root().substr(fx.root().rfind('-') + 1);

  struct Case {
    const char* label;
    std::optional<std::string> plist;  // none: no info.plist
    std::string title;
    std::vector<std::string> notes;
    bool orphaned;
  };
  // In the entities case, XML entities are decoded a single time: &amp;lt; becomes &lt;, never <.
  const std::vector<Case> cases = {
      {"project exists",
       plist_with(home + "/App/App.xcodeproj"),
       "App",
       {"Build data for ~/App/App.xcodeproj"},
       false},
      {"project gone",
       plist_with(home + "/Gone/Gone.xcodeproj"),
       "Gone",
       {"Its project no longer exists: ~/Gone/Gone.xcodeproj"},
       true},
      {"unmounted volume",
       plist_with(volume + "/Ext/Ext.xcodeproj"),
       "Ext",
       {"Build data for " + volume + "/Ext/Ext.xcodeproj"},
       false},
      // stat fails with "not a folder", not "not found": kept.
      {"unexaminable",
       plist_with(home + "/afile/X.xcodeproj"),
       "X",
       {"Build data for ~/afile/X.xcodeproj"},
       false},
      {"entities once",
       plist_with(home + "/R&amp;D/&amp;lt;A&gt;.xcodeproj"),
       "&lt;A>",
       {"Its project no longer exists: ~/R&D/&lt;A>.xcodeproj"},
       true},
      {"no extension",
       plist_with(home + "/Pkg"),
       "Pkg",
       {"Its project no longer exists: ~/Pkg"},
       true},
      {"relative", plist_with("App.xcodeproj"), "Rel", {}, false},
      {"no key", "<plist><dict></dict></plist>", "Nokey", {}, false},
      {"unterminated", "<key>WorkspacePath</key><string>/x", "Open", {}, false},
      {"binary", std::string("bplist00\xff\xfe", 10), "Bin", {}, false},
      {"no plist", std::nullopt, "Bare", {}, false},
  };
  // Folder names carry the case's expected fallback title.
  const char* folders[] = {"App", "Gone",  "Vol",  "File", "Amp", "Pkg",
                           "Rel", "Nokey", "Open", "Bin",  "Bare"};
  // The i-th folder belongs to cases[i]. Each name gets the same 28-letter hash, so the fallback
  // title is the bare folder name.
  for (size_t i = 0; i < cases.size(); ++i) {
    const Path folder = fx.mkdir(dd + "/" + folders[i] + hash);
    if (cases[i].plist) fx.write_file(folder + "/info.plist", *cases[i].plist);
  }
  // A shared folder with no plist, checked only by its title.
  fx.mkdir(dd + "/ModuleCache.noindex");

  const auto items = cache_items(fx.env_paths());
  // One item per case plus the shared folder: no folder is dropped for a bad or missing plist.
  ASSERT_EQ(items.size(), cases.size() + 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const PendingItem* found = nullptr;
    // Found by title, which is unique across the cases.
    for (const PendingItem& p : items) {
      if (p.item.title == c.title) found = &p;
    }
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->item.notes, c.notes);
    EXPECT_EQ(found->item.orphaned, c.orphaned);
    // Orphaned or not, DerivedData items stay safe.
    EXPECT_EQ(found->item.safety, Safety::kSafe);
    EXPECT_EQ(found->item.subtitle, "Xcode DerivedData");
  }
  EXPECT_THAT(titles(items), ::testing::Contains("ModuleCache (shared)"));
}

TEST(CacheItems, InfoPlistBehindALinkIsRead) {
  // A linked info.plist counts like the file itself; a FIFO in its place is
  // passed over without stalling the scan.
  TestEnv fx;
  const std::string dd = "Library/Developer/Xcode/DerivedData/";
  const Path linked = fx.mkdir(dd + "App-abcdefghijklmnopqrstuvwxyzab");
  const Path real =
      fx.write_file(fx.root() + "/real.plist", plist_with("/gone/Other.x"));
  fx.symlink(real, linked + "/info.plist");
  const Path fifo = fx.mkdir(dd + "Pipe-abcdefghijklmnopqrstuvwxyzab");
  // Opening a FIFO for reading blocks until a writer appears, so this case hangs unless the FIFO
  // is passed over.
  ASSERT_EQ(mkfifo((fifo + "/info.plist").c_str(), 0600), 0);
  auto items = cache_items(fx.env_paths());
  ASSERT_EQ(items.size(), 2u);
  // Sorted by title, because listing order is the folder's own.
  std::sort(items.begin(), items.end(), [](const auto& a, const auto& b) {
    return a.item.title < b.item.title;
  });
  // The title comes from the linked plist's workspace with its ".x" extension dropped, and the
  // missing project marks the item orphaned.
  EXPECT_EQ(items[0].item.title, "Other");
  EXPECT_THAT(items[0].item.notes,
              ElementsAre("Its project no longer exists: /gone/Other.x"));
  EXPECT_TRUE(items[0].item.orphaned);
  // The FIFO folder falls back to its folder name without the hash.
  EXPECT_EQ(items[1].item.title, "Pipe");
  EXPECT_THAT(items[1].item.notes, IsEmpty());
}

// Lays out one emulator: a top-level name.ini whose path= points at the name.avd folder, whose
// config.ini names the image by an SDK-relative sysdir.
void add_avd(TestEnv& fx, const std::string& name, const std::string& sysdir) {
  const Path folder = fx.mkdir(".android/avd/" + name + ".avd");
  fx.write_file(folder + "/config.ini", "image.sysdir.1=" + sysdir + "\n");
  fx.write_file(".android/avd/" + name + ".ini", "path=" + folder + "\n");
}

// Each folder under system-images becomes one item titled by its API level. Its note lists the
// emulators whose sysdir lies under it. Both emulators use android-34, so android-33 gets no note.
TEST(CacheItems, AndroidSystemImagesNameTheirEmulators) {
  TestEnv fx;
  EnvPaths env = fx.env_paths();
  const Path images = fx.mkdir(fx.root() + "/sdk/system-images");
  fx.mkdir(images + "/android-34");
  fx.mkdir(images + "/android-33");
  add_avd(fx, "Pixel_7", "system-images/android-34/google_apis/arm64-v8a/");
  add_avd(fx, "Tablet", "system-images/android-34/default/x86_64/");

  // Without a known SDK there is no image rule.
  EXPECT_EQ(find_rule(cache_rules(env), "android-system-image"), nullptr);

  // With the SDK set, only the image rule has a location, so both items are its children.
  env.android_sdk = fx.root() + "/sdk";
  const auto items = cache_items(env);
  ASSERT_EQ(items.size(), 2u);
  std::vector<std::string> users;  // listing order is the folder's own
  for (const PendingItem& p : items) {
    const Item& item = p.item;
    EXPECT_EQ(item.kind, "android-system-image");
    EXPECT_EQ(item.subtitle, "Android system image");
    EXPECT_EQ(item.safety, Safety::kReview);
    if (item.title == "Android API 34") {
      // Pair order follows the device listing, which is not sorted.
      ASSERT_EQ(item.notes.size(), 1u);
      EXPECT_THAT(item.notes[0],
                  ::testing::AnyOf(
                      "Used by emulator Pixel_7, Tablet. Removing it breaks "
                      "that emulator until you download the image again.",
                      "Used by emulator Tablet, Pixel_7. Removing it breaks "
                      "that emulator until you download the image again."));
    } else {
      EXPECT_EQ(item.title, "Android API 33");
      EXPECT_THAT(item.notes, IsEmpty());
    }
  }
}

}  // namespace
}  // namespace vantrel
