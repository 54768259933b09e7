// Test-only: mounts made in a forked child's private mount namespace, so
// that none of them is ever seen by the machine; they end with the child.
#pragma once

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "scan/test_tree.hpp"

namespace vantrel::test {

// The child's exit code when it could not get a private mount namespace.
inline constexpr int kNoNamespace = 119;

// run_in_child with `body` in a mount namespace of its own whose mounts do
// not propagate back.
inline ChildResult run_in_mount_namespace(
    const std::function<std::string()>& body) {
  return run_in_child([&] {
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      _exit(kNoNamespace);
    }
    return body();
  });
}

inline bool bind_mount(const std::string& from, const std::string& onto) {
  return ::mount(from.c_str(), onto.c_str(), nullptr, MS_BIND, nullptr) == 0;
}

inline bool mount_tmpfs(const std::string& onto) {
  return ::mount("tmpfs", onto.c_str(), "tmpfs", 0, "size=16m") == 0;
}

inline bool remount_read_only(const std::string& where) {
  return ::mount(nullptr, where.c_str(), nullptr, MS_REMOUNT | MS_RDONLY,
                 "size=16m") == 0;
}

}  // namespace vantrel::test

// Skips the test when the child could not make its namespace (no
// CAP_SYS_ADMIN where the tests run).
#define SKIP_WITHOUT_MOUNT_NAMESPACE(child)                    \
  if ((child).code == ::vantrel::test::kNoNamespace) {         \
    GTEST_SKIP() << "no private mount namespace (needs root)"; \
  }
