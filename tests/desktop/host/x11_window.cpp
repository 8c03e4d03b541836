#include <gtest/gtest.h>  // before Xlib (see the header)

#include "x11_window.hpp"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace sl::test {

namespace {

int noXErrors(Display*, XErrorEvent*) { return 0; }

std::string windowTitle(Display* d, Window w) {
    Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    Atom netName = XInternAtom(d, "_NET_WM_NAME", False);
    Atom type;
    int format;
    unsigned long n, after;
    unsigned char* data = nullptr;
    std::string title;
    if (XGetWindowProperty(d, w, netName, 0, 1024, False, utf8, &type, &format, &n, &after, &data) == Success &&
        data) {
        title.assign(reinterpret_cast<char*>(data), n);
        XFree(data);
    }
    return title;
}

void collect(Display* d, Window root, const char* title, std::vector<Window>& out) {
    Window r, parent, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(d, root, &r, &parent, &children, &count)) return;
    for (unsigned int i = 0; i < count; ++i) {
        if (windowTitle(d, children[i]) == title) {
            XWindowAttributes a;
            if (XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable) out.push_back(children[i]);
        }
        collect(d, children[i], title, out);
    }
    if (children) XFree(children);
}

}  // namespace

void ignoreXErrors() { XSetErrorHandler(noXErrors); }

std::vector<Window> windowsTitled(Display* d, const char* title) {
    std::vector<Window> out;
    collect(d, DefaultRootWindow(d), title, out);
    return out;
}

std::optional<Window> findWindow(Display* d, const char* title) {
    auto all = windowsTitled(d, title);
    if (all.empty()) return std::nullopt;
    return all.front();
}

double paperShare(Display* d, Window w) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, w, &a)) return 0;
    XImage* img = XGetImage(d, w, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
    if (!img) return 0;
    long paper = 0;
    for (int y = 0; y < a.height; y += 4)
        for (int x = 0; x < a.width; x += 4)
            if ((XGetPixel(img, x, y) & 0xFFFFFF) == 0xFAF8F5) ++paper;
    XDestroyImage(img);
    return static_cast<double>(paper) / ((a.width / 4 + 1) * (a.height / 4 + 1));
}

Geometry geometryOf(Display* d, Window w) {
    XWindowAttributes a{};
    XGetWindowAttributes(d, w, &a);
    int x = 0, y = 0;
    Window child;
    XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &x, &y, &child);
    return {x, y, a.width, a.height};
}

int stackingIndex(Display* d, Window w) {
    Window r, parent, *children = nullptr;
    unsigned int count = 0;
    int found = -1;
    if (!XQueryTree(d, DefaultRootWindow(d), &r, &parent, &children, &count)) return -1;
    for (unsigned int i = 0; i < count; ++i)
        if (children[i] == w) found = static_cast<int>(i);
    if (children) XFree(children);
    return found;
}

void requestClose(Display* d, Window w) {
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = w;
    ev.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    ev.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, w, False, NoEventMask, &ev);
    XFlush(d);
}

void typeWithControl(Display* d, Window w, unsigned long keysym) {
    Geometry g = geometryOf(d, w);
    XTestFakeMotionEvent(d, -1, g.x + g.width / 2, g.y + g.height / 2, CurrentTime);
    XSetInputFocus(d, w, RevertToPointerRoot, CurrentTime);
    XSync(d, False);
    KeyCode ctrl = XKeysymToKeycode(d, XK_Control_L);
    KeyCode key = XKeysymToKeycode(d, keysym);
    XTestFakeKeyEvent(d, ctrl, True, CurrentTime);
    XTestFakeKeyEvent(d, key, True, CurrentTime);
    XTestFakeKeyEvent(d, key, False, CurrentTime);
    XTestFakeKeyEvent(d, ctrl, False, CurrentTime);
    XSync(d, False);
}

std::vector<pid_t> processesMentioning(const std::string& needle) {
    std::vector<pid_t> out;
    DIR* proc = ::opendir("/proc");
    if (!proc) return out;
    while (dirent* e = ::readdir(proc)) {
        pid_t pid = std::atoi(e->d_name);
        if (pid <= 0 || pid == ::getpid()) continue;
        std::ifstream in(std::string("/proc/") + e->d_name + "/cmdline", std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        if (s.str().find(needle) != std::string::npos) out.push_back(pid);
    }
    ::closedir(proc);
    return out;
}

}  // namespace sl::test
