#pragma once
// GLib's, GTK's and WebKit's own messages in the program's log.

namespace durnavel::gtk {

// Sends every GLib message (GTK's and WebKit's among them) to the program's log, under the domain it comes
// from, at the level that matches its own. GLib takes a writer once per process: later calls do nothing.
void send_glib_messages_to_log();

}  // namespace durnavel::gtk
