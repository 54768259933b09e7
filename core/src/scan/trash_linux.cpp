#include <gio/gio.h>

#include "scan/trash.hpp"

namespace vantrel {

// The freedesktop.org Trash through GIO, which writes the .trashinfo file
// the file managers need to restore the item. GIO refuses some mounts
// (tmpfs, system folders); that is a failure, never a reason to delete.
Status move_to_trash(const Path& path) {
  GFile* file = g_file_new_for_path(path.c_str());
  GError* error = nullptr;
  const gboolean trashed = g_file_trash(file, nullptr, &error);
  g_object_unref(file);
  if (trashed) return Status::Ok();
  std::string text = error != nullptr && error->message != nullptr
                         ? error->message
                         : "the file manager gave no reason";
  if (error != nullptr) g_error_free(error);
  return Error{std::move(text)};
}

}  // namespace vantrel
