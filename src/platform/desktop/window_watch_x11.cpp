#include "platform/desktop/window_watch_x11.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace tavolen::platform::desktop {
namespace {

int IgnoreXError(Display*, XErrorEvent*) { return 0; }

class XWindowWatch : public WindowWatch {
 public:
  ~XWindowWatch() override {
    if (display_ != nullptr) XCloseDisplay(display_);
  }
  bool CanLook() override { return Open(); }
  bool Shown(const std::vector<long>& processes, const std::string& fileName) override {
    if (!Open()) return false;
    int (*before)(Display*, XErrorEvent*) = XSetErrorHandler(IgnoreXError);
    const bool shown = Look(DefaultRootWindow(display_), processes, fileName, 0);
    XSync(display_, False);
    XSetErrorHandler(before);
    return shown;
  }

 private:
  bool Open() {
    if (display_ == nullptr && !tried_) {
      tried_ = true;
      display_ = XOpenDisplay(nullptr);
      if (display_ != nullptr) {
        pidAtom_ = XInternAtom(display_, "_NET_WM_PID", False);
        nameAtom_ = XInternAtom(display_, "_NET_WM_NAME", False);
        utf8Atom_ = XInternAtom(display_, "UTF8_STRING", False);
      }
    }
    return display_ != nullptr;
  }

  std::optional<long> WindowPid(Window w) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::optional<long> pid;
    if (XGetWindowProperty(display_, w, pidAtom_, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) ==
            Success &&
        data != nullptr && format == 32 && count == 1) {
      pid = static_cast<long>(*reinterpret_cast<unsigned long*>(data));
    }
    if (data != nullptr) XFree(data);
    return pid;
  }

  std::string WindowTitle(Window w) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string title;
    if (XGetWindowProperty(display_, w, nameAtom_, 0, 1024, False, utf8Atom_, &type, &format, &count, &after,
                           &data) == Success &&
        data != nullptr && format == 8) {
      title.assign(reinterpret_cast<char*>(data), count);
    }
    if (data != nullptr) XFree(data);
    if (title.empty()) {
      char* name = nullptr;
      if (XFetchName(display_, w, &name) != 0 && name != nullptr) {
        title = name;
        XFree(name);
      }
    }
    return title;
  }

  // Top-level windows lie below the root, or one or two levels further down
  // inside a window manager's frames.
  bool Look(Window w, const std::vector<long>& processes, const std::string& fileName, int depth) {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display_, w, &root, &parent, &children, &count) == 0) return false;
    bool shown = false;
    for (unsigned int i = 0; i < count && !shown; ++i) {
      XWindowAttributes attributes{};
      if (XGetWindowAttributes(display_, children[i], &attributes) == 0 || attributes.map_state != IsViewable) {
        continue;
      }
      const auto pid = WindowPid(children[i]);
      if (pid && std::find(processes.begin(), processes.end(), *pid) != processes.end()) {
        shown = true;
      } else if (!fileName.empty() && WindowTitle(children[i]).find(fileName) != std::string::npos) {
        shown = true;
      } else if (depth < 3) {
        shown = Look(children[i], processes, fileName, depth + 1);
      }
    }
    if (children != nullptr) XFree(children);
    return shown;
  }

  Display* display_ = nullptr;
  bool tried_ = false;
  Atom pidAtom_ = None, nameAtom_ = None, utf8Atom_ = None;
};

}  // namespace

std::unique_ptr<WindowWatch> NewXWindowWatch() { return std::make_unique<XWindowWatch>(); }

}  // namespace tavolen::platform::desktop
