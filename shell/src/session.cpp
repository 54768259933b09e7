#include "session.hpp"

#include <pthread.h>
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>

namespace vantrel::shell {
namespace {

constexpr size_t kConfigStackBytes = 8 * 1024 * 1024;

bool set_and_not_empty(const char* name) {
  const char* value = getenv(name);
  return value && *value;
}

struct BuildJob {
  ShellConfig (*build)();
  std::optional<ShellConfig> result;
};

void* run_build(void* data) {
  auto* job = static_cast<BuildJob*>(data);
  job->result.emplace(job->build());
  return nullptr;
}

[[noreturn]] void no_thread() {
  std::fputs("unable to create thread with 8MiB stack\n", stderr);
  std::abort();
}

}  // namespace

std::optional<std::string> missing_session_text() {
  if (set_and_not_empty("DISPLAY") || set_and_not_empty("WAYLAND_DISPLAY")) {
    return std::nullopt;
  }
  return "Vantrel needs a graphical session, but neither DISPLAY nor "
         "WAYLAND_DISPLAY is set; without one, run it under Xvfb: "
         "xvfb-run -a make run";
}

void remove_inspector_variables() {
  unsetenv("WEBKIT_INSPECTOR_SERVER");
  unsetenv("WEBKIT_INSPECTOR_HTTP_SERVER");
}

ShellConfig build_on_large_stack(ShellConfig (*build)()) {
  BuildJob job{build, std::nullopt};
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) no_thread();
  if (pthread_attr_setstacksize(&attr, kConfigStackBytes) != 0) no_thread();
  pthread_t thread;
  int err = pthread_create(&thread, &attr, run_build, &job);
  pthread_attr_destroy(&attr);
  if (err != 0) no_thread();
  if (pthread_join(thread, nullptr) != 0) std::abort();
  return std::move(*job.result);
}

}  // namespace vantrel::shell
