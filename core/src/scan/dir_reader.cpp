/*
 * Opens a folder by path and passes each listing entry, with the folder's descriptor, to a
 * callback. It also resolves an entry's type through a no-follow status lookup when the listing
 * gave none.
 */
#include "scan/dir_reader.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrel {

void for_each_entry(const std::string& path, int open_flags,
                    const std::function<void(int, const DirEntry&)>& visit) {
  const int fd =
      open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | open_flags);
  if (fd < 0) return;
  DirReader reader;
  reader.reset(fd);
  DirEntry entry{};
  while (reader.next(entry)) visit(fd, entry);
  close(fd);
}

unsigned char entry_type(int folder_fd, const DirEntry& entry) {
  if (entry.type != DT_UNKNOWN) return entry.type;
  struct stat st {};
  if (fstatat(folder_fd, entry.name.data(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return DT_UNKNOWN;
  }
  return IFTODT(st.st_mode);
}

bool entry_is_folder(int folder_fd, const DirEntry& entry) {
  return entry_type(folder_fd, entry) == DT_DIR;
}

}  // namespace vantrel
