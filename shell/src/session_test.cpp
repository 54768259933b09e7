/*
 * Tests the start-up checks by changing this process's environment case by case, so each case sets
 * every variable it depends on. Two death tests run open_display and build_on_large_stack in child
 * processes and check the exit status and the exact stderr line. probe_build records the builder's
 * thread and stack size in globals, which the large-stack test then compares with the calling
 * thread.
 */
#include "session.hpp"

#include <grp.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace vantrel::shell {
namespace {

TEST(ShellSession, GraphicalSessionNeedsDisplayOrWayland) {
  struct Case {
    const char* display;
    const char* wayland;
    bool missing;
  };
  // The last case shows that an empty DISPLAY is passed over when WAYLAND_DISPLAY has a value.
  const Case cases[] = {
      {nullptr, nullptr, true}, {"", "", true},
      {":0", nullptr, false},   {nullptr, "wayland-0", false},
      {"", "wayland-0", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.display ? c.display : "(unset)") + " / " +
                 (c.wayland ? c.wayland : "(unset)"));
    // Both variables are set or unset in every case, so no value leaks over from the case before.
    c.display ? setenv("DISPLAY", c.display, 1) : unsetenv("DISPLAY");
    c.wayland ? setenv("WAYLAND_DISPLAY", c.wayland, 1)
              : unsetenv("WAYLAND_DISPLAY");
    std::optional<std::string> text = missing_session_text();
    EXPECT_EQ(text.has_value(), c.missing);
    if (text) {
      EXPECT_EQ(text->find('\n'), std::string::npos);
      EXPECT_NE(text->find("xvfb-run"), std::string::npos);
    }
  }
}

TEST(ShellSession, DisplayThatFailsIsNamedInOneLine) {
  struct Case {
    const char* wayland;
    const char* x11;
    const char* named;
  };
  // An empty WAYLAND_DISPLAY is left out of the name; with both set, Wayland comes first, joined
  // by " or ".
  const Case cases[] = {
      {nullptr, ":987", "display \":987\" (DISPLAY);"},
      {"wayland-9", nullptr, "display \"wayland-9\" (WAYLAND_DISPLAY);"},
      {"", ":1", "display \":1\" (DISPLAY);"},
      {"wayland-9", ":987",
       "display \"wayland-9\" (WAYLAND_DISPLAY) or \":987\" (DISPLAY);"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.named);
    const std::string text = display_failure_text(c.wayland, c.x11);
    EXPECT_NE(text.find(c.named), std::string::npos) << text;
    EXPECT_EQ(text.find('\n'), std::string::npos) << text;
    EXPECT_NE(text.find("xvfb-run"), std::string::npos) << text;
  }
}

// In a child: opening a display that is not there answers with the line and
// leaves the process running.
void open_missing_display() {
  unsetenv("WAYLAND_DISPLAY");
  setenv("DISPLAY", ":987", 1);
  std::optional<std::string> text = open_display("dev.vantrel.test", "Test");
  std::fprintf(stderr, "%s\n", text ? text->c_str() : "opened");
  // The exit status is 1 exactly when open_display answered with a message, which is what the
  // death test expects.
  std::_Exit(text ? 1 : 0);
}

TEST(ShellSessionDeathTest, DisplayThatDoesNotOpenIsAnAnswerNotAnAbort) {
  // The threadsafe style re-runs the test binary for the child instead of forking this process as
  // it stands.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // stderr must hold only the message, starting with the named display ":987" and ending in a
  // single newline.
  EXPECT_EXIT(open_missing_display(), testing::ExitedWithCode(1),
              "^Vantrel could not open the display \":987\" \\(DISPLAY\\);"
              "[^\n]*\n$");
}

