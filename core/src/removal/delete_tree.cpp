#include "removal/delete_tree.hpp"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#if defined(__linux__)
#include <linux/openat2.h>
#endif

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lib/paths.hpp"
#include "lib/unique_fd.hpp"
#include "removal/mounts.hpp"
#include "scan/dir_reader.hpp"

namespace vantrel {

namespace {

#if defined(O_PATH)
// Folders on the way to an entry are only passed through, never listed, so
// they need search permission only, as a path lookup would.
constexpr int kPassFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
#else
constexpr int kPassFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
#endif
constexpr int kListFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Folders further up than this stay closed, inside the tree until the walk
// climbs back to them through "..", on the way to it for good, so a deep
// path holds a fixed number of descriptors.
constexpr std::size_t kMaxOpenFolders = 16;

// Files deleted between two checks of every folder up to "/"; the entry at
// the path itself is checked before each one.
constexpr int kFilesPerFullCheck = 32;

TreeResult done() { return {TreeOutcome::kDone, 0, {}}; }
TreeResult gone() { return {TreeOutcome::kGone, 0, {}}; }
TreeResult changed() { return {TreeOutcome::kChanged, 0, {}}; }
TreeResult failed(int err) { return {TreeOutcome::kFailed, err, {}}; }
TreeResult mounted(Path where) {
  return {TreeOutcome::kMounted, 0, std::move(where)};
}
bool is_done(const TreeResult& result) {
  return result.outcome == TreeOutcome::kDone;
}

// The folder `name` of `dir_fd` was expected and could not be opened:
// ENOTDIR and ELOOP mean a link or a file is there. An open with
// O_DIRECTORY gives ENOTDIR for both, so a link is told by its own status
// and kept as ELOOP in `err`.
TreeResult from_open_failure(int dir_fd, const char* name, int err) {
  if (err == ENOENT) return gone();
  if (err != ELOOP && err != ENOTDIR) return failed(err);
  struct stat status;
  if (err == ENOTDIR &&
      ::fstatat(dir_fd, name, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
      S_ISLNK(status.st_mode)) {
    err = ELOOP;
  }
  return {TreeOutcome::kChanged, err, {}};
}

// A folder on the way to the entry, and what its entry `name` was when it
// was passed.
struct Link {
  UniqueFd folder;  // closed unless among the last kMaxOpenFolders
  std::string name;
  EntryId id;
};

struct Parent {
  TreeResult result;
  UniqueFd fd;  // the folder holding the entry
  std::string name;
  // "/" and every folder below it down to the grandparent of the entry,
  // each with the name and identity of the next folder down.
  std::vector<Link> above;
};

// Whether the names of the first `count` folders of `above` (closed for
// the descriptor bound) still lead from "/", through real folders only, to
// the folder the last of them led to. One call where the kernel resolves
// the whole path without links (openat2), else one folder at a time.
bool closed_in_place(const std::vector<Link>& above, std::size_t count) {
  const EntryId& expected = above[count - 1].id;
  struct stat status;
#if defined(SYS_openat2) && defined(RESOLVE_NO_SYMLINKS)
  Path path;
  for (std::size_t i = 0; i < count; ++i) {
    path += '/';
    path += above[i].name;
  }
  open_how how{};
  how.flags = kPassFlags;
  how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  long fd;
  do {
    fd = ::syscall(SYS_openat2, AT_FDCWD, path.c_str(), &how, sizeof how);
  } while (fd < 0 && errno == EINTR);
  if (fd >= 0) {
    const UniqueFd folder(static_cast<int>(fd));
    return ::fstat(folder.get(), &status) == 0 && entry_id(status) == expected;
  }
  if (errno == ENOENT || errno == ENOTDIR || errno == ELOOP) return false;
#endif
  UniqueFd fd_at(open_at(AT_FDCWD, "/", kPassFlags));
  for (std::size_t i = 0; i < count; ++i) {
    if (!fd_at.valid()) return false;
    UniqueFd next(open_at(fd_at.get(), above[i].name.c_str(), kPassFlags));
    if (!next.valid() || ::fstat(next.get(), &status) != 0 ||
        entry_id(status) != above[i].id) {
      return false;
    }
    fd_at = std::move(next);
  }
  return true;
}

// Whether every folder of `above` still holds the next one down under its
// name; the closed ones as closed_in_place tells.
bool above_in_place(const std::vector<Link>& above) {
  std::size_t open = 0;
  while (open < above.size() && !above[open].folder.valid()) ++open;
  if (open > 0 && !closed_in_place(above, open)) return false;
  for (std::size_t i = open; i < above.size(); ++i) {
    if (!names_entry(above[i].folder.get(), above[i].name, above[i].id)) {
      return false;
    }
  }
  return true;
}

// Opens the folder that holds `path` from "/" one component at a time,
// refusing to pass through a link anywhere on the way.
Parent open_parent(const Path& path) {
  Parent parent;
  const auto parts = path_components(path);
  if (parts.size() < 2 || parts.front() != "/") {
    parent.result = failed(EINVAL);
    return parent;
  }
  for (std::size_t i = 1; i < parts.size(); ++i) {
    if (parts[i] == "." || parts[i] == "..") {
      parent.result = failed(EINVAL);
      return parent;
    }
  }
  UniqueFd fd(open_at(AT_FDCWD, "/", kPassFlags));
  if (!fd.valid()) {
    parent.result = failed(errno);
    return parent;
  }
  for (std::size_t i = 1; i + 1 < parts.size(); ++i) {
    const std::string part(parts[i]);
    UniqueFd next(open_at(fd.get(), part.c_str(), kPassFlags));
    if (!next.valid()) {
      parent.result = from_open_failure(fd.get(), part.c_str(), errno);
      return parent;
    }
    struct stat status;
    if (::fstat(next.get(), &status) != 0) {
      parent.result = failed(errno);
      return parent;
    }
    parent.above.push_back({std::move(fd), part, entry_id(status)});
    if (parent.above.size() > kMaxOpenFolders) {
      parent.above[parent.above.size() - 1 - kMaxOpenFolders].folder.reset();
    }
    fd = std::move(next);
  }
  parent.fd = std::move(fd);
  parent.name = std::string(parts.back());
  return parent;
}

struct Entry {
  std::string name;
  bool folder = false;
};

// Every entry of the open folder, non-folders first so that the order of
// the work does not depend on the listing's order. A type the listing does
// not give is looked up without following a link.
int list_entries(int fd, DirReader& reader, std::vector<Entry>& entries) {
  reader.reset(fd);
  DirEntry entry;
  while (reader.next(entry)) {
    bool folder = entry.type == DT_DIR;
    std::string name(entry.name);
    if (entry.type == DT_UNKNOWN) {
      struct stat status;
      if (::fstatat(fd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) continue;
        return errno;
      }
      folder = S_ISDIR(status.st_mode);
    }
    entries.push_back({std::move(name), folder});
  }
  if (reader.error() != 0) return reader.error();
  std::stable_partition(entries.begin(), entries.end(),
                        [](const Entry& e) { return !e.folder; });
  return 0;
}

// The open folders from the top of a tree down to the current one.
class FolderStack {
 public:
  struct Frame {
    UniqueFd fd;  // closed while far above the current folder
    EntryId id;
    std::string name;  // in its parent folder
    std::vector<Entry> entries;
    std::size_t next = 0;
  };

  // `top_parent` (borrowed) holds the tree's top folder, `top_path`, and
  // `above` (borrowed) the folders over it; no folder of a mount other than
  // `mount` is entered.
  FolderStack(int top_parent, Path top_path, uint64_t mount,
              const std::vector<Link>& above)
      : top_parent_(top_parent),
        top_path_(std::move(top_path)),
        mount_(mount),
        above_(above) {}

  bool empty() const { return frames_.empty(); }
  Frame& current() { return frames_.back(); }
  uint64_t mount() const { return mount_; }

  // Whether every folder from "/" down to the current one still stands
  // under the name it was entered by. A tree moved away meanwhile (into a
  // trash, by another program) is no longer the item at its path, so
  // nothing more of it may go. A folder of the tree closed for the
  // descriptor bound leaves its link to the next one down unchecked.
  bool in_place() {
    files_since_check_ = 0;
    if (!above_in_place(above_)) return false;
    int parent = top_parent_;
    for (const Frame& frame : frames_) {
      if (parent >= 0 && !names_entry(parent, frame.name, frame.id)) {
        return false;
      }
      parent = frame.fd.get();
    }
    return true;
  }

  // Before each file: the tree's top folder still stands under its name,
  // as it does until a trash takes it (one call); now and then in_place().
  bool in_place_for_file() {
    if (++files_since_check_ >= kFilesPerFullCheck) return in_place();
    return frames_.empty() ||
           names_entry(top_parent_, frames_.front().name, frames_.front().id);
  }

  // The path of the entry `name` of the current folder (or of the top's
  // parent when the stack is empty).
  Path path_of(const std::string& name) const {
    if (frames_.empty()) return path_join(path_parent(top_path_), name);
    Path path = top_path_;
    for (std::size_t i = 1; i < frames_.size(); ++i) {
      path = path_join(path, frames_[i].name);
    }
    return path_join(path, name);
  }

  // Lists the open folder and makes it the current one; the errno of a
  // failed listing, else 0.
  int push(UniqueFd fd, const EntryId& id, std::string name) {
    Frame frame;
    frame.fd = std::move(fd);
    frame.id = id;
    frame.name = std::move(name);
    if (int err = list_entries(frame.fd.get(), reader_, frame.entries)) {
      return err;
    }
    frames_.push_back(std::move(frame));
    if (frames_.size() > kMaxOpenFolders) {
      frames_[frames_.size() - 1 - kMaxOpenFolders].fd.reset();
    }
    return 0;
  }

  // The folder that holds the current one, reopened through ".." when it
  // was closed; kChanged when ".." is no longer that folder (the current
  // one was moved meanwhile).
  TreeResult parent_of_current(int& parent_fd) {
    if (frames_.size() == 1) {
      parent_fd = top_parent_;
      return done();
    }
    Frame& parent = frames_[frames_.size() - 2];
    if (!parent.fd.valid()) {
      UniqueFd up(open_at(current().fd.get(), "..", kListFlags));
      if (!up.valid()) return errno == ENOENT ? changed() : failed(errno);
      struct stat status;
      if (::fstat(up.get(), &status) != 0) return failed(errno);
      if (entry_id(status) != parent.id) return changed();
      parent.fd = std::move(up);
    }
    parent_fd = parent.fd.get();
    return done();
  }

  Frame pop() {
    Frame frame = std::move(frames_.back());
    frames_.pop_back();
    return frame;
  }

 private:
  int top_parent_;
  Path top_path_;
  uint64_t mount_;
  const std::vector<Link>& above_;
  int files_since_check_ = 0;
  std::vector<Frame> frames_;
  DirReader reader_;
};

// Opens the subfolder `name` of the current folder and makes it current.
TreeResult descend(FolderStack& stack, const std::string& name) {
  if (!stack.in_place()) return changed();
  const int fd = stack.current().fd.get();
  UniqueFd child(open_at(fd, name.c_str(), kListFlags));
  if (!child.valid()) {
    // Listed as a folder: a link or file in its place means a swap.
    if (errno == ENOENT) return done();
    return from_open_failure(fd, name.c_str(), errno);
  }
  // A mount made inside the tree after the tests: its files are not ours.
  const std::optional<uint64_t> mount = mount_id(child.get(), "");
  if (!mount) return failed(errno);
  if (*mount != stack.mount()) return mounted(stack.path_of(name));
  struct stat status;
  if (::fstat(child.get(), &status) != 0) return failed(errno);
  if (int err = stack.push(std::move(child), entry_id(status), name)) {
    return failed(err);
  }
  return done();
}

// A file gone since the listing was not ours to count; one that became a
// folder is entered.
TreeResult delete_file(FolderStack& stack, const std::string& name,
                       uint64_t& removed) {
  if (!stack.in_place_for_file()) return changed();
  if (::unlinkat(stack.current().fd.get(), name.c_str(), 0) == 0) {
    ++removed;
    return done();
  }
  if (errno == ENOENT) return done();
  if (errno == EISDIR) return descend(stack, name);  // a folder by now
  return failed(errno);
}

// Removes an emptied folder, provided its name still names it; one moved
// away since it was entered is still somewhere, so that is a change.
TreeResult remove_folder(int parent_fd, const FolderStack::Frame& frame,
                         uint64_t& removed) {
  struct stat status;
  if (::fstatat(parent_fd, frame.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) !=
      0) {
    return errno == ENOENT ? changed() : failed(errno);
  }
  if (entry_id(status) != frame.id) return changed();
  if (::unlinkat(parent_fd, frame.name.c_str(), AT_REMOVEDIR) == 0) {
    ++removed;
    return done();
  }
  return errno == ENOENT ? changed() : failed(errno);
}

TreeResult delete_folders(FolderStack& stack, uint64_t& removed) {
  while (!stack.empty()) {
    FolderStack::Frame& current = stack.current();
    if (current.next < current.entries.size()) {
      const Entry entry = current.entries[current.next++];
      const TreeResult result = entry.folder
                                    ? descend(stack, entry.name)
                                    : delete_file(stack, entry.name, removed);
      if (!is_done(result)) return result;
      continue;
    }
    int parent_fd = -1;
    if (TreeResult up = stack.parent_of_current(parent_fd); !is_done(up)) {
      return up;
    }
    FolderStack::Frame emptied = stack.pop();
    emptied.fd.reset();
    if (!stack.in_place()) return changed();
    if (TreeResult gone = remove_folder(parent_fd, emptied, removed);
        !is_done(gone)) {
      return gone;
    }
  }
  return done();
}

// Adds 0o700 to the mode of the folder held by `fd` (opened O_PATH), so
// the change reaches that very folder whatever now stands at its name.
void add_owner_access(int fd, mode_t mode) {
  const mode_t wanted = (mode & 07777) | S_IRWXU;
  if (wanted == (mode & 07777)) return;
  const std::string own = "/proc/self/fd/" + std::to_string(fd);
  int rc;
  do {
    rc = ::chmod(own.c_str(), wanted);
  } while (rc != 0 && errno == EINTR);
  if (rc == 0 || errno != ENOENT) return;
  // Without /proc the folder itself serves when it can be opened.
  UniqueFd opened(open_at(fd, ".", kListFlags));
  if (!opened.valid()) return;
  while (::fchmod(opened.get(), wanted) != 0 && errno == EINTR) {
  }
}

// Repairs the folder `name` of `dir_fd`, provided it is a folder of the
// tree's mount (and, when given, the entry `expected`), and, when it can be
// listed, makes it the current folder.
void grant_and_enter(FolderStack& stack, int dir_fd, const std::string& name,
                     const std::optional<EntryId>& expected) {
  UniqueFd held(open_at(dir_fd, name.c_str(), kPassFlags));
  struct stat status;
  if (!held.valid() || ::fstat(held.get(), &status) != 0 ||
      !S_ISDIR(status.st_mode) || (expected && entry_id(status) != *expected) ||
      mount_id(held.get(), "") != stack.mount()) {
    return;
  }
  add_owner_access(held.get(), status.st_mode);
  UniqueFd fd(open_at(held.get(), ".", kListFlags));
  if (!fd.valid()) return;
  (void)stack.push(std::move(fd), entry_id(status), name);
}

// Whether the entry `name` of the open folder `fd` is `expected` and lies
// on the folder's mount; `folder` tells whether it is a folder.
TreeResult check_in_parent(int fd, const std::string& name,
                           const EntryId& expected, const Path& path,
                           bool& folder) {
  struct stat status;
  if (::fstatat(fd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
    return errno == ENOENT ? gone() : failed(errno);
  }
  if (entry_id(status) != expected) return changed();
  folder = S_ISDIR(status.st_mode);
  const std::optional<uint64_t> below = mount_id(fd, "");
  const std::optional<uint64_t> own = mount_id(fd, name.c_str());
  if (!below || !own) return failed(errno);
  if (*below != *own) return mounted(path);
  return done();
}

}  // namespace

EntryId entry_id(const struct stat& status) {
  return {static_cast<uint64_t>(status.st_dev),
          static_cast<uint64_t>(status.st_ino)};
}

bool names_entry(int dir_fd, const std::string& name, const EntryId& id) {
  struct stat status;
  return ::fstatat(dir_fd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
         entry_id(status) == id;
}

EntryParent open_entry_parent(const Path& path, const EntryId& expected) {
  Parent parent = open_parent(path);
  EntryParent entry{parent.result, std::move(parent.fd),
                    std::move(parent.name)};
  if (is_done(entry.result)) {
    entry.result = check_in_parent(entry.fd.get(), entry.name, expected, path,
                                   entry.folder);
  }
  return entry;
}

Deletion delete_tree(const Path& path, const EntryId& expected) {
  Deletion deletion;
  TreeResult& result = deletion.result;
  Parent parent = open_parent(path);
  bool folder = false;
  if (is_done(parent.result)) {
    parent.result =
        check_in_parent(parent.fd.get(), parent.name, expected, path, folder);
  }
  if (!is_done(parent.result)) {
    result = std::move(parent.result);
    return deletion;
  }
  const int parent_fd = parent.fd.get();
  const char* name = parent.name.c_str();
  const std::optional<uint64_t> mount = mount_id(parent_fd, "");
  if (!mount) {
    result = failed(errno);
    return deletion;
  }

  if (!folder) {
    if (::unlinkat(parent_fd, name, 0) == 0) {
      deletion.removed = 1;
    } else {
      result = errno == ENOENT ? gone() : failed(errno);
    }
    return deletion;
  }

  UniqueFd fd(open_at(parent_fd, name, kListFlags));
  struct stat opened;
  if (!fd.valid()) {
    result = from_open_failure(parent_fd, name, errno);
  } else if (::fstat(fd.get(), &opened) != 0) {
    result = failed(errno);
  } else if (entry_id(opened) != expected) {
    result = changed();
  } else if (mount_id(fd.get(), "") != mount) {
    result = mounted(path);
  } else {
    FolderStack stack(parent_fd, path, *mount, parent.above);
    if (int err = stack.push(std::move(fd), expected, parent.name)) {
      result = failed(err);
    } else {
      result = delete_folders(stack, deletion.removed);
    }
  }
  return deletion;
}

TreeResult check_entry(const Path& path, const EntryId& expected) {
  return open_entry_parent(path, expected).result;
}

void grant_owner_access(const Path& path, const EntryId& expected) {
  Parent parent = open_parent(path);
  if (!is_done(parent.result)) return;
  const std::optional<uint64_t> mount = mount_id(parent.fd.get(), "");
  if (!mount) return;
  FolderStack stack(parent.fd.get(), path, *mount, parent.above);
  grant_and_enter(stack, parent.fd.get(), parent.name, expected);
  while (!stack.empty()) {
    FolderStack::Frame& current = stack.current();
    if (current.next < current.entries.size()) {
      const Entry entry = current.entries[current.next++];
      if (!entry.folder) continue;
      // A tree moved away from the item's path is left as it is, as the
      // deletion leaves it.
      if (!stack.in_place()) return;
      grant_and_enter(stack, current.fd.get(), entry.name, std::nullopt);
      continue;
    }
    int parent_fd = -1;
    if (!is_done(stack.parent_of_current(parent_fd))) return;
    stack.pop();
  }
}

}  // namespace vantrel
