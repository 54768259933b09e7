/*
 * Runs the shell's start-up checks and helpers. missing_session_text and display_failure_text each
 * build a one-line message that ends with an xvfb-run hint taken from start_command. open_display
 * returns the first message before touching GTK, and the second when gtk_init_check fails. The
 * environment helpers strip the inspector variables, and turn on CPU painting when /dev/dri has no
 * renderD entry. build_on_large_stack runs the builder on a joined pthread, handing it in and its
 * result back through a BuildJob on the caller's stack.
 */
#include "session.hpp"

#include <dirent.h>
#include <gtk/gtk.h>
#include <pthread.h>
#include <stdlib.h>

#include <cstdlib>
#include <cstring>
#include <utility>

#include "lib/start_failure.hpp"
#include "start_command.hpp"

namespace vantrel::shell {
namespace {

// 8 MiB, the stack size requested for the builder thread; the message in no_thread names the same
// size, so the two change together.
constexpr size_t kConfigStackBytes = 8 * 1024 * 1024;

bool set_and_not_empty(const char* name) {
  const char* value = getenv(name);
  // An empty value counts as unset, so DISPLAY="" on its own still yields the missing-session
  // text.
  return value && *value;
}

struct BuildJob {
  ShellConfig (*build)();
  std::optional<ShellConfig> result;
};

void* run_build(void* data) {
  auto* job = static_cast<BuildJob*>(data);
  // The result lands in the caller's BuildJob; pthread_join orders this write before the caller
  // moves it out.
  job->result.emplace(job->build());
  return nullptr;
}

// The way to open the window in a virtual display, for the command that
// fits how this program was started.
std::string xvfb_hint() { return "xvfb-run -a " + start_command(); }

[[noreturn]] void no_thread() {
  end_start("unable to create thread with 8MiB stack");
}

}  // namespace

std::optional<std::string> missing_session_text() {
  if (set_and_not_empty("DISPLAY") || set_and_not_empty("WAYLAND_DISPLAY")) {
    return std::nullopt;
  }
  return "Vantrel needs a graphical session, but neither DISPLAY nor "
         "WAYLAND_DISPLAY is set; without one, run it under Xvfb: " +
         xvfb_hint();
}

std::string display_failure_text(const char* wayland, const char* x11) {
  std::string named;
  for (auto [value, variable] :
       {std::pair{wayland, "WAYLAND_DISPLAY"}, std::pair{x11, "DISPLAY"}}) {
    // Null and empty values are both skipped; when both variables are skipped, the message names
    // the display as "".
    if (!value || !*value) continue;
    if (!named.empty()) named += " or ";
    named += "\"" + std::string(value) + "\" (" + variable + ")";
  }
  if (named.empty()) named = "\"\"";
  return "Vantrel could not open the display " + named +
         "; check that the graphical session is running, or run it under "
         "Xvfb: " +
         xvfb_hint();
}

std::optional<std::string> open_display(const std::string& program_name,
                                        const std::string& application_name) {
  if (std::optional<std::string> missing = missing_session_text()) {
    return missing;
  }
  // The program name becomes the window's WM class and Wayland app id; the
  // desktop entry is named after the same id, so launchers match the window.
  g_set_prgname(program_name.c_str());
  g_set_application_name(application_name.c_str());
  if (gtk_init_check(nullptr, nullptr)) return std::nullopt;
  return display_failure_text(getenv("WAYLAND_DISPLAY"), getenv("DISPLAY"));
}

void remove_inspector_variables() {
  unsetenv("WEBKIT_INSPECTOR_SERVER");
  unsetenv("WEBKIT_INSPECTOR_HTTP_SERVER");
}

bool has_render_node(const char* dri) {
  DIR* dir = opendir(dri);
  if (!dir) return false;
  bool found = false;
  while (const dirent* entry = readdir(dir)) {
    if (std::strncmp(entry->d_name, "renderD", 7) == 0) {
      found = true;
      break;
    }
  }
  closedir(dir);
  return found;
}

void paint_on_cpu_without_gpu() {
  constexpr const char* kCpuPainting = "WEBKIT_SKIA_ENABLE_CPU_RENDERING";
  // A value the user already set, even "0", is kept; only an unset variable is turned on, and only
  // without a render node.
  if (!getenv(kCpuPainting) && !has_render_node("/dev/dri")) {
    setenv(kCpuPainting, "1", 1);
  }
}

ShellConfig build_on_large_stack(ShellConfig (*build)()) {
  BuildJob job{build, std::nullopt};
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) no_thread();
  if (pthread_attr_setstacksize(&attr, kConfigStackBytes) != 0) no_thread();
  pthread_t thread;
  int err = pthread_create(&thread, &attr, run_build, &job);
  // Only pthread_create reads the attributes, so they are destroyed before its result is checked
  // and on both paths.
  pthread_attr_destroy(&attr);
  if (err != 0) no_thread();
  if (pthread_join(thread, nullptr) != 0) std::abort();
  return std::move(*job.result);
}

}  // namespace vantrel::shell
