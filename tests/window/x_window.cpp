// An application's window as the X server holds it, for the window tests: its screenshot (the web driver's
// own waits for the page to present a frame, and on a still page it waited for minutes) and a real click
// of the pointer (the driver's clicks reach the page but never open the web view's own menu).
//
//   x-window raise PID            raises the shown window of process PID above every other window
//   x-window save PID FILE        saves what the screen shows of that window as a PNG
//   x-window right-click PID X Y  clicks the right button at X, Y of that window
//
// The window is the largest mapped top-level window whose _NET_WM_PID is PID. Saving reads the screen, not
// the window's own contents: windows overlap on a display without a window manager, so raise it first.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <png.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

struct Shown {
  Window window;
  int x, y, width, height;  // on the root window
};

std::optional<long> window_pid(Display* display, Window window) {
  const Atom pid_atom = XInternAtom(display, "_NET_WM_PID", True);
  if (pid_atom == None) return std::nullopt;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, window, pid_atom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after,
                         &data) != Success)
    return std::nullopt;
  std::optional<long> pid;
  if (data && type == XA_CARDINAL && format == 32 && count == 1) pid = *reinterpret_cast<long*>(data);
  if (data) XFree(data);
  return pid;
}

std::optional<Shown> shown_window_of(Display* display, long pid) {
  const Window root = DefaultRootWindow(display);
  Window root_back = 0, parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display, root, &root_back, &parent, &children, &count)) return std::nullopt;
  std::optional<Shown> best;
  for (unsigned int i = 0; i < count; ++i) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, children[i], &attributes) || attributes.map_state != IsViewable)
      continue;
    if (window_pid(display, children[i]) != pid) continue;
    if (best && best->width * best->height >= attributes.width * attributes.height) continue;
    best = Shown{children[i], attributes.x, attributes.y, attributes.width, attributes.height};
  }
  if (children) XFree(children);
  return best;
}

int channel(unsigned long pixel, unsigned long mask) {
  if (!mask) return 0;
  int shift = 0;
  while (!((mask >> shift) & 1)) ++shift;
  const unsigned long max = mask >> shift;
  return static_cast<int>(((pixel & mask) >> shift) * 255 / max);
}

bool save_png(Display* display, const Shown& shown, const char* file) {
  // Only the part on the screen can be read.
  const int screen_width = DisplayWidth(display, DefaultScreen(display));
  const int screen_height = DisplayHeight(display, DefaultScreen(display));
  const int left = std::max(shown.x, 0), top = std::max(shown.y, 0);
  const int right = std::min(shown.x + shown.width, screen_width);
  const int bottom = std::min(shown.y + shown.height, screen_height);
  if (right <= left || bottom <= top) {
    std::fprintf(stderr, "x-window: the window is off the screen\n");
    return false;
  }
  XImage* image = XGetImage(display, DefaultRootWindow(display), left, top, right - left, bottom - top,
                            AllPlanes, ZPixmap);
  if (!image) {
    std::fprintf(stderr, "x-window: the screen could not be read\n");
    return false;
  }
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(image->width) * image->height * 3);
  std::size_t at = 0;
  for (int y = 0; y < image->height; ++y)
    for (int x = 0; x < image->width; ++x) {
      const unsigned long pixel = XGetPixel(image, x, y);
      rgb[at++] = static_cast<std::uint8_t>(channel(pixel, image->red_mask));
      rgb[at++] = static_cast<std::uint8_t>(channel(pixel, image->green_mask));
      rgb[at++] = static_cast<std::uint8_t>(channel(pixel, image->blue_mask));
    }
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image->width);
  png.height = static_cast<png_uint_32>(image->height);
  png.format = PNG_FORMAT_RGB;
  XDestroyImage(image);
  if (!png_image_write_to_file(&png, file, 0, rgb.data(), 0, nullptr)) {
    std::fprintf(stderr, "x-window: %s\n", png.message);
    return false;
  }
  return true;
}

}  // namespace

// A press and release of the right button at `x`, `y` of the window, as the pointer makes them.
bool right_click(Display* display, const Shown& shown, int x, int y) {
  int event_base = 0, error_base = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(display, &event_base, &error_base, &major, &minor)) {
    std::fprintf(stderr, "x-window: the X server has no XTEST extension\n");
    return false;
  }
  XTestFakeMotionEvent(display, DefaultScreen(display), shown.x + x, shown.y + y, CurrentTime);
  XTestFakeButtonEvent(display, 3, True, CurrentTime);
  XTestFakeButtonEvent(display, 3, False, 20);
  XSync(display, False);
  return true;
}

int main(int argc, char** argv) {
  const std::string action = argc > 1 ? argv[1] : "";
  if (!((action == "raise" && argc == 3) || (action == "save" && argc == 4) ||
        (action == "right-click" && argc == 5))) {
    std::fprintf(stderr,
                 "usage: x-window raise PID | x-window save PID FILE | x-window right-click PID X Y\n");
    return 2;
  }
  const long pid = std::strtol(argv[2], nullptr, 10);
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "x-window: no X display\n");
    return 1;
  }
  const auto shown = shown_window_of(display, pid);
  int code = 0;
  if (!shown) {
    std::fprintf(stderr, "x-window: process %ld shows no window\n", pid);
    code = 1;
  } else if (action == "raise") {
    XRaiseWindow(display, shown->window);
    XSync(display, False);
  } else if (action == "save" ? !save_png(display, *shown, argv[3])
                              : !right_click(display, *shown, std::atoi(argv[3]), std::atoi(argv[4]))) {
    code = 1;
  }
  XCloseDisplay(display);
  return code;
}
