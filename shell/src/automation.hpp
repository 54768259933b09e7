// Remote control of the window by WebDriver, for the end-to-end tests only.
// The program users run links automation_off.cpp, where nothing can turn it
// on; the test program links automation/automation_on.cpp instead, which is
// turned on at run time by VANTREL_AUTOMATION=1.
#pragma once

#include <webkit2/webkit2.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace vantrel::shell {

struct ServedFile;

// Whether this run is driven by WebDriver.
bool automation_requested();

// Lets the driver's session take `view` (made with
// "is-controlled-by-automation"), and quits when the driver closes it.
void attach_automation(WebKitWebContext* context, WebKitWebView* view,
                       WebKitUserContentManager* content);

// A remote control of the page for the window tests that outlives its web
// process (a WebDriver session ends with it); nothing in the program users
// run.
void attach_probe(WebKitWebView* view);

// Whether a second start hands over to the first: always in the program
// users run; in the test program only when a test asks for it, since the
// driver starts copies of its own side by side.
bool single_instance_wanted();

// A test hook on each context menu: the default items offered and the ones
// left to show.
void note_context_menu(WebKitWebView* view,
                       const std::vector<std::string>& offered,
                       const std::vector<std::string>& shown);

// A test hook on each message copied out of the page's script engine: its
// size in bytes.
void note_page_text_copied(size_t bytes);

// A test hook on every answer of the app scheme.
void adjust_served_file(ServedFile& file);

// The folder picker's answer set by the window tests, in place of the
// desktop's dialog: a path, or an empty text for a cancelled pick. Empty
// (no override) in the program users run.
std::optional<std::string> picked_folder_override();

}  // namespace vantrel::shell
