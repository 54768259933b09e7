/*
 * Tests the context-menu allow list in three layers. The first is which actions are kept and how
 * they are named. The second is the separator rules of kept_context_items on plain action lists.
 * The third is filter_context_menu on a real WebKitContextMenu built in the test. The plain-list
 * cases are named after the menus WebKit offers for a page, selected text, a text field and a
 * misspelt word.
 */
#include "context_menu.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantrel::shell {
namespace {

using Item = std::optional<WebKitContextMenuAction>;
// A separator in the plain-list form that kept_context_items takes.
constexpr Item kSeparator = std::nullopt;

TEST(ShellContextMenu, KeepsOnlyTheEditingItems) {
  // Editing actions that must stay; SCOPED_TRACE names whichever one fails.
  for (WebKitContextMenuAction kept :
       {WEBKIT_CONTEXT_MENU_ACTION_CUT, WEBKIT_CONTEXT_MENU_ACTION_COPY,
        WEBKIT_CONTEXT_MENU_ACTION_PASTE,
        WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT,
        WEBKIT_CONTEXT_MENU_ACTION_DELETE,
        WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL,
        WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS,
        WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND,
        WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING,
        WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING,
        WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS,
        WEBKIT_CONTEXT_MENU_ACTION_UNICODE,
        WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI}) {
    SCOPED_TRACE(context_action_name(kept));
    EXPECT_TRUE(keeps_context_action(kept));
  }
  // Navigation, the inspector, links, media, fonts and the page's own
  // items; and an action the table has never heard of.
  for (WebKitContextMenuAction removed :
       {WEBKIT_CONTEXT_MENU_ACTION_GO_BACK,
        WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD, WEBKIT_CONTEXT_MENU_ACTION_STOP,
        WEBKIT_CONTEXT_MENU_ACTION_RELOAD,
        WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT,
        WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK,
        WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW,
        WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK,
        WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW,
        WEBKIT_CONTEXT_MENU_ACTION_OPEN_FRAME_IN_NEW_WINDOW,
        WEBKIT_CONTEXT_MENU_ACTION_MEDIA_PLAY,
        WEBKIT_CONTEXT_MENU_ACTION_ENTER_VIDEO_FULLSCREEN,
        WEBKIT_CONTEXT_MENU_ACTION_FONT_MENU, WEBKIT_CONTEXT_MENU_ACTION_BOLD,
        WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION, WEBKIT_CONTEXT_MENU_ACTION_CUSTOM,
        static_cast<WebKitContextMenuAction>(9999)}) {
    SCOPED_TRACE(context_action_name(removed));
    EXPECT_FALSE(keeps_context_action(removed));
  }
  // A listed action uses its table name, while 9999 gets the numbered fallback.
  EXPECT_EQ(context_action_name(WEBKIT_CONTEXT_MENU_ACTION_RELOAD), "reload");
  EXPECT_EQ(context_action_name(static_cast<WebKitContextMenuAction>(9999)),
            "action-9999");
}

TEST(ShellContextMenu, SeparatorsOnlyBetweenKeptItems) {
  struct Case {
    const char* name;
    std::vector<Item> items;
    std::vector<size_t> kept;
  };
  // Each case pairs an action list with the positions expected to survive. In "the page's menu",
  // the separator at 4 is dropped because nothing was kept before it. In "a text field", positions
  // 0 to 10 stay and the trailing separator and inspect item go. "a misspelt word" keeps
  // everything. In "separators alone", nothing is ever kept, so both separators go.
  const Case cases[] = {
      {"the page's menu",
       {WEBKIT_CONTEXT_MENU_ACTION_GO_BACK,
        WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD, WEBKIT_CONTEXT_MENU_ACTION_STOP,
        WEBKIT_CONTEXT_MENU_ACTION_RELOAD, kSeparator,
        WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT},
       {}},
      {"selected text",
       {WEBKIT_CONTEXT_MENU_ACTION_COPY, kSeparator,
        WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT},
       {0}},
      {"a text field",
       {WEBKIT_CONTEXT_MENU_ACTION_CUT, WEBKIT_CONTEXT_MENU_ACTION_COPY,
        WEBKIT_CONTEXT_MENU_ACTION_PASTE, WEBKIT_CONTEXT_MENU_ACTION_DELETE,
        kSeparator, WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL, kSeparator,
        WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI, kSeparator,
        WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS,
        WEBKIT_CONTEXT_MENU_ACTION_UNICODE, kSeparator,
        WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT},
       {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
      {"a misspelt word",
       {WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS,
        WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS, kSeparator,
        WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING,
        WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING, kSeparator,
        WEBKIT_CONTEXT_MENU_ACTION_PASTE},
       {0, 1, 2, 3, 4, 5, 6}},
      {"removed items between two kept ones leave one separator",
       {kSeparator, WEBKIT_CONTEXT_MENU_ACTION_COPY, kSeparator,
        WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK, kSeparator, kSeparator,
        WEBKIT_CONTEXT_MENU_ACTION_RELOAD, WEBKIT_CONTEXT_MENU_ACTION_PASTE,
        kSeparator},
       {1, 5, 7}},
      {"nothing", {}, {}},
      {"separators alone", {kSeparator, kSeparator}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Compared as whole vectors, so order and duplicates both count.
    EXPECT_EQ(kept_context_items(c.items), c.kept);
  }
}

// The menu is go-back, copy, reload, separator, select-all, separator, inspect-element. Filtering
// keeps copy, the first separator and select-all. Reload sits between copy and that separator and
// is removed; the second separator goes because no kept item follows it.
TEST(ShellContextMenu, FilterRemovesFromWebKitsMenu) {
  WebKitContextMenu* menu = webkit_context_menu_new();
  for (WebKitContextMenuAction action :
       {WEBKIT_CONTEXT_MENU_ACTION_GO_BACK, WEBKIT_CONTEXT_MENU_ACTION_COPY,
        WEBKIT_CONTEXT_MENU_ACTION_RELOAD}) {
    webkit_context_menu_append(
        menu, webkit_context_menu_item_new_from_stock_action(action));
  }
  webkit_context_menu_append(menu, webkit_context_menu_item_new_separator());
  webkit_context_menu_append(menu,
                             webkit_context_menu_item_new_from_stock_action(
                                 WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL));
  webkit_context_menu_append(menu, webkit_context_menu_item_new_separator());
  webkit_context_menu_append(menu,
                             webkit_context_menu_item_new_from_stock_action(
                                 WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT));
  // Checks the names before filtering to confirm the input order the expectations rely on.
  EXPECT_EQ(
      context_menu_names(menu),
      (std::vector<std::string>{"go-back", "copy", "reload", "separator",
                                "select-all", "separator", "inspect-element"}));
  // True because three items remain to be shown.
  EXPECT_TRUE(filter_context_menu(menu));
  EXPECT_EQ(context_menu_names(menu),
            (std::vector<std::string>{"copy", "separator", "select-all"}));

  // The same menu is reused for the case where nothing stays.
  webkit_context_menu_remove_all(menu);
  webkit_context_menu_append(menu,
                             webkit_context_menu_item_new_from_stock_action(
                                 WEBKIT_CONTEXT_MENU_ACTION_STOP));
  // A lone stop item is removed, so the call returns false and leaves zero items.
  EXPECT_FALSE(filter_context_menu(menu));
  EXPECT_EQ(webkit_context_menu_get_n_items(menu), 0u);
  g_object_unref(menu);
}

}  // namespace
}  // namespace vantrel::shell
