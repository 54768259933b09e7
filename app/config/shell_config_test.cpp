/*
 * Tests the compiled-in configuration against the files it was generated from: the web build
 * directory and the shell scripts, both read from disk through build-defined paths. Digests are
 * recomputed with GLib and the favicon is decoded with libpng, independently of the generator. The
 * serving rule is checked both over the real table and over a hand-made set passed through the
 * `in_table` overload. Further cases cover the policy text, the permission table, the identity,
 * the icon, content types and the semantic version parser.
 */
#include "shell_config.hpp"

#include <glib.h>
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "page_message_limit.hpp"
#include "placeholders.hpp"

namespace vantrel::shell {
namespace {

namespace fs = std::filesystem;

std::string read_text(const fs::path& file) {
  // Binary mode keeps the bytes unchanged, so they can be compared with the decompressed table
  // entries.
  std::ifstream in(file, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Recomputed here with GLib, apart from the generator's own code path.
std::string sha256_source(std::string_view text) {
  // SHA-256 gives 32 bytes, and base64 turns those into 44 characters. With "'sha256-" (8) and the
  // closing quote (1), that makes the 53 characters the digest test checks.
  GChecksum* sum = g_checksum_new(G_CHECKSUM_SHA256);
  g_checksum_update(sum, reinterpret_cast<const guchar*>(text.data()),
                    static_cast<gssize>(text.size()));
  guint8 digest[32];
  gsize length = sizeof digest;
  g_checksum_get_digest(sum, digest, &length);
  g_checksum_free(sum);
  gchar* b64 = g_base64_encode(digest, length);
  std::string out = std::string("'sha256-") + b64 + "'";
  g_free(b64);
  return out;
}

// The web build as it lies on disk: site path -> bytes.
std::map<std::string, std::string> web_build_files() {
  // Keys are "/" plus the generic relative path, so <root>/_app/version.json becomes
  // "/_app/version.json". Directories are skipped.
  std::map<std::string, std::string> files;
  fs::path root = VANTREL_WEB_BUILD_DIR;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    files["/" + entry.path().lexically_relative(root).generic_string()] =
        read_text(entry.path());
  }
  return files;
}

struct ShellScript {
  std::string name, source;
};

// shell/scripts/*.js with the bridge's shared values filled in, sorted by
// their text as the configuration keeps them.
std::vector<ShellScript> shell_scripts() {
  // The error_code overload yields an empty list instead of throwing when the directory is
  // missing. The name is the file stem, so bridge.js becomes "bridge".
  std::vector<ShellScript> scripts;
  std::error_code ec;
  for (const auto& entry :
       fs::directory_iterator(VANTREL_SHELL_SCRIPTS_DIR, ec)) {
    if (entry.path().extension() == ".js") {
      scripts.push_back({entry.path().stem().string(),
                         gen::fill_placeholders(read_text(entry.path()))});
    }
  }
  // Sorting by source matches the order kept in the configuration and in the global digests.
  std::sort(scripts.begin(), scripts.end(),
            [](const auto& a, const auto& b) { return a.source < b.source; });
  return scripts;
}

TEST(ShellConfigTable, EveryBuiltFileIsFoundWithItsBytes) {
  auto files = web_build_files();
  ASSERT_TRUE(files.count("/index.html"));
  std::set<std::string> expected;
  for (const auto& [path, bytes] : files) {
    SCOPED_TRACE(path);
    expected.insert(path);
    auto found = lookup_embedded_file(path);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(*found, bytes);
  }
  // The page's own copy of the icon, which the generator checks it drew.
  ASSERT_TRUE(files.count("/favicon.png"));
  std::vector<std::string_view> paths = embedded_paths();
  // Comparing as sets ignores order. The size check then catches a path listed twice, which the
  // set would hide.
  EXPECT_EQ(std::set<std::string>(paths.begin(), paths.end()), expected);
  EXPECT_EQ(paths.size(), expected.size());
}

// Near misses of every stored path must miss, even when they hash to a used slot; this exercises
// the path comparison after the single probe.
TEST(ShellConfigTable, OneCharacterChangeIsNotFound) {
  for (std::string_view stored : embedded_paths()) {
    std::string path(stored);
    std::vector<std::string> near = {path.substr(0, path.size() - 1),
                                     path + "x", path.substr(1), "/" + path};
    for (size_t i = 0; i < path.size(); ++i) {
      std::string changed = path;
      // Each position is changed to a different character: 'a' becomes 'b', anything else becomes
      // 'a'.
      changed[i] = changed[i] == 'a' ? 'b' : 'a';
      near.push_back(changed);
    }
    for (const std::string& other : near) {
      SCOPED_TRACE(other);
      EXPECT_FALSE(lookup_embedded_file(other).has_value());
    }
  }
  // An empty path, a bare slash, a path without its leading slash and a case change are all
  // absent.
  for (std::string_view other : {"", "/", "index.html", "/INDEX.HTML"}) {
    SCOPED_TRACE(other);
    EXPECT_FALSE(lookup_embedded_file(other).has_value());
  }
}

TEST(ShellConfigServing, RuleOverTheRealTable) {
  struct Case {
    std::string_view request, served;
  } cases[] = {
      {"/", "/index.html"},
      {"", "/index.html"},
      {"/index.html", "/index.html"},
      {"/index", "/index.html"},
      {"/favicon.png", "/favicon.png"},
      {"/_app/version.json", "/_app/version.json"},
      {"/_app/version.jso", "/index.html"},
      {"/favicon.pnh", "/index.html"},
      {"/settings/deep/route", "/index.html"},
      {"/_app", "/index.html"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    EXPECT_EQ(resolve_served_path(c.request), c.served);
  }
}

TEST(ShellConfigServing, RuleTriesExactThenHtmlThenFolderIndex) {
  // std::less<> lets `count` take the string_view candidates directly.
  std::set<std::string, std::less<>> table = {
      "/index.html",       "/a",
      "/a.html",           "/b.html",
      "/b/index.html",     "/c/index.html",
      "/d.html/index.html"};
  auto in_table = [&](std::string_view p) { return table.count(p) > 0; };
  struct Case {
    std::string_view request, served;
  } cases[] = {
      {"/a", "/a"},
      {"/b", "/b.html"},
      {"/c", "/c/index.html"},
      {"c", "/c/index.html"},
      {"/d.html", "/d.html/index.html"},
      {"/e", "/index.html"},
      {"/", "/index.html"},
      {"/c/", "/index.html"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    EXPECT_EQ(resolve_served_path(c.request, in_table), c.served);
  }
}

// The text between the page's one inline <script> and its end tag.
std::string page_start_script() {
  std::string html = *lookup_embedded_file("/index.html");
  size_t open = html.find("<script>");
  size_t close = html.find("</script>", open);
  EXPECT_NE(open, std::string::npos);
  EXPECT_NE(close, std::string::npos);
  EXPECT_EQ(html.find("<script", close), std::string::npos) << "one only";
  // The 8 is the length of "<script>", so the tag must have no attributes for this offset to hold.
  return html.substr(open + 8, close - open - 8);
}

TEST(ShellConfigDigests, GlobalOnesThenThePagesOwn) {
  std::vector<std::string> global;
  for (const ShellScript& script : shell_scripts()) {
    global.push_back(sha256_source(script.source));
  }
  std::vector<std::string> page = global;
  page.push_back(sha256_source(page_start_script()));

  auto as_strings = [](std::vector<std::string_view> v) {
    return std::vector<std::string>(v.begin(), v.end());
  };
  // For "/index.html" the page's own digest follows the globals. Every other path, including the
  // empty one, gets the globals alone.
  EXPECT_EQ(as_strings(script_digests("/index.html")), page);
  for (std::string_view other :
       {"/favicon.png", "/_app/version.json", "/other.html", ""}) {
    SCOPED_TRACE(other);
    EXPECT_EQ(as_strings(script_digests(other)), global);
  }
  for (const std::string& digest : page) {
    EXPECT_EQ(digest.size(), 53u) << digest;
  }
}

// The bridge script's source names the native side's limit and its text by
// placeholders; the injected script holds the values.
TEST(ShellConfigDigests, TheBridgeScriptHoldsTheNativeLimitAndItsText) {
  const std::string limit = "@PAGE_MESSAGE_LIMIT@";
  const std::string text = "@OVERSIZED_MESSAGE_TEXT@";
  std::string source =
      read_text(fs::path(VANTREL_SHELL_SCRIPTS_DIR) / "bridge.js");
  ASSERT_NE(source.find("const messageLimit = " + limit + ";"),
            std::string::npos);
  ASSERT_NE(source.find("const oversizedText = " + text + ";"),
            std::string::npos);
  ShellConfig config = build_shell_context();
  auto bridge = std::find_if(
      config.injected_scripts.begin(), config.injected_scripts.end(),
      [](const InjectedScript& s) { return s.name == "bridge"; });
  ASSERT_NE(bridge, config.injected_scripts.end());
  // No '@' may remain in the filled copy, so every placeholder was replaced. The limit appears as
  // its decimal byte count (2 << 20 = 2097152) and the text in double quotes.
  EXPECT_EQ(bridge->source.find('@'), std::string::npos);
  EXPECT_NE(bridge->source.find("const messageLimit = " +
                                std::to_string(kPageMessageLimit) + ";"),
            std::string::npos);
  EXPECT_NE(bridge->source.find("const oversizedText = \"" +
                                std::string(kOversizedMessageText) + "\";"),
            std::string::npos);
}

TEST(ShellConfigDigests, InjectedScriptsAreTheShellsFilesSortedByText) {
  ShellConfig config = build_shell_context();
  std::vector<ShellScript> expected = shell_scripts();
  ASSERT_EQ(config.injected_scripts.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(config.injected_scripts[i].name, expected[i].name);
    EXPECT_EQ(config.injected_scripts[i].source, expected[i].source);
  }
}

TEST(ShellConfigDigests, PolicyCarriesTheDigestsInScriptSrc) {
  ShellConfig config = build_shell_context();
  EXPECT_EQ(config.policy,
            "default-src 'self'; script-src 'self'; style-src 'self' "
            "'unsafe-inline'; img-src 'self' data:; connect-src 'none'");
  for (std::string_view path : {"/index.html", "/favicon.png"}) {
    SCOPED_TRACE(path);
    std::string sources = "'self'";
    for (std::string_view d : script_digests(path)) {
      sources += " " + std::string(d);
    }
    // Only script-src gains the digests, after 'self'. The other directives and separators come
    // through unchanged, both for a page with a digest of its own and for one without.
    EXPECT_EQ(policy_for(path),
              "default-src 'self'; script-src " + sources +
                  "; style-src 'self' 'unsafe-inline'; img-src 'self' data:; "
                  "connect-src 'none'");
  }
}

TEST(ShellConfigPermissions, GrantsThePagesOperationsAndNothingElse) {
  for (std::string_view op :
       {"window:start_dragging", "window:toggle_maximize", "dialog:open",
        "opener:reveal_item_in_dir", "app:version", "window:is_maximized"}) {
    SCOPED_TRACE(op);
    EXPECT_TRUE(permission_allowed(op, "main"));
    // The label must be exactly "main": case, a trailing space and an empty label are all refused.
    for (std::string_view label : {"other", "", "Main", "main "}) {
      SCOPED_TRACE(label);
      EXPECT_FALSE(permission_allowed(op, label));
    }
  }
  for (std::string_view op :
       {"opener:open_url", "opener:open_path", "fs:write_file", "fs:read_file",
        "window:close", "window:set_size", "window:hide", "dialog:save",
        "window:start_draggin", "window|start_dragging", "", "get_state"}) {
    SCOPED_TRACE(op);
    EXPECT_FALSE(permission_allowed(op, "main"));
  }
}

TEST(ShellConfigContext, IdentityAndWindow) {
  ShellConfig c = build_shell_context();
  EXPECT_EQ(c.identity.product_name, "Vantrel");
  EXPECT_EQ(c.identity.version, (SemanticVersion{0, 1, 0, "", ""}));
  EXPECT_EQ(c.identity.version_text, "0.1.0");
  EXPECT_EQ(c.identity.description, "Vantrel desktop app");
  EXPECT_EQ(c.identity.package_name, "vantrel-app");
  EXPECT_EQ(c.identity.authors, "");
  EXPECT_EQ(c.identity.identifier, "dev.vantrel.app");
  EXPECT_EQ(compiled_product_name(), c.identity.product_name);
  EXPECT_EQ(compiled_identifier(), c.identity.identifier);
  EXPECT_EQ(c.window.label, "main");
  EXPECT_EQ(c.window.page, "index.html");
  EXPECT_EQ(c.window.title, "Vantrel");
  EXPECT_EQ(c.window.width, 1040);
  EXPECT_EQ(c.window.height, 720);
  EXPECT_EQ(c.window.min_width, 720);
  EXPECT_EQ(c.window.min_height, 480);
}

TEST(ShellConfigContext, WindowIconIsTheFaviconsPicture) {
  ShellConfig c = build_shell_context();
  ASSERT_EQ(c.icon.width, 32u);
  ASSERT_EQ(c.icon.height, 32u);
  // 32 × 32 pixels × 4 bytes of RGBA = 4096 bytes.
  ASSERT_EQ(c.icon.rgba.size(), 4096u);

  std::string png = *lookup_embedded_file("/favicon.png");
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_memory(&image, png.data(), png.size()));
  image.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(
      png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr));
  EXPECT_EQ(image.width, 32u);
  EXPECT_EQ(image.height, 32u);
  EXPECT_EQ(pixels, c.icon.rgba);

  // Row-major with 4 bytes per pixel: (2, 16) starts at (16 × 32 + 2) × 4 = 2056.
  auto pixel = [&](int x, int y) { return &c.icon.rgba[(y * 32 + x) * 4]; };
  EXPECT_EQ(pixel(0, 0)[3], 0) << "transparent outside the rounded square";
  EXPECT_EQ(pixel(2, 16)[3], 255);  // teal edge of the square
  EXPECT_EQ(pixel(2, 16)[0], 0x0f);
  EXPECT_EQ(pixel(2, 16)[1], 0x6f);
  EXPECT_EQ(pixel(2, 16)[2], 0x5c);
  EXPECT_EQ(pixel(16, 10)[0], 0xff);  // on the glyph's mast
}

TEST(ShellConfigContentType, ByExtension) {
  struct Case {
    std::string_view path, type;
  } cases[] = {
      {"/index.html", "text/html"},
      {"/_app/immutable/entry/start.BRm0N7Du.js", "text/javascript"},
      {"/_app/immutable/assets/2.C64OyC80.css", "text/css"},
      {"/_app/version.json", "application/json"},
      {"/favicon.png", "image/png"},
      {"/README", "application/octet-stream"},
      {"/dir.js/file", "application/octet-stream"},
      {"/.js", "application/octet-stream"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(content_type_for(c.path), c.type);
  }
}

TEST(SemanticVersion, ParsesValidAndRefusesMalformed) {
  struct Valid {
    std::string_view text;
    SemanticVersion version;
  } valid[] = {
      {"0.1.0", {0, 1, 0, "", ""}},
      {"1.2.3", {1, 2, 3, "", ""}},
      {"10.20.30-alpha.1", {10, 20, 30, "alpha.1", ""}},
      {"1.0.0-0.3.7", {1, 0, 0, "0.3.7", ""}},
      {"1.0.0-x-y-z.--", {1, 0, 0, "x-y-z.--", ""}},
      {"1.0.0+001", {1, 0, 0, "", "001"}},
      {"1.0.0-rc.1+build.5-a", {1, 0, 0, "rc.1", "build.5-a"}},
      {"18446744073709551615.0.0", {18446744073709551615ULL, 0, 0, "", ""}},
  };
  for (const Valid& v : valid) {
    SCOPED_TRACE(v.text);
    auto parsed = parse_semantic_version(v.text);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(*parsed, v.version);
  }
  // "1.2.-3" splits at the dash into a valid pre-release "3" and the core "1.2.", whose last
  // number is empty. "1.2.3-+b" leaves an empty pre-release once the build part is removed. One
  // more than 2^64 − 1 overflows from_chars.
  for (std::string_view bad : {"",           "1",
                               "1.2",        "1.2.3.4",
                               "01.2.3",     "1.02.3",
                               "1.2.03",     "1.2.3-",
                               "1.2.3+",     "1.2.3-01",
                               "1.2.3-a..b", "1.2.3-a_b",
                               "1.2.3+a+b",  "18446744073709551616.0.0",
                               " 1.2.3",     "1.2.3 ",
                               "v1.2.3",     "1..3",
                               "1.2.-3",     "-1.2.3",
                               "+1.2.3",     "1.2.3-+b"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(parse_semantic_version(bad).has_value());
  }
}

}  // namespace
}  // namespace vantrel::shell
