// One running copy per user session, as a desktop program is: the first
// start owns the application id on the session bus; a later start asks it to
// show its window and ends without touching anything of its own.
#pragma once

#include <gtk/gtk.h>

#include <string>

namespace vantrel::shell {

// Registers `app_id` on the session bus. True when this process is the one
// copy, or runs alone (no session bus, or the test program not asked to be
// unique); false when another copy runs: it has been asked to present its
// window, and the request is on the bus when this returns. Call once, on the
// main thread, before anything else of the program is loaded.
bool claim_instance(const std::string& app_id);

// A later start's request presents `window` from now on. Main thread.
void present_on_activation(GtkWindow* window);

}  // namespace vantrel::shell
