#include "scan/measure.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "lib/paths.hpp"
#include "scan/dir_reader.hpp"
#include "scan/git_root.hpp"

namespace vantrel {

namespace {

constexpr int kOpenFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Folder descriptors one measure_dir call keeps open for folders whose
// subfolders are still waiting. Several items are measured at once, so
// this stays small; a folder whose descriptor was given up is opened again
// through its ancestors when one of its subfolders comes up.
constexpr std::size_t kMaxOpenFolders = 8;

constexpr const char* kUnreadableNote =
    "Some files inside couldn't be read, so the size may be higher.";
constexpr const char* kHardLinkNote =
    "Some files are hard-linked elsewhere (e.g. a pnpm store), so less space "
    "may be freed.";

struct FileId {
  dev_t dev;
  ino_t ino;
  bool operator==(const FileId&) const = default;
};

struct FileIdHash {
  std::size_t operator()(const FileId& id) const {
    return std::hash<uint64_t>()(static_cast<uint64_t>(id.ino) * 31 +
                                 static_cast<uint64_t>(id.dev));
  }
};

class OpenFolders;

// A folder met in the tree: listed already, or waiting on the stack.
struct Folder {
  std::shared_ptr<Folder> parent;  // none for the measured folder
  std::string name;  // the name in the parent; the path for the measured one
  FileId id;
  int fd = -1;              // open while kept by OpenFolders
  std::size_t waiting = 0;  // subfolders pushed and not yet opened
  OpenFolders* open_set = nullptr;

  ~Folder();
};

// The bounded set of kept descriptors; the oldest kept is given up first,
// which in a depth-first walk is the shallowest and least needed.
class OpenFolders {
 public:
  ~OpenFolders() {
    for (Folder* f : kept_) close_fd(*f);
  }

  void keep(Folder& folder, int fd) {
    if (kept_.size() >= kMaxOpenFolders) {
      close_fd(*kept_.front());
      kept_.erase(kept_.begin());
    }
    folder.fd = fd;
    kept_.push_back(&folder);
  }

  void release(Folder& folder) {
    if (folder.fd < 0) return;
    close_fd(folder);
    kept_.erase(std::find(kept_.begin(), kept_.end(), &folder));
  }

 private:
  static void close_fd(Folder& folder) {
    close(folder.fd);
    folder.fd = -1;
  }

  std::vector<Folder*> kept_;
};

Folder::~Folder() {
  if (open_set != nullptr) open_set->release(*this);
  // Ancestors are let go one by one: a long chain of folders must not end
  // in as deep a chain of destructor calls.
  std::shared_ptr<Folder> up = std::move(parent);
  while (up && up.use_count() == 1) {
    std::shared_ptr<Folder> next = std::move(up->parent);
    up.reset();
    up = std::move(next);
  }
}

bool same_file(int fd, const FileId& id) {
  struct stat st;
  return fstat(fd, &st) == 0 && st.st_dev == id.dev && st.st_ino == id.ino;
}

std::optional<int64_t> mtime_secs(const struct stat& st) {
  return file_time_secs(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
}

void keep_latest(std::optional<int64_t>& latest, std::optional<int64_t> t) {
  if (t && (!latest || *t > *latest)) latest = t;
}

// A descriptor for `folder`, opening it again through its ancestors when it
// was given up. A folder opened again must still be the one listed before.
int folder_fd(Folder& folder) {
  std::vector<Folder*> chain;
  Folder* f = &folder;
  while (f->fd < 0) {
    chain.push_back(f);
    if (!f->parent) break;
    f = f->parent.get();
  }
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    Folder& at = **it;
    const int fd = at.parent
                       ? openat(at.parent->fd, at.name.c_str(), kOpenFlags)
                       : open(at.name.c_str(), kOpenFlags);
    if (fd < 0) return -1;
    if (!same_file(fd, at.id)) {
      close(fd);
      return -1;
    }
    at.open_set->keep(at, fd);
    // An ancestor opened again only to reach this one is not needed now.
    if (at.parent && at.parent->waiting == 0) at.open_set->release(*at.parent);
  }
  return folder.fd;
}

class TreeMeasure {
 public:
  explicit TreeMeasure(const std::atomic<bool>& cancel) : cancel_(cancel) {}

  DirUsage run(const Path& folder);

 private:
  bool cancelled() const { return cancel_.load(std::memory_order_relaxed); }
  bool count(const struct stat& st);
  void list(const std::shared_ptr<Folder>& folder, int fd);
  void list_and_keep(const std::shared_ptr<Folder>& folder, int fd);
  int open_waiting(Folder& folder);

