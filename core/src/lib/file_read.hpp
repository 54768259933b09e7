// Reading a whole small file, or a descriptor to its end.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "lib/records.hpp"

namespace vantrel {

// Reads `fd` to its end, appending to `out`: 0, or the errno of the read
// that failed (EFBIG once more than `limit` bytes arrived). What came
// before a failure stays in `out`.
int read_to_end(int fd, std::string& out,
                size_t limit = static_cast<size_t>(-1));

struct FileRead {
  std::string bytes;
  int err = 0;               // errno of the failed step, or 0
  bool not_regular = false;  // opened, but a FIFO, device or socket

  bool ok() const { return err == 0 && !not_regular; }
  // What went wrong, as the end of a sentence: the system's text, or that
  // the path is not a regular file.
  std::string error_text() const;
};

// Reads the file at `path`, following links, at most `limit` bytes. The
// open does not block, so a FIFO cannot stall the caller, and anything but
// a regular file (or a folder, which fails with EISDIR) is refused.
FileRead read_regular_file(const Path& path, size_t limit);

// Far above any device or build-data file the scan reads.
inline constexpr size_t kSmallFileLimit = size_t{16} << 20;

// The text of a regular file of at most `limit` bytes that is valid UTF-8,
// or none.
std::optional<std::string> read_text_file(const Path& path,
                                          size_t limit = kSmallFileLimit);

}  // namespace vantrel
