// The web view's context menu: only the editing items of WebKit's default
// menu stay. Back, Forward, Stop, Reload, the link, media and inspector items
// would let the page reload itself or leave the app.
#pragma once

#include <webkit2/webkit2.h>

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vantrel::shell {

// Whether a default item with this action is offered: cut, copy, paste,
// delete, select all, the spelling and the input-method items.
bool keeps_context_action(WebKitContextMenuAction action);

// A short name for the action ("copy", "reload", ...), "action-<n>" for one
// the shell does not name.
std::string context_action_name(WebKitContextMenuAction action);

// The positions of the items that stay, in order. `items` holds each item's
// stock action, none for a separator; separators are kept only between two
// kept items, once.
std::vector<size_t> kept_context_items(
    std::span<const std::optional<WebKitContextMenuAction>> items);

// The names of the menu's items, "separator" for a separator.
std::vector<std::string> context_menu_names(WebKitContextMenu* menu);

// Removes from `menu` what kept_context_items does not keep; true when
// anything is left to show.
bool filter_context_menu(WebKitContextMenu* menu);

}  // namespace vantrel::shell
