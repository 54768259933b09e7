#include "startup.hpp"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <utility>

#include "lib/config.hpp"
#include "lib/env_paths.hpp"
#include "lib/error.hpp"
#include "lib/start_failure.hpp"

namespace vantrel {
namespace {

std::string null_failure(int err) {
  return "Couldn't open /dev/null for a closed standard descriptor: " +
         os_error_text(err);
}

}  // namespace

void prepare_process() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // Not close-on-exec: these are the standard descriptors children get.
    int null_fd = open("/dev/null", O_RDWR);
    if (null_fd < 0) end_start(null_failure(errno));
    if (null_fd != fd) {
      if (dup2(null_fd, fd) < 0) end_start(null_failure(errno));
      close(null_fd);
    }
  }
  signal(SIGPIPE, SIG_IGN);
}

std::unique_ptr<AppState> load_app_state() {
  // First, since it can end the start: a start that ends touches no file.
  EnvPaths env = detect_env_paths();
  LoadedSettings loaded = load_settings();
  std::optional<Scan> scan = load_last_scan();
  return std::make_unique<AppState>(std::move(env), std::move(loaded.warning),
                                    std::move(loaded.settings),
                                    std::move(scan));
}

}  // namespace vantrel
