/*
 * Implements DirReader on Linux with the raw getdents64 call. Each fill loads a buffer of packed
 * dirent64 records. next walks them by record length, refills when the buffer is used up, and
 * skips "." and "..".
 */
#include <dirent.h>
#include <errno.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>

#include "scan/dir_reader.hpp"

namespace vantrel {

namespace {

// Large enough for several hundred names per system call.
constexpr std::size_t kBufferSize = 32 * 1024;

}  // namespace

DirReader::DirReader() : buffer_(new char[kBufferSize]) {}

DirReader::~DirReader() = default;

void DirReader::reset(int fd) {
  fd_ = fd;
  size_ = 0;
  pos_ = 0;
  error_ = 0;
  at_end_ = false;
}

bool DirReader::fill() {
  for (;;) {
    const long n = syscall(SYS_getdents64, fd_, buffer_.get(), kBufferSize);
    if (n > 0) {
      size_ = static_cast<std::size_t>(n);
      pos_ = 0;
      return true;
    }
    // Interrupted by a signal: retry rather than end the listing.
    if (n < 0 && errno == EINTR) continue;
    // Zero bytes means the listing ended; a real failure keeps errno for error().
    error_ = n < 0 ? errno : 0;
    at_end_ = true;
    return false;
  }
}

bool DirReader::next(DirEntry& entry) {
  for (;;) {
    if (at_end_) return false;
    if (pos_ >= size_ && !fill()) return false;
    // The kernel aligns every record to 8 bytes, as struct dirent64 needs.
    const auto* d =
        reinterpret_cast<const struct dirent64*>(buffer_.get() + pos_);
    pos_ += d->d_reclen;
    const char* name = d->d_name;
    if (name[0] == '.' &&
        (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) {
      continue;
    }
    // The view points into buffer_, so the next fill overwrites it.
    entry.name = std::string_view(name, std::strlen(name));
    entry.type = d->d_type;
    return true;
  }
}

}  // namespace vantrel
