// Showing paths in the desktop's file manager.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace vantrel::shell {

// Opens a folder address in the desktop's default file manager.
using FolderOpener = std::function<void(const std::string& folder_uri)>;

// Asks the file manager over D-Bus (org.freedesktop.FileManager1.ShowItems)
// to show the absolute paths among `paths`; when that fails, opens the folder
// holding the first one with `open_folder`. Returns at once; failures are
// dropped. Main thread (it uses the default main context).
void reveal_paths(const std::vector<std::string>& paths,
                  FolderOpener open_folder);

// Launches the default handler of a folder address.
void open_folder_by_default(const std::string& folder_uri);

}  // namespace vantrel::shell