  const std::atomic<bool>& cancel_;
  DirUsage usage_;
  std::unordered_set<FileId, FileIdHash> multi_link_seen_;
  std::vector<std::shared_ptr<Folder>> stack_;
  DirReader reader_;
};

// Adds one entry's status; false when it is a multi-link file counted before.
bool TreeMeasure::count(const struct stat& st) {
  keep_latest(usage_.newest, mtime_secs(st));
  const bool is_dir = S_ISDIR(st.st_mode);
  if (!is_dir && st.st_nlink >= 2) {
    usage_.hard_links = true;
    if (!multi_link_seen_.insert(FileId{st.st_dev, st.st_ino}).second) {
      return false;
    }
  }
  usage_.bytes += static_cast<uint64_t>(st.st_blocks) * 512;
  if (!is_dir) ++usage_.files;
  return true;
}

// Every entry's status is read here, relative to the open folder, so each
// subfolder waits on the stack already counted, to be listed later.
void TreeMeasure::list(const std::shared_ptr<Folder>& folder, int fd) {
  reader_.reset(fd);
  DirEntry entry;
  while (reader_.next(entry)) {
    if (cancelled()) return;
    struct stat st;
    if (fstatat(fd, entry.name.data(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      ++usage_.unreadable;
      continue;
    }
    if (!count(st) || !S_ISDIR(st.st_mode)) continue;
    auto sub = std::make_shared<Folder>();
    sub->parent = folder;
    sub->name = entry.name;
    sub->id = FileId{st.st_dev, st.st_ino};
    sub->open_set = folder->open_set;
    ++folder->waiting;
    stack_.push_back(std::move(sub));
  }
  if (reader_.error() != 0) ++usage_.unreadable;
}

// The folder's descriptor is kept while subfolders wait for it.
void TreeMeasure::list_and_keep(const std::shared_ptr<Folder>& folder, int fd) {
  list(folder, fd);
  if (folder->waiting > 0) {
    folder->open_set->keep(*folder, fd);
  } else {
    close(fd);
  }
}

// Opens a subfolder taken off the stack; its parent gives up its descriptor
// once no other subfolder waits for it.
int TreeMeasure::open_waiting(Folder& folder) {
  Folder& parent = *folder.parent;
  const int parent_fd = folder_fd(parent);
  const int fd =
      parent_fd < 0 ? -1 : openat(parent_fd, folder.name.c_str(), kOpenFlags);
  if (--parent.waiting == 0) parent.open_set->release(parent);
  return fd;
}

DirUsage TreeMeasure::run(const Path& folder) {
  if (cancelled()) return usage_;
  struct stat st;
  if (fstatat(AT_FDCWD, folder.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    ++usage_.unreadable;
    return usage_;
  }
  count(st);
  if (!S_ISDIR(st.st_mode)) return usage_;

  // Declared before the folders, so it outlives every one of them.
  OpenFolders open_set;
  auto root = std::make_shared<Folder>();
  root->name = folder;
  root->id = FileId{st.st_dev, st.st_ino};
  root->open_set = &open_set;
  const int root_fd = open(folder.c_str(), kOpenFlags);
  if (root_fd < 0 || !same_file(root_fd, root->id)) {
    if (root_fd >= 0) close(root_fd);
    ++usage_.unreadable;
    return usage_;
  }
  list_and_keep(root, root_fd);
  root.reset();

  while (!stack_.empty() && !cancelled()) {
    std::shared_ptr<Folder> next = std::move(stack_.back());
    stack_.pop_back();
    const int fd = open_waiting(*next);
    if (fd < 0) {
      ++usage_.unreadable;
      continue;
    }
    list_and_keep(next, fd);
  }
  stack_.clear();
  return usage_;
}

// The latest change among the project's own entries and its repository's
// index, head and head log; failures only leave a time out.
std::optional<int64_t> project_time(const Path& project_dir) {
  std::optional<int64_t> latest;
  for_each_entry(project_dir, O_NOFOLLOW, [&](int fd, const DirEntry& entry) {
    if (entry.name == ".DS_Store") return;
    struct stat st;
    if (fstatat(fd, entry.name.data(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
      keep_latest(latest, mtime_secs(st));
    }
  });
  if (std::optional<Path> repo = find_git_root(project_dir)) {
    for (const char* file : {".git/index", ".git/HEAD", ".git/logs/HEAD"}) {
      struct stat st;
      const Path path = path_join(*repo, file);
      if (fstatat(AT_FDCWD, path.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        keep_latest(latest, mtime_secs(st));
      }
    }
  }
  return latest;
}

}  // namespace

DirUsage measure_dir(const Path& folder, const std::atomic<bool>& cancel) {
  TreeMeasure measure(cancel);
  return measure.run(folder);
}

Item measure_item(PendingItem pending, MeasureContext& context) {
  Item item = std::move(pending.item);
  DirUsage usage;
  if (pending.measure_path) {
    usage = measure_dir(*pending.measure_path, context.cancel);
  }
  if (usage.unreadable > 0) {
    context.unreadable.fetch_add(1, std::memory_order_relaxed);
    item.notes.emplace_back(kUnreadableNote);
  }
  if (usage.hard_links) item.notes.emplace_back(kHardLinkNote);
  if (pending.measure_path) {
    item.bytes = usage.bytes;
    item.files = usage.files;
  }

  if (pending.known_last_used) {
    item.last_used = pending.known_last_used;
  } else {
    std::optional<int64_t> latest = usage.newest;
    if (pending.project_dir) {
      keep_latest(latest, project_time(*pending.project_dir));
    }
    item.last_used = latest;
  }

  context.reporter.measured.fetch_add(1, std::memory_order_relaxed);
  report_progress(context.reporter, item.path, false);
  return item;
}

std::optional<int64_t> file_time_secs(int64_t seconds, int64_t nanoseconds) {
  constexpr int64_t kNanosPerSec = 1'000'000'000;
  if (nanoseconds < 0 && nanoseconds > -kNanosPerSec) {
    // A negative fraction borrows one second; there is none to borrow at
    // the bottom of the range.
    if (seconds == INT64_MIN) return std::nullopt;
    seconds -= 1;
    nanoseconds += kNanosPerSec;
  }
  if (nanoseconds < 0 || nanoseconds >= kNanosPerSec) return std::nullopt;
  if (seconds < 0) return std::nullopt;
  return seconds;
}

}  // namespace vantrel
