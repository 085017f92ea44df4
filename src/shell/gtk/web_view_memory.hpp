#pragma once
// What the web view may keep in memory. The page is one local document, so the caches of a browser buy
// nothing; and without a GPU, hardware acceleration means software GL (Mesa's llvmpipe), which maps a
// whole compiler into the UI and web processes to draw one page that plain software drawing handles.
// WebKit also watches memory to shed caches near a limit this one page never nears: the window process
// reads the system's memory files every 5 s on a thread of its own (/proc/self/cgroup a byte at a time),
// and the web and network processes walk their own memory maps every 30 s (a fifth of the idle web
// process's CPU). Neither buys anything for one local document, so the watch is switched off.
#include <webkit2/webkit2.h>

#include <filesystem>

namespace durnavel::gtk {

// True when `dri` holds a render node (renderD*): a GPU that the web view can draw with.
bool has_render_node(const std::filesystem::path& dri = "/dev/dri");

// Switches WebKit's memory watch off for the web views made afterwards, unless the environment already
// says otherwise. It sets an environment variable that WebKit reads when its first web context is made, so
// it must run while this process has a single thread (GtkShell::prepare_process).
void switch_off_memory_watch();

void apply_memory_policy(WebKitWebContext* context, WebKitSettings* settings);

}  // namespace durnavel::gtk
