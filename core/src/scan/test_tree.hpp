// Fixture trees for the walk and scan tests: a mkdtemp folder removed at the
// end, small file helpers, and a child process that runs as nobody.
#pragma once

#include <fcntl.h>
#include <ftw.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "lib/paths.hpp"
#include "lib/records.hpp"
#include "removal/delete_tree.hpp"
#include "scan/measure.hpp"

namespace vantrel::test {

// An Android device as the scan reports it: its folder, measured, and its
// .ini, the two paths a removal takes.
inline Item avd_item(const Path& folder, const Path& ini) {
  Item item;
  item.id = item.path = folder;
  item.group = Group::kDevices;
  item.kind = "android-avd";
  item.title = "Pixel";
  const std::atomic<bool> no_cancel{false};
  item.bytes = measure_dir(folder, no_cancel).bytes;
  item.action = Remove{{folder, ini}};
  return item;
}

// Whether anything stands at `path`, a dangling link too.
inline bool exists(const std::string& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0;
}

// The entry's identity, links not followed; a missing entry fails the test.
inline EntryId id_of(const std::string& path) {
  struct stat status {};
  EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
  return entry_id(status);
}

// The file's whole content; "" when it cannot be read.
inline std::string read_all(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Hands `root` and everything below it (links themselves) to uid/gid 65534.
inline void give_tree_to_nobody(const std::string& root) {
  auto chown_one = [](const char* path, const struct stat*, int, struct FTW*) {
    return lchown(path, 65534, 65534) == 0 ? 0 : 1;
  };
  if (nftw(root.c_str(), chown_one, 16, FTW_PHYS) != 0) std::abort();
}

class TempTree {
 public:
  TempTree() {
    char templ[] = "/tmp/vantrel-walk-XXXXXX";
    char* made = mkdtemp(templ);
    if (made == nullptr) std::abort();
    root_ = made;
  }
  // Tests run as root, which removes folders whatever their mode.
  ~TempTree() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  const std::string& root() const { return root_; }
  std::string path(const std::string& rel) const {
    return rel.empty() ? root_ : path_join(root_, rel);
  }

  // Creates the folder with its parents.
  std::string dir(const std::string& rel) const {
    std::string full = root_;
    for (std::string_view part : path_components(rel)) {
      full = path_join(full, part);
      mkdir(full.c_str(), 0755);
    }
    return full;
  }
  // Creates the file (and its folder) holding `bytes` allocated bytes.
  std::string file(const std::string& rel, off_t bytes = 0) const {
    std::string full = path(rel);
    std::string parent = path_parent(full);
    if (parent.size() > root_.size()) dir(parent.substr(root_.size() + 1));
    int fd = open(full.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) std::abort();
    if (bytes > 0 && posix_fallocate(fd, 0, bytes) != 0) std::abort();
    close(fd);
    return full;
  }
  std::string link(const std::string& target, const std::string& rel) const {
    std::string full = path(rel);
    if (symlink(target.c_str(), full.c_str()) != 0) std::abort();
    return full;
  }
  // Hands the whole tree to nobody, so a child running as nobody can read
  // all of it except what is then locked with mode 000.
  void give_to_nobody() const { give_tree_to_nobody(root_); }

 private:
  std::string root_;
};

// Drops the calling process to uid/gid 65534 (nobody) for good.
inline bool drop_to_nobody() {
  return setgroups(0, nullptr) == 0 && setgid(65534) == 0 && setuid(65534) == 0;
}

struct ChildResult {
  int code = -1;    // exit code; -1 when the child did not exit normally
  std::string out;  // what `body` returned
};

// Runs `body` in a forked child (so it may change its identity or limits)
// and brings back its text through a pipe; the child exits with 0.
inline ChildResult run_in_child(const std::function<std::string()>& body) {
  ChildResult result;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return result;
  pid_t pid = fork();
  if (pid < 0) return result;
  if (pid == 0) {
    close(fds[0]);
    std::string out = body();
    size_t done = 0;
    while (done < out.size()) {
      ssize_t n = write(fds[1], out.data() + done, out.size() - done);
      if (n <= 0) _exit(121);
      done += static_cast<size_t>(n);
    }
    _exit(0);
  }
  close(fds[1]);
  char buf[4096];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) result.out.append(buf, n);
  close(fds[0]);
  int status = 0;
  if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
    result.code = WEXITSTATUS(status);
  }
  return result;
}

// run_in_child with the child dropped to nobody first; a child that cannot
// drop exits with 120 before running `body`.
inline ChildResult run_as_nobody(const std::function<std::string()>& body) {
  return run_in_child([&] {
    if (!drop_to_nobody()) _exit(120);
    return body();
  });
}

}  // namespace vantrel::test
