#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>

#include "lib/paths.hpp"
#include "start_command.hpp"

namespace vantrel::shell {
namespace {

// The first executable file called `name` in PATH's absolute folders, as a
// shell finds it; links are followed, as the shell follows them. A relative
// folder is passed over: a hint that held only in one folder would mislead.
std::optional<struct stat> found_on_path(const std::string& name) {
  const char* path = getenv("PATH");
  if (!path) return std::nullopt;
  std::string_view rest(path);
  for (;;) {
    const size_t colon = rest.find(':');
    const std::string_view folder = rest.substr(0, colon);
    if (!folder.empty() && folder.front() == '/') {
      const std::string candidate = std::string(folder) + "/" + name;
      struct stat info {};
      if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
          access(candidate.c_str(), X_OK) == 0) {
        return info;
      }
    }
    if (colon == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(colon + 1);
  }
}

}  // namespace

std::string start_command() {
  if (const char* command = getenv("VANTREL_START_COMMAND");
      command && *command) {
    return command;
  }
  char buffer[PATH_MAX];
  const ssize_t size = readlink("/proc/self/exe", buffer, sizeof buffer);
  struct stat self {};
  if (size <= 0 || size == sizeof buffer ||
      stat("/proc/self/exe", &self) != 0) {
    return "vantrel";
  }
  const std::string exe(buffer, static_cast<size_t>(size));
  const std::string name = exe.substr(exe.rfind('/') + 1);
  std::optional<struct stat> found = found_on_path(name);
  if (found && found->st_dev == self.st_dev && found->st_ino == self.st_ino) {
    return name;
  }
  return shell_word(lossy_text(exe));
}

}  // namespace vantrel::shell
