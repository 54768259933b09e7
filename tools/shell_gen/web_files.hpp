// The files of the web build and the inline scripts of its HTML pages.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace vantrel::gen {

struct WebFile {
  std::string path;  // absolute within the site: "/" and the relative path
  std::string bytes;
};

// Every regular file under `root`, sorted by path. Symbolic links and other
// special files stop the build: the table holds plain files only.
std::vector<WebFile> read_web_files(const std::filesystem::path& root);

// The text between the tags of each inline <script> (one without a "src"
// attribute), in document order.
std::vector<std::string> inline_scripts(std::string_view html);

// The file's bytes, or a failure naming it.
std::string read_file(const std::filesystem::path& file);

}  // namespace vantrel::gen
