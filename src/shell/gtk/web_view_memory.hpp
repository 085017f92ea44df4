#pragma once
// What the web view may keep in memory. The page is one local document, so the caches of a browser buy
// nothing; and without a GPU, hardware acceleration means software GL (Mesa's llvmpipe), which maps a
// whole compiler into the UI and web processes to draw one page that plain software drawing handles.
#include <webkit2/webkit2.h>

#include <filesystem>

namespace durnavel::gtk {

// True when `dri` holds a render node (renderD*): a GPU that the web view can draw with.
bool has_render_node(const std::filesystem::path& dri = "/dev/dri");

void apply_memory_policy(WebKitWebContext* context, WebKitSettings* settings);

}  // namespace durnavel::gtk
