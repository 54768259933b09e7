#include "lib/config.hpp"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>

#include "lib/file_read.hpp"
#include "lib/paths.hpp"
#include "lib/platform_dirs.hpp"
#include "lib/records_json.hpp"

namespace vantrel {

namespace {

constexpr std::string_view kSettingsFile = "settings.json";
constexpr std::string_view kLastScanFile = "last_scan.json";
constexpr std::string_view kResetSentence =
    " Your settings were reset; the old file was kept as "
    "settings.damaged.json.";

// An empty folder leaves the bare name, relative to the working folder.
Path in_config_dir(std::string_view name) {
  return path_join(config_dir(), name);
}

// The path with the extension of its last component replaced (or added):
// settings.json with "tmp" gives settings.tmp.
Path with_extension(const Path& path, std::string_view extension) {
  const size_t name_start = path.find_last_of('/') + 1;  // npos + 1 == 0
  const size_t dot = path.find_last_of('.');
  Path stem = path;
  if (dot != Path::npos && dot > name_start) stem.resize(dot);
  return stem + "." + std::string(extension);
}

// mkdir -p: 0 or the errno of the step that failed.
int make_folders(const Path& dir) {
  if (dir.empty()) return 0;
  if (mkdir(dir.c_str(), 0777) == 0) return 0;
  int err = errno;
  if (err == ENOENT) {
    const Path parent = path_parent(dir);
    if (parent.empty() || same_path(parent, dir)) return err;
    if (int parent_err = make_folders(parent)) return parent_err;
    if (mkdir(dir.c_str(), 0777) == 0) return 0;
    err = errno;
  }
  // A folder (or a link to one) that is there already is fine.
  if (err == EEXIST && is_folder_following_links(dir)) return 0;
  return err;
}

Status write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return Error{os_error_text(errno)};
    }
    if (n == 0) return Error{os_error_text(EIO)};
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return Status::Ok();
}

// Creates a new file of its own next to `target` ("settings.json" gives
// "settings.<random>.tmp") and writes `bytes` into it. Its own name, made
// with O_EXCL, keeps two running copies from writing into one file, and a
// leftover link there is never followed.
Result<Path> write_temp_file(const Path& target, std::string_view bytes) {
  const Path stem = with_extension(target, "");
  for (int attempt = 0;; ++attempt) {
    uint32_t token = 0;
    if (getrandom(&token, sizeof token, 0) != sizeof token) {
      token = static_cast<uint32_t>(getpid()) * 2654435761u + attempt;
    }
    char hex[9];
    snprintf(hex, sizeof hex, "%08x", token);
    const Path temp = stem + hex + ".tmp";
    const int fd =
        open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
             0666);
    if (fd < 0) {
      if (errno == EEXIST && attempt < 100) continue;
      return Error{os_error_text(errno)};
    }
    Status written = write_all(fd, bytes);
    if (close(fd) != 0 && written.ok()) written = Error{os_error_text(errno)};
    if (!written) {
      (void)unlink(temp.c_str());
      return written.error();
    }
    return temp;
  }
}

// Moves a damaged settings.json aside and starts over with the defaults.
LoadedSettings reset_settings(std::string text) {
  const Path path = in_config_dir(kSettingsFile);
  // Failing to move it only means it is reported again at the next start.
  (void)rename(path.c_str(), with_extension(path, "damaged.json").c_str());
  LoadedSettings loaded{default_settings(), std::move(text)};
  loaded.settings.onboarded = true;
  *loaded.warning += kResetSentence;
  return loaded;
}

}  // namespace

Path config_dir() { return config_dir_from(read_dir_env()); }

Status write_json_atomic(std::string_view name,
                         const Result<std::string>& json) {
  const Path dir = config_dir();
  const Path target = path_join(dir, name);
  if (int err = make_folders(dir)) return Error{os_error_text(err)};
  if (!json.ok()) return json.error();
  Result<Path> temp = write_temp_file(target, *json);
  if (!temp) return temp.error();
  if (rename(temp->c_str(), target.c_str()) != 0) {
    const int err = errno;
    (void)unlink(temp->c_str());
    return Error{os_error_text(err)};
  }
  return Status::Ok();
}

Status write_settings(const Settings& settings) {
  Result<std::string> json = write_settings_json(settings);
  if (json.ok() && json->size() > kSettingsFileLimit) {
    return Error{std::string(kSettingsTooLargeText)};
  }
  return write_json_atomic(kSettingsFile, json);
}

Status write_last_scan(const Scan& scan) {
  return write_json_atomic(kLastScanFile, write_scan_json(scan));
}

LoadedSettings load_settings() {
  const Path path = in_config_dir(kSettingsFile);
  const FileRead file = read_regular_file(path, kSettingsFileLimit);
  if (file.err == ENOENT) return {default_settings(), std::nullopt};
  if (!file.ok()) {
    return reset_settings("Couldn't read " + lossy_text(path) + ": " +
                          file.error_text());
  }
  Result<Settings> settings = read_settings(std::string_view(file.bytes));
  if (!settings.ok()) {
    return reset_settings(lossy_text(path) + " is damaged (" +
                          settings.message() + ").");
  }
  return {std::move(settings).value(), std::nullopt};
}

std::optional<Scan> load_last_scan() {
  const FileRead file =
      read_regular_file(in_config_dir(kLastScanFile), kLastScanFileLimit);
  if (!file.ok()) return std::nullopt;
  Result<Scan> scan = read_scan(file.bytes);
  if (!scan.ok()) return std::nullopt;
  return std::move(scan).value();
}

}  // namespace vantrel
