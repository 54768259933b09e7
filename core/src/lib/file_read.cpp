/*
 * read_regular_file opens without blocking, checks the opened descriptor's type and size, then
 * reads it with read_to_end; read_text_file adds a UTF-8 check on top.
 */
#include "lib/file_read.hpp"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

#include "lib/error.hpp"
#include "lib/paths.hpp"

namespace vantrel {

int read_to_end(int fd, std::string& out, size_t limit) {
  char buf[64 * 1024];
  size_t total = 0;
  for (;;) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n > 0) {
      total += static_cast<size_t>(n);
      // The limit counts bytes from this call only, and the chunk that crosses it is not appended.
      if (total > limit) return EFBIG;
      out.append(buf, static_cast<size_t>(n));
    } else if (n == 0) {
      return 0;
    } else if (errno != EINTR) {
      return errno;
    }
  }
}

std::string FileRead::error_text() const {
  if (not_regular) return "it is not a regular file.";
  return os_error_text(err);
}

FileRead read_regular_file(const Path& path, size_t limit) {
  FileRead result;
  // c_str would end the path at an embedded NUL and open some other file, so such a path fails as
  // not found.
  if (path.find('\0') != Path::npos) {
    result.err = ENOENT;
    return result;
  }
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    result.err = errno;
    return result;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    result.err = errno;
  } else if (S_ISDIR(st.st_mode)) {
    result.err = EISDIR;
  } else if (!S_ISREG(st.st_mode)) {
    result.not_regular = true;
  } else if (static_cast<unsigned long long>(st.st_size) > limit) {
    result.err = EFBIG;
  } else {
    result.err = read_to_end(fd, result.bytes, limit);
  }
  close(fd);
  // Nothing partial reaches the caller.
  if (!result.ok()) result.bytes.clear();
  return result;
}

std::optional<std::string> read_text_file(const Path& path, size_t limit) {
  FileRead file = read_regular_file(path, limit);
  if (!file.ok() || !is_valid_utf8(file.bytes)) return std::nullopt;
  return std::move(file.bytes);
}

}  // namespace vantrel
