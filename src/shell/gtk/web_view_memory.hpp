#pragma once
// What the web view may keep in memory. The page is one local document, so the caches of a browser buy
// nothing; and without a GPU, hardware acceleration means software GL (Mesa's llvmpipe), which maps a
// whole compiler into the UI and web processes to draw one page that plain software drawing handles.
// WebKit's web and network processes also measure their own memory every 30 s (the web process by walking
// /proc/self/smaps, a fifth of its idle CPU here) to shed caches near a limit this one page never nears.
#include <webkit2/webkit2.h>

#include <filesystem>

namespace durnavel::gtk {

// True when `dri` holds a render node (renderD*): a GPU that the web view can draw with.
bool has_render_node(const std::filesystem::path& dri = "/dev/dri");

// How often the web and network processes measure their memory.
inline constexpr double kMemoryPollSeconds = 300;

// A web context whose processes measure their memory every kMemoryPollSeconds. The network process's
// settings are global: they apply to network processes started after this call.
WebKitWebContext* new_web_context();

void apply_memory_policy(WebKitWebContext* context, WebKitSettings* settings);

}  // namespace durnavel::gtk
