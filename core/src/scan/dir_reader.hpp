// Reads the entries of an open folder in large batches (one system call per
// few hundred entries), skipping "." and "..".
#pragma once

#include <dirent.h>  // DT_DIR, DT_REG, ... for DirEntry::type

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace vantrel {

struct DirEntry {
  // Valid until the next call of next(); name.data() is NUL-terminated.
  std::string_view name;
  unsigned char type;  // DT_DIR, DT_REG, DT_LNK, ... or DT_UNKNOWN
};

class DirReader {
 public:
  // The buffer is kept across reset() calls, so one reader can serve a
  // whole tree.
  DirReader();
  ~DirReader();
  DirReader(const DirReader&) = delete;
  DirReader& operator=(const DirReader&) = delete;

  // Starts reading the folder open as `fd` (borrowed, from its start).
  void reset(int fd);

  // The next entry; false at the end of the listing or when reading failed,
  // in which case error() gives the errno.
  bool next(DirEntry& entry);
  int error() const { return error_; }

 private:
  bool fill();

  std::unique_ptr<char[]> buffer_;
  int fd_ = -1;
  std::size_t size_ = 0;  // bytes in buffer_
  std::size_t pos_ = 0;   // next record
  int error_ = 0;
  bool at_end_ = false;
};

// Calls `visit(folder_fd, entry)` for each entry of the folder at `path`,
// opened with `open_flags` added to O_RDONLY | O_DIRECTORY | O_CLOEXEC. A
// folder that cannot be opened lists nothing.
void for_each_entry(const std::string& path, int open_flags,
                    const std::function<void(int, const DirEntry&)>& visit);

// The entry's own type (DT_DIR, DT_REG, DT_LNK, ...), looked up without
// following a link when the listing did not give it; DT_UNKNOWN when that
// lookup fails.
unsigned char entry_type(int folder_fd, const DirEntry& entry);

// Whether the entry itself is a folder (a link to one is not).
bool entry_is_folder(int folder_fd, const DirEntry& entry);

}  // namespace vantrel
