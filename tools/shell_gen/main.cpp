// Build-time generator of the shell's compiled-in configuration:
//   shell_gen --config shell.json --web WEB_BUILD [--scripts SHELL_SCRIPTS]
//             --out generated.cpp
//   shell_gen --icon SIZE --out icon.png
// The first form reads the configuration source, the web build output and the
// scripts the shell injects (writing the page-message limit and its text over
// their placeholders); draws the icon and checks that the web build's
// favicon.png is that picture; compresses every file with Brotli;
// computes the policy digests; writes the C++ data of embedded_table.hpp. The
// second writes the same icon as a PNG of SIZE x SIZE pixels for the desktop
// theme.
#include <brotli/encode.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "digest.hpp"
#include "emit.hpp"
#include "gen_error.hpp"
#include "placeholders.hpp"
#include "shell_config.hpp"
#include "web_files.hpp"

namespace vantrel::gen {
namespace fs = std::filesystem;

void fail(std::string_view message) {
  std::fprintf(stderr, "shell_gen: %.*s\n", int(message.size()),
               message.data());
  std::exit(1);
}

namespace {

constexpr uint32_t kIconSize = 32;
constexpr std::string_view kFaviconPath = "/favicon.png";

ShellSource read_shell_source(const fs::path& file) {
  ShellSource s;
  try {
    nlohmann::json j = nlohmann::json::parse(read_file(file));
    const auto& id = j.at("identity");
    s.product_name = id.at("productName").get<std::string>();
    s.version = id.at("version").get<std::string>();
    s.description = id.at("description").get<std::string>();
    s.package_name = id.at("packageName").get<std::string>();
    s.authors = id.at("authors").get<std::string>();
    s.identifier = id.at("identifier").get<std::string>();
    const auto& w = j.at("window");
    s.label = w.at("label").get<std::string>();
    s.page = w.at("page").get<std::string>();
    s.title = w.at("title").get<std::string>();
    s.width = w.at("width").get<double>();
    s.height = w.at("height").get<double>();
    s.min_width = w.at("minWidth").get<double>();
    s.min_height = w.at("minHeight").get<double>();
    s.policy = j.at("policy").get<std::string>();
    // Each entry is resolved into one row per window here, so nothing is
    // parsed at run time.
    for (const auto& p : j.at("permissions")) {
      for (const auto& window : p.at("windows")) {
        s.permissions.push_back(
            {p.at("operation").get<std::string>(), window.get<std::string>()});
      }
    }
  } catch (const nlohmann::json::exception& e) {
    fail(file.string() + ": " + e.what());
  }
  if (!shell::parse_semantic_version(s.version)) {
    fail("the version \"" + s.version + "\" is not a semantic version");
  }
  if (s.label.empty() || s.page.empty())
    fail("the window needs a label and a page");
  if (!(s.min_width > 0 && s.min_height > 0 && s.width >= s.min_width &&
        s.height >= s.min_height)) {
    fail("the window's size must be at least its positive minimum size");
  }
  if (s.policy.find("script-src") == std::string::npos) {
    fail("the policy needs a script-src directive for the digests");
  }
  return s;
}

std::string compress(const std::string& bytes) {
  std::string out(BrotliEncoderMaxCompressedSize(bytes.size()) + 16, '\0');
  size_t size = out.size();
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW,
                             BROTLI_DEFAULT_MODE, bytes.size(),
                             reinterpret_cast<const uint8_t*>(bytes.data()),
                             &size, reinterpret_cast<uint8_t*>(out.data()))) {
    fail("Brotli compression failed");
  }
  out.resize(size);
  return out;
}

std::vector<Script> read_scripts(const fs::path& dir) {
  std::vector<Script> scripts;
  std::error_code ec;
  for (auto it = fs::directory_iterator(dir, ec);
       !ec && it != fs::directory_iterator(); it.increment(ec)) {
    if (it->path().extension() != ".js") continue;
    std::string source = fill_placeholders(read_file(it->path()));
    scripts.push_back(
        {it->path().stem().string(), source, policy_digest(source)});
  }
  if (ec) fail("cannot list " + dir.string() + ": " + ec.message());
  std::sort(
      scripts.begin(), scripts.end(),
      [](const Script& a, const Script& b) { return a.source < b.source; });
  return scripts;
}

// Written in full every time, so the build sees the output as new.
void write_output(const fs::path& file, const std::string& text) {
  std::error_code ec;
  fs::path tmp = file;
  tmp += ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush()) fail("cannot write " + tmp.string());
  }
  fs::rename(tmp, file, ec);
  if (ec) fail("cannot write " + file.string() + ": " + ec.message());
}

int write_icon(const std::string& size_text, const fs::path& out) {
  uint32_t size = 0;
  const char* end = size_text.data() + size_text.size();
  auto [ptr, ec] = std::from_chars(size_text.data(), end, size);
  if (ec != std::errc() || ptr != end || size < 16 || size > 1024) {
    fail("the icon size \"" + size_text + "\" is not a number from 16 to 1024");
  }
  write_output(out, encode_png(draw_icon(size)));
  return 0;
}

int run(int argc, char** argv) {
  std::map<std::string, std::string> args;
  for (int i = 1; i + 1 < argc; i += 2) args[argv[i]] = argv[i + 1];
  if (argc == 5 && args.count("--icon") && args.count("--out")) {
    return write_icon(args["--icon"], args["--out"]);
  }
  if (argc % 2 == 0 || !args.count("--config") || !args.count("--web") ||
      !args.count("--out")) {
    fail(
        "usage: shell_gen --config FILE --web DIR [--scripts DIR] --out FILE\n"
        "       shell_gen --icon SIZE --out FILE");
  }
  Model model;
  model.shell = read_shell_source(args["--config"]);
  if (args.count("--scripts")) model.scripts = read_scripts(args["--scripts"]);
  model.icon = draw_icon(kIconSize);

  // The page's build serves its own copy of the icon (app/ui/static), so
  // that a plain browser finds it too; it must be the picture drawn here.
  std::vector<WebFile> web = read_web_files(args["--web"]);
  const std::string redraw = "; write it with: shell_gen --icon " +
                             std::to_string(kIconSize) +
                             " --out app/ui/static/favicon.png";
  auto favicon = std::find_if(web.begin(), web.end(), [](const WebFile& f) {
    return f.path == kFaviconPath;
  });
  if (favicon == web.end()) fail("the web build has no favicon.png" + redraw);
  std::optional<Picture> served = decode_png(favicon->bytes);
  if (!served || served->width != model.icon.width ||
      served->height != model.icon.height || served->rgba != model.icon.rgba) {
    fail("the web build's favicon.png is not the drawn icon" + redraw);
  }

  std::string page_path = "/" + model.shell.page;
  bool page_found = false;
  for (const WebFile& f : web) {
    if (f.path.ends_with(".html")) {
      for (const std::string& script : inline_scripts(f.bytes)) {
        model.page_digests.push_back({f.path, policy_digest(script)});
        page_found = page_found || f.path == page_path;
      }
    }
    model.files.push_back({f.path, compress(f.bytes), f.bytes.size()});
  }
  if (!page_found) {
    fail("the window's page " + page_path +
         " is missing or has no inline start-up script");
  }
  write_output(args["--out"], emit_source(model));
  return 0;
}

}  // namespace
}  // namespace vantrel::gen

int main(int argc, char** argv) { return vantrel::gen::run(argc, argv); }
