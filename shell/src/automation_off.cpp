// The program users run: no remote control. One archive member on its own,
// so that the test program's automation_on.cpp takes its place at link time.
#include "automation.hpp"

namespace vantrel::shell {

bool automation_requested() { return false; }

void attach_automation(WebKitWebContext*, WebKitWebView*,
                       WebKitUserContentManager*) {}

void attach_probe(WebKitWebView*) {}

bool single_instance_wanted() { return true; }

void note_context_menu(WebKitWebView*, const std::vector<std::string>&,
                       const std::vector<std::string>&) {}

void note_page_text_copied(size_t) {}

void adjust_served_file(ServedFile&) {}

std::optional<std::string> picked_folder_override() { return std::nullopt; }

}  // namespace vantrel::shell