TEST(ShellSession, InspectorVariablesAreRemoved) {
  setenv("WEBKIT_INSPECTOR_SERVER", "127.0.0.1:9222", 1);
  setenv("WEBKIT_INSPECTOR_HTTP_SERVER", "127.0.0.1:9223", 1);
  setenv("WEBKIT_OTHER", "kept", 1);
  remove_inspector_variables();
  EXPECT_EQ(getenv("WEBKIT_INSPECTOR_SERVER"), nullptr);
  EXPECT_EQ(getenv("WEBKIT_INSPECTOR_HTTP_SERVER"), nullptr);
  EXPECT_STREQ(getenv("WEBKIT_OTHER"), "kept");
}

TEST(ShellSession, RenderNodeIsARenderDEntry) {
  std::string dri = "/tmp/vantrel-dri-XXXXXX";
  ASSERT_NE(mkdtemp(dri.data()), nullptr);
  struct Case {
    const char* entry;  // made in the folder before the look; none: nothing
    bool found;
  };
  const Case cases[] = {
      {nullptr, false},
      {"card0", false},
      {"by-path", false},
      {"renderD128", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry ? c.entry : "(empty)");
    // Files are never removed between cases, so each case also sees the earlier entries;
    // renderD128 comes last so the earlier cases stay false.
    if (c.entry) std::ofstream(dri + "/" + c.entry).put('\n');
    EXPECT_EQ(has_render_node(dri.c_str()), c.found);
  }
  std::filesystem::remove_all(dri);
  // Once the folder is removed, opendir fails and the answer is false.
  EXPECT_FALSE(has_render_node(dri.c_str())) << "a missing folder";
}

TEST(ShellSession, CpuPaintingSetByTheUserIsKept) {
  setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "0", 1);
  paint_on_cpu_without_gpu();
  EXPECT_STREQ(getenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING"), "0");
  unsetenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING");
  paint_on_cpu_without_gpu();
  const char* set = getenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING");
  // Depends on the machine: CPU painting gets set exactly when this machine's /dev/dri has no
  // render node.
  EXPECT_EQ(set != nullptr, !has_render_node("/dev/dri"));
  unsetenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING");
}

pthread_t builder_thread;
size_t builder_stack = 0;

ShellConfig probe_build() {
  builder_thread = pthread_self();
  pthread_attr_t attr;
  // pthread_getattr_np reports the running thread's actual stack; if it fails, builder_stack stays
  // 0 and the size check fails.
  if (pthread_getattr_np(pthread_self(), &attr) == 0) {
    pthread_attr_getstacksize(&attr, &builder_stack);
    pthread_attr_destroy(&attr);
  }
  ShellConfig config;
  config.window.label = "built";
  return config;
}

TEST(ShellSession, ConfigurationIsBuiltOnItsOwnLargeStack) {
  ShellConfig config = build_on_large_stack(probe_build);
  EXPECT_EQ(config.window.label, "built");
  EXPECT_FALSE(pthread_equal(builder_thread, pthread_self()));
  EXPECT_GE(builder_stack, size_t{8} * 1024 * 1024);
}

// Root may exceed any process limit, so the child becomes nobody first; with
// no processes allowed, the thread cannot start.
void build_without_threads() {
  gid_t none[] = {65534};
  if (setgroups(1, none) != 0 || setgid(65534) != 0 || setuid(65534) != 0) {
    // Statuses 3 and 4 keep a failed privilege drop or limit apart from the expected status 1.
    _exit(3);
  }
  rlimit zero{0, 0};
  // On Linux each thread counts against RLIMIT_NPROC, so with a limit of 0 pthread_create fails
  // for a non-root user.
  if (setrlimit(RLIMIT_NPROC, &zero) != 0) _exit(4);
  build_on_large_stack(probe_build);
}

TEST(ShellSessionDeathTest, ThreadThatCannotStartEndsWithStatusOne) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(build_without_threads(), testing::ExitedWithCode(1),
              "^unable to create thread with 8MiB stack\n$");
}

}  // namespace
}  // namespace vantrel::shell
