/*
 * Trims WebKit's default context menu to an allow list of editing actions. kActionRules gives each
 * stock action a name and a keep flag, and keeps_context_action and context_action_name look
 * actions up in it. kept_context_items decides which positions stay on a plain list of actions, so
 * it can be tested without WebKit. filter_context_menu converts a real menu into that list and
 * removes every item not kept. context_menu_names renders a menu as a list of names.
 */
#include "context_menu.hpp"

#include <algorithm>
#include <string_view>

namespace vantrel::shell {
namespace {

// One row of the allow list: the stock action, its short name, and whether it stays in the menu.
struct ActionRule {
  WebKitContextMenuAction action;
  std::string_view name;
  bool kept;
};

// Every action not listed is removed, so a new default item stays out until
// it is weighed here.
constexpr ActionRule kActionRules[] = {
    {WEBKIT_CONTEXT_MENU_ACTION_CUT, "cut", true},
    {WEBKIT_CONTEXT_MENU_ACTION_COPY, "copy", true},
    {WEBKIT_CONTEXT_MENU_ACTION_PASTE, "paste", true},
    {WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT, "paste-as-plain-text",
     true},
    {WEBKIT_CONTEXT_MENU_ACTION_DELETE, "delete", true},
    {WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL, "select-all", true},
    {WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS, "spelling-guess", true},
    {WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND, "no-guesses-found", true},
    {WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING, "ignore-spelling", true},
    {WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING, "learn-spelling", true},
    {WEBKIT_CONTEXT_MENU_ACTION_IGNORE_GRAMMAR, "ignore-grammar", true},
    {WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS, "input-methods", true},
    {WEBKIT_CONTEXT_MENU_ACTION_UNICODE, "unicode", true},
    {WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI, "insert-emoji", true},
    {WEBKIT_CONTEXT_MENU_ACTION_GO_BACK, "go-back", false},
    {WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD, "go-forward", false},
    {WEBKIT_CONTEXT_MENU_ACTION_STOP, "stop", false},
    {WEBKIT_CONTEXT_MENU_ACTION_RELOAD, "reload", false},
    {WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT, "inspect-element", false},
    {WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK, "open-link", false},
    {WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW,
     "open-link-in-new-window", false},
    {WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK, "download-link", false},
    {WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD, "copy-link", false},
    {WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW,
     "open-image-in-new-window", false},
    {WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK, "download-image",
     false},
    {WEBKIT_CONTEXT_MENU_ACTION_OPEN_FRAME_IN_NEW_WINDOW,
     "open-frame-in-new-window", false},
    {WEBKIT_CONTEXT_MENU_ACTION_CUSTOM, "custom", false},
};

// Linear search of the table. It returns null for an unlisted action, which keeps_context_action
// treats as removed and context_action_name gives a numbered name.
const ActionRule* rule_for(WebKitContextMenuAction action) {
  for (const ActionRule& rule : kActionRules) {
    if (rule.action == action) return &rule;
  }
  return nullptr;
}

}  // namespace

bool keeps_context_action(WebKitContextMenuAction action) {
  const ActionRule* rule = rule_for(action);
  return rule && rule->kept;
}

std::string context_action_name(WebKitContextMenuAction action) {
  if (const ActionRule* rule = rule_for(action)) return std::string(rule->name);
  // For example, an unlisted action 9999 is named "action-9999".
  return "action-" + std::to_string(static_cast<int>(action));
}

// A single pass. A separator is remembered only once something has been kept, and it is emitted
// just before the next kept item. Leading, trailing and repeated separators therefore vanish, and
// at most one stands between two kept items. For example, [sep, copy, sep, open-link, sep, sep,
// reload, paste, sep] gives 1, 5 (the last separator seen), 7. Indices come out in ascending
// order.
std::vector<size_t> kept_context_items(
    std::span<const std::optional<WebKitContextMenuAction>> items) {
  std::vector<size_t> kept;
  // The last separator since the last kept item, once an item is kept.
  constexpr size_t kNone = static_cast<size_t>(-1);
  size_t separator = kNone;
  for (size_t i = 0; i < items.size(); ++i) {
    if (!items[i]) {
      if (!kept.empty()) separator = i;
    } else if (keeps_context_action(*items[i])) {
      if (separator != kNone) kept.push_back(separator);
      // Cleared so the same run of separators is never emitted twice.
      separator = kNone;
      kept.push_back(i);
    }
  }
  return kept;
}

namespace {

// Takes a snapshot of the item pointers before anything is removed, so that removals do not
// disturb the walk over WebKit's list. The items are borrowed, not referenced.
std::vector<WebKitContextMenuItem*> menu_items(WebKitContextMenu* menu) {
  std::vector<WebKitContextMenuItem*> items;
  for (GList* l = webkit_context_menu_get_items(menu); l; l = l->next) {
    items.push_back(WEBKIT_CONTEXT_MENU_ITEM(l->data));
  }
  return items;
}

}  // namespace

std::vector<std::string> context_menu_names(WebKitContextMenu* menu) {
  std::vector<std::string> names;
  for (WebKitContextMenuItem* item : menu_items(menu)) {
    names.push_back(webkit_context_menu_item_is_separator(item)
                        ? "separator"
                        : context_action_name(
                              webkit_context_menu_item_get_stock_action(item)));
  }
  return names;
}

bool filter_context_menu(WebKitContextMenu* menu) {
  std::vector<WebKitContextMenuItem*> items = menu_items(menu);
  std::vector<std::optional<WebKitContextMenuAction>> actions;
  for (WebKitContextMenuItem* item : items) {
    // A separator becomes an empty entry, the form kept_context_items expects.
    if (webkit_context_menu_item_is_separator(item)) {
      actions.emplace_back();
    } else {
      actions.emplace_back(webkit_context_menu_item_get_stock_action(item));
    }
  }
  std::vector<size_t> kept = kept_context_items(actions);
  for (size_t i = 0; i < items.size(); ++i) {
    // binary_search is valid here because kept is in ascending order.
    if (!std::binary_search(kept.begin(), kept.end(), i)) {
      webkit_context_menu_remove(menu, items[i]);
    }
  }
  // When nothing was kept, every item has been removed and the menu is left empty.
  return !kept.empty();
}

}  // namespace vantrel::shell
