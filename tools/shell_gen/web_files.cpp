/*
 * Gathers the web build's files and pulls inline script bodies out of HTML pages. read_web_files
 * walks the tree without following links, reads each plain file and sorts the results by site
 * path. inline_scripts scans for script start tags ignoring case, uses tag_end to find the closing
 * ">" outside quotes, then finds the end tag. It keeps a tag's body only when has_src finds no
 * "src" attribute. Every problem stops the build through fail.
 */
#include "web_files.hpp"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "gen_error.hpp"

namespace vantrel::gen {
namespace fs = std::filesystem;
namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// Only the text side is lowered, so the needle must already be lowercase. The result is npos when
// the needle no longer fits.
size_t find_no_case(std::string_view text, std::string_view needle,
                    size_t from) {
  for (size_t i = from; i + needle.size() <= text.size(); ++i) {
    bool same = true;
    for (size_t j = 0; j < needle.size() && same; ++j) {
      same = lower(text[i + j]) == needle[j];
    }
    if (same) return i;
  }
  return std::string_view::npos;
}

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// Whether the attributes of a start tag (the text after "<script") name a
// "src" attribute. Values in quotes are skipped whole.
bool has_src(std::string_view attrs) {
  size_t i = 0;
  while (i < attrs.size()) {
    while (i < attrs.size() && (is_space(attrs[i]) || attrs[i] == '/')) ++i;
    size_t name_start = i;
    while (i < attrs.size() && !is_space(attrs[i]) && attrs[i] != '=' &&
           attrs[i] != '/') {
      ++i;
    }
    std::string name;
    for (char c : attrs.substr(name_start, i - name_start)) name += lower(c);
    if (name == "src") return true;
    while (i < attrs.size() && is_space(attrs[i])) ++i;
    if (i < attrs.size() && attrs[i] == '=') {
      ++i;
      while (i < attrs.size() && is_space(attrs[i])) ++i;
      if (i < attrs.size() && (attrs[i] == '"' || attrs[i] == '\'')) {
        // A quote with no closing match swallows the rest of the attributes.
        size_t close = attrs.find(attrs[i], i + 1);
        i = close == std::string_view::npos ? attrs.size() : close + 1;
      } else {
        while (i < attrs.size() && !is_space(attrs[i])) ++i;
      }
    }
    // Forces progress when a pass consumed nothing, so the loop always ends.
    if (i == name_start) ++i;
  }
  return false;
}

// The end of a start tag: the first ">" outside a quoted value.
size_t tag_end(std::string_view html, size_t from) {
  char quote = 0;
  // For example, in `<script data-x="a>b">` the ">" inside quotes is skipped and the final one is
  // returned.
  for (size_t i = from; i < html.size(); ++i) {
    if (quote) {
      if (html[i] == quote) quote = 0;
    } else if (html[i] == '"' || html[i] == '\'') {
      quote = html[i];
    } else if (html[i] == '>') {
      return i;
    }
  }
  return std::string_view::npos;
}

}  // namespace

std::string read_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) fail("cannot read " + file.string());
  std::ostringstream out;
  out << in.rdbuf();
  // bad() reports a real read error, while reaching end of file is expected.
  if (in.bad()) fail("cannot read " + file.string());
  return out.str();
}

std::vector<WebFile> read_web_files(const fs::path& root) {
  std::error_code ec;
  // symlink_status does not follow links, so a root that is a link counts as missing.
  if (!fs::is_directory(fs::symlink_status(root, ec))) {
    fail("the web build folder " + root.string() + " does not exist");
  }
  std::vector<WebFile> files;
  for (auto it = fs::recursive_directory_iterator(root, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    // Links are not followed here, so they fail below as non-regular files.
    fs::file_status status = it->symlink_status(ec);
    if (ec) break;
    if (fs::is_directory(status)) continue;
    if (!fs::is_regular_file(status)) {
      fail(it->path().string() + " is not a regular file");
    }
    // For example, root/js/app.js becomes "/js/app.js", with "/" separators on every platform.
    std::string rel = it->path().lexically_relative(root).generic_string();
    files.push_back(WebFile{"/" + rel, read_file(it->path())});
  }
  // Listing errors break out of the loop and are reported once here.
  if (ec) fail("cannot list " + root.string() + ": " + ec.message());
  // The sort gives a fixed order that does not depend on the order the directory lists its
  // entries.
  std::sort(files.begin(), files.end(),
            [](const WebFile& a, const WebFile& b) { return a.path < b.path; });
  return files;
}

std::vector<std::string> inline_scripts(std::string_view html) {
  std::vector<std::string> scripts;
  size_t pos = 0;
  while ((pos = find_no_case(html, "<script", pos)) != std::string_view::npos) {
    // 7 is the length of "<script".
    size_t after = pos + 7;
    // "<scripts" or "<script-x" is another tag.
    if (after < html.size() && !is_space(html[after]) && html[after] != '>' &&
        html[after] != '/') {
      pos = after;
      continue;
    }
    size_t end = tag_end(html, after);
    if (end == std::string_view::npos) fail("an unterminated <script> tag");
    size_t close = find_no_case(html, "</script", end + 1);
    if (close == std::string_view::npos) fail("a <script> without its end tag");
    if (!has_src(html.substr(after, end - after))) {
      scripts.emplace_back(html.substr(end + 1, close - end - 1));
    }
    // 8 is the length of "</script". The next search starts after it.
    pos = close + 8;
  }
  return scripts;
}

}  // namespace vantrel::gen
