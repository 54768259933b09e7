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
#include "lib/variants.hpp"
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

// Emptied folders found refilled are listed again this many times before
// the deletion stops at them: a program still writing there outpaces it.
constexpr int kRelists = 3;

using tree::Done;

bool is_done(const DeletionEnd& end) {
  return std::holds_alternative<Done>(end);
}

// A system call on the way to the entry failed: "not found" means nothing
// is there.
Blocked blocked(int err) {
  if (err == ENOENT) return tree::Gone{};
  return tree::Failed{err};
}

bool is_link(int dir_fd, const std::string& name) {
  struct stat status;
  return ::fstatat(dir_fd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
         S_ISLNK(status.st_mode);
}

// Whether the open folder `fd` was deleted: it has no name left anywhere.
bool deleted(int fd) {
  struct stat status;
  return fd >= 0 && ::fstat(fd, &status) == 0 && status.st_nlink == 0;
}

// The folder `name` of `dir_fd`, on the way to the entry or the entry
// itself, could not be opened: a link, a file or nothing is there. An open
// with O_DIRECTORY may give ENOTDIR for a link too, so a link is told by
// its own status.
Blocked on_the_way(int dir_fd, const std::string& name, int err) {
  if (err != ELOOP && err != ENOTDIR) return blocked(err);
  if (err == ELOOP || is_link(dir_fd, name)) return tree::LinkOnPath{};
  return tree::Changed{};
}

// A folder on the way to the entry, and what its entry `name` was when it
// was passed.
struct Link {
  UniqueFd folder;  // closed unless among the last kMaxOpenFolders
  std::string name;
  EntryId id;
};

struct Parent {
  std::optional<Blocked> blocked;  // none when the folder was opened
  UniqueFd fd;                     // the folder holding the entry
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
    parent.blocked = tree::Failed{EINVAL};
    return parent;
  }
  for (std::size_t i = 1; i < parts.size(); ++i) {
    if (parts[i] == "." || parts[i] == "..") {
      parent.blocked = tree::Failed{EINVAL};
      return parent;
    }
  }
  UniqueFd fd(open_at(AT_FDCWD, "/", kPassFlags));
  if (!fd.valid()) {
    parent.blocked = blocked(errno);
    return parent;
  }
  for (std::size_t i = 1; i + 1 < parts.size(); ++i) {
    const std::string part(parts[i]);
    UniqueFd next(open_at(fd.get(), part.c_str(), kPassFlags));
    if (!next.valid()) {
      parent.blocked = on_the_way(fd.get(), part, errno);
      return parent;
    }
    struct stat status;
    if (::fstat(next.get(), &status) != 0) {
      parent.blocked = blocked(errno);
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

// Where a change met inside the walk stops it.
using Stop = std::variant<tree::Changed, tree::DeletedByOther, tree::LinkInside,
                          tree::MovedInside, tree::Failed>;

// What a look before a step of the walk found: every folder stands, a
// folder inside that another program deleted was dropped (look again from
// the folder above it), or the walk stops.
struct Stands {};
struct Dropped {};
using Look = std::variant<Stands, Dropped, Stop>;

// The open folders from the top of a tree down to the current one.
class FolderStack {
 public:
  struct Frame {
    UniqueFd fd;  // closed while far above the current folder
    EntryId id;
    std::string name;  // in its parent folder
    std::vector<Entry> entries;
    std::size_t next = 0;
    int relists = 0;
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
  std::size_t depth() const { return frames_.size(); }
  Frame& current() { return frames_.back(); }
  uint64_t mount() const { return mount_; }

  // Whether every folder from "/" down to the current one still stands
  // under the name it was entered by. A tree moved away meanwhile (into a
  // trash, by another program) is no longer the item at its path, so
  // nothing more of it may go. A folder of the tree closed for the
  // descriptor bound leaves its link to the next one down unchecked.
  Look in_place() {
    files_since_check_ = 0;
    if (!above_in_place(above_)) return Stop{tree::Changed{}};
    int parent = top_parent_;
    for (std::size_t i = 0; i < frames_.size(); ++i) {
      if (parent >= 0 && !names_entry(parent, frames_[i].name, frames_[i].id)) {
        return not_in_place(i, parent);
      }
      parent = frames_[i].fd.get();
    }
    return Stands{};
  }

  // Before each file: the tree's top folder still stands under its name,
  // as it does until a trash takes it (one call); now and then in_place().
  Look in_place_for_file() {
    if (++files_since_check_ >= kFilesPerFullCheck) return in_place();
    if (names_entry(top_parent_, frames_.front().name, frames_.front().id)) {
      return Stands{};
    }
    return not_in_place(0, top_parent_);
  }

  // The look that the next step in the current folder needs (before a file,
  // a folder entered, or the emptied folder removed, for which `parent_fd`
  // gets the folder holding it); folders inside found deleted are dropped
  // and the look made again. None when the step may go ahead.
  std::optional<Stop> look_before_next(int& parent_fd) {
    for (;;) {
      const Frame& frame = current();
      Look look;
      if (frame.next < frame.entries.size()) {
        look =
            frame.entries[frame.next].folder ? in_place() : in_place_for_file();
      } else {
        look = parent_of_current(parent_fd);
        if (std::holds_alternative<Stands>(look)) look = in_place();
      }
      if (std::holds_alternative<Stands>(look)) return std::nullopt;
      if (const Stop* stop = std::get_if<Stop>(&look)) return *stop;
    }
  }

  // The path of the entry `name` of the current folder.
  Path path_of(const std::string& name) const {
    Path path = top_path_;
    for (std::size_t i = 1; i < frames_.size(); ++i) {
      path = path_join(path, frames_[i].name);
    }
    return path_join(path, name);
  }

  // Lists the open folder and makes it the current one, taking `fd`; the
  // errno of a failed listing (`fd` left open, for a look at it), else 0.
  int push(UniqueFd& fd, const EntryId& id, std::string name) {
    Frame frame;
    frame.id = id;
    frame.name = std::move(name);
    if (int err = list_entries(fd.get(), reader_, frame.entries)) return err;
    frame.fd = std::move(fd);
    frames_.push_back(std::move(frame));
    if (frames_.size() > kMaxOpenFolders) {
      frames_[frames_.size() - 1 - kMaxOpenFolders].fd.reset();
    }
    return 0;
  }

  // Lists the current folder again from its start; 0 or the errno.
  int relist() {
    Frame& frame = current();
    frame.entries.clear();
    frame.next = 0;
    if (::lseek(frame.fd.get(), 0, SEEK_SET) != 0) return errno;
    return list_entries(frame.fd.get(), reader_, frame.entries);
  }

  void pop() { frames_.pop_back(); }

  // The folder that holds the current one, reopened through ".." when it
  // was closed; ".." no longer that folder means the current one was moved.
  Look parent_of_current(int& parent_fd) {
    if (frames_.size() == 1) {
      parent_fd = top_parent_;
      return Stands{};
    }
    Frame& parent = frames_[frames_.size() - 2];
    if (!parent.fd.valid()) {
      UniqueFd up(open_at(current().fd.get(), "..", kListFlags));
      if (!up.valid() && errno == ENOENT) return current_deleted();
      if (!up.valid()) return Stop{tree::Failed{errno}};
      struct stat status;
      if (::fstat(up.get(), &status) != 0) return Stop{tree::Failed{errno}};
      if (entry_id(status) != parent.id) return Stop{tree::MovedInside{}};
      parent.fd = std::move(up);
    }
    parent_fd = parent.fd.get();
    return Stands{};
  }

 private:
  // The folder of frames_[i] no longer stands under its name in `parent`:
  // the entry itself deleted or moved, a link in place of a folder inside,
  // a folder inside moved away or replaced, or deleted by another program,
  // so that it and all below it are dropped.
  Look not_in_place(std::size_t i, int parent) {
    const bool gone = deleted(frames_[i].fd.get());
    if (i == 0) {
      if (gone) return Stop{tree::DeletedByOther{}};
      return Stop{tree::Changed{}};
    }
    if (is_link(parent, frames_[i].name)) return Stop{tree::LinkInside{}};
    if (!gone) return Stop{tree::MovedInside{}};
    frames_.erase(frames_.begin() + static_cast<std::ptrdiff_t>(i),
                  frames_.end());
    return Dropped{};
  }

  // Nothing can be looked up in the current folder, not even "..": another
  // program deleted it (Linux still leads a deleted folder's ".." to its
  // former parent; other systems do not). It is dropped, and the folder
  // above it, closed for the descriptor bound like every folder above that
  // one, is opened again down from the tree's parent by the names and
  // identities the walk knows; one of them missing was deleted too, and is
  // dropped with all below it.
  Look current_deleted() {
    frames_.pop_back();
    int fd = top_parent_;
    UniqueFd passing;
    std::size_t i = 0;
    for (; i < frames_.size(); ++i) {
      const Frame& frame = frames_[i];
      UniqueFd next(open_at(fd, frame.name.c_str(), kListFlags));
      if (!next.valid() && errno == ENOENT) break;
      if (!next.valid()) return changed_at(i, fd, errno);
      struct stat status;
      if (::fstat(next.get(), &status) != 0) return Stop{tree::Failed{errno}};
      if (entry_id(status) != frame.id) return changed_at(i, fd, 0);
      passing = std::move(next);
      fd = passing.get();
    }
    if (i == 0) return Stop{tree::Changed{}};
    frames_.erase(frames_.begin() + static_cast<std::ptrdiff_t>(i),
                  frames_.end());
    frames_.back().fd = std::move(passing);
    return Dropped{};
  }

  // The folder of frames_[i], closed, could not be opened again in `parent`
  // as itself (`err` the errno of the open, 0 for another folder there).
  Look changed_at(std::size_t i, int parent, int err) const {
    if (err != 0 && err != ELOOP && err != ENOTDIR) {
      return Stop{tree::Failed{err}};
    }
    if (i == 0) return Stop{tree::Changed{}};
    if (err == ELOOP || (err == ENOTDIR && is_link(parent, frames_[i].name))) {
      return Stop{tree::LinkInside{}};
    }
    return Stop{tree::MovedInside{}};
  }

  int top_parent_;
  Path top_path_;
  uint64_t mount_;
  const std::vector<Link>& above_;
  int files_since_check_ = 0;
  std::vector<Frame> frames_;
  DirReader reader_;
};

// The folder `name` of `dir_fd`, listed as a folder, could not be opened:
// gone meanwhile (done), a link (a swap), or a file, deleted as such.
DeletionEnd not_a_folder(int dir_fd, const std::string& name, int err,
                         uint64_t& removed) {
  if (err == ENOENT) return Done{};
  if (err != ELOOP && err != ENOTDIR) return tree::Failed{err};
  if (err == ELOOP || is_link(dir_fd, name)) return tree::LinkInside{};
  if (::unlinkat(dir_fd, name.c_str(), 0) == 0) {
    ++removed;
    return Done{};
  }
  if (errno == ENOENT) return Done{};
  // A folder again: it keeps being swapped.
  if (errno == EISDIR) return tree::MovedInside{};
  return tree::Failed{errno};
}

// Opens the subfolder `name` of the current folder and makes it current; a
// folder deleted meanwhile is done.
DeletionEnd descend(FolderStack& stack, const std::string& name,
                    uint64_t& removed) {
  const int fd = stack.current().fd.get();
  UniqueFd child(open_at(fd, name.c_str(), kListFlags));
  if (!child.valid()) return not_a_folder(fd, name, errno, removed);
  // A mount made inside the tree after the tests: its files are not ours.
  const std::optional<uint64_t> mount = mount_id(child.get(), "");
  if (!mount) return tree::Failed{errno};
  if (*mount != stack.mount()) return tree::Mounted{stack.path_of(name)};
  struct stat status;
  if (::fstat(child.get(), &status) != 0) return tree::Failed{errno};
  if (int err = stack.push(child, entry_id(status), name)) {
    // A deleted folder cannot be listed.
    if (err == ENOENT) return Done{};
    return tree::Failed{err};
  }
  return Done{};
}

// A file gone since the listing was not ours to count; one that became a
// folder is taken up again as a folder.
DeletionEnd delete_file(FolderStack::Frame& current, const std::string& name,
                        uint64_t& removed) {
  if (::unlinkat(current.fd.get(), name.c_str(), 0) == 0) {
    ++removed;
    return Done{};
  }
  if (errno == ENOENT) return Done{};
  if (errno == EISDIR) {
    --current.next;
    current.entries[current.next].folder = true;
    return Done{};
  }
  return tree::Failed{errno};
}

// Removes the emptied current folder from `parent_fd` and leaves it. One
// found refilled is listed again, up to kRelists times; one no longer at
// its name was deleted by another program (done), unless it still has a
// name elsewhere.
DeletionEnd remove_current(FolderStack& stack, int parent_fd,
                           uint64_t& removed) {
  FolderStack::Frame& frame = stack.current();
  if (::unlinkat(parent_fd, frame.name.c_str(), AT_REMOVEDIR) == 0) {
    ++removed;
    stack.pop();
    return Done{};
  }
  const int err = errno;
  const bool top = stack.depth() == 1;
  if (err == ENOTEMPTY || err == EEXIST) {
    if (frame.relists == kRelists) return tree::KeptFilling{};
    ++frame.relists;
    const int listed = stack.relist();
    if (listed == 0) return Done{};
    if (listed != ENOENT) return tree::Failed{listed};
  } else if (err != ENOENT && err != ENOTDIR) {
    return tree::Failed{err};
  }
  if (deleted(frame.fd.get())) {
    stack.pop();
    if (top) return tree::DeletedByOther{};
    return Done{};
  }
  if (top) return tree::Changed{};
  if (is_link(parent_fd, frame.name)) return tree::LinkInside{};
  return tree::MovedInside{};
}

DeletionEnd delete_folders(FolderStack& stack, uint64_t& removed) {
  while (!stack.empty()) {
    int parent_fd = -1;
    if (const std::optional<Stop> stop = stack.look_before_next(parent_fd)) {
      return widen<DeletionEnd>(*stop);
    }
    FolderStack::Frame& current = stack.current();
    DeletionEnd end = Done{};
    if (current.next < current.entries.size()) {
      const Entry entry = current.entries[current.next++];
      end = entry.folder ? descend(stack, entry.name, removed)
                         : delete_file(current, entry.name, removed);
    } else {
      end = remove_current(stack, parent_fd, removed);
    }
    if (!is_done(end)) return end;
  }
  return Done{};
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
  (void)stack.push(fd, entry_id(status), name);
}

// Whether the entry `name` of the open folder `fd` is `expected` and lies
// on the folder's mount (none when so); `folder` tells whether it is a
// folder.
std::optional<Blocked> check_in_parent(int fd, const std::string& name,
                                       const EntryId& expected,
                                       const Path& path, bool& folder) {
  struct stat status;
  if (::fstatat(fd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
    return blocked(errno);
  }
  if (entry_id(status) != expected) return tree::Changed{};
  folder = S_ISDIR(status.st_mode);
  const std::optional<uint64_t> below = mount_id(fd, "");
  const std::optional<uint64_t> own = mount_id(fd, name.c_str());
  if (!below || !own) return blocked(errno);
  if (*below != *own) return tree::Mounted{path};
  return std::nullopt;
}

// The folder holding `path`, as open_parent opens it, with its entry
// checked by check_in_parent.
Parent open_checked_parent(const Path& path, const EntryId& expected,
                           bool& folder) {
  Parent parent = open_parent(path);
  if (!parent.blocked) {
    parent.blocked =
        check_in_parent(parent.fd.get(), parent.name, expected, path, folder);
  }
  return parent;
}

// Deletes the tested folder `name` of `parent_fd`, the entry at `path`.
DeletionEnd delete_folder(const Parent& parent, const Path& path,
                          const EntryId& expected, uint64_t mount,
                          uint64_t& removed) {
  const int parent_fd = parent.fd.get();
  UniqueFd fd(open_at(parent_fd, parent.name.c_str(), kListFlags));
  struct stat opened;
  if (!fd.valid())
    return widen<DeletionEnd>(on_the_way(parent_fd, parent.name, errno));
  if (::fstat(fd.get(), &opened) != 0) return tree::Failed{errno};
  if (entry_id(opened) != expected) return tree::Changed{};
  if (mount_id(fd.get(), "") != mount) return tree::Mounted{path};
  FolderStack stack(parent_fd, path, mount, parent.above);
  if (int err = stack.push(fd, expected, parent.name)) {
    // A deleted folder cannot be listed.
    if (err == ENOENT && deleted(fd.get())) return tree::DeletedByOther{};
    return tree::Failed{err};
  }
  return delete_folders(stack, removed);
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
  bool folder = false;
  Parent parent = open_checked_parent(path, expected, folder);
  return {parent.blocked, std::move(parent.fd), std::move(parent.name)};
}

Deletion delete_tree(const Path& path, const EntryId& expected) {
  Deletion deletion;
  bool folder = false;
  Parent parent = open_checked_parent(path, expected, folder);
  if (parent.blocked) {
    deletion.end = widen<DeletionEnd>(*parent.blocked);
    return deletion;
  }
  const int parent_fd = parent.fd.get();
  const std::optional<uint64_t> mount = mount_id(parent_fd, "");
  if (!mount) {
    deletion.end = widen<DeletionEnd>(blocked(errno));
  } else if (folder) {
    deletion.end =
        delete_folder(parent, path, expected, *mount, deletion.removed);
  } else if (::unlinkat(parent_fd, parent.name.c_str(), 0) == 0) {
    deletion.removed = 1;
  } else {
    deletion.end = widen<DeletionEnd>(blocked(errno));
  }
  return deletion;
}

std::optional<Blocked> check_entry(const Path& path, const EntryId& expected) {
  return open_entry_parent(path, expected).blocked;
}

void grant_owner_access(const Path& path, const EntryId& expected) {
  Parent parent = open_parent(path);
  if (parent.blocked) return;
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
      // deletion leaves it; a folder another program deleted is passed by.
      const Look look = stack.in_place();
      if (std::holds_alternative<Dropped>(look)) continue;
      if (std::holds_alternative<Stop>(look)) return;
      grant_and_enter(stack, current.fd.get(), entry.name, std::nullopt);
      continue;
    }
    int parent_fd = -1;
    const Look up = stack.parent_of_current(parent_fd);
    if (std::holds_alternative<Stop>(up)) return;
    if (std::holds_alternative<Stands>(up)) stack.pop();
  }
}

}  // namespace vantrel
