// The window's X connection: its descriptor, on which the waits block, its
// loss, and the protocol errors that are no reason to end.
//
// Losing the display: the X server ended, or the window's connection was
// killed (xkill, xdotool windowkill). Xlib's own reaction is to print its
// message and exit with status 1 from inside whatever call noticed, which
// leaves the program's scratch file behind. Here the loss is a request to end
// as a hang-up is: Xlib marks the connection as failed, its later calls on it
// return at once, the wait that noticed returns, and the program ends on its
// usual way out. (SDL's own event wait would not return: it keeps polling
// the dead connection. So the waits poll the descriptor themselves.)
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdlib>
#include <string>

#include "platform/sdl/sdl_internal.h"

namespace icondeck::platform::sdl {

namespace {

// The window's connection.
Display* watched = nullptr;
// The protocol error handler found when the window opened (SDL's, which ends
// in Xlib's: a message and exit status 1).
XErrorHandler earlier_error_handler = nullptr;

// A request that names a window which is gone (a window closing while a
// message to it is on its way, another client's window that went away)
// fails with BadWindow. That is no reason to end the program, least of all
// with Xlib's exit that leaves the scratch file behind: the request simply
// had no effect. Other errors go on to the handler found before.
int OnProtocolError(Display* display, XErrorEvent* error) {
    if (error->error_code == BadWindow) return 0;
    return earlier_error_handler != nullptr ? earlier_error_handler(display, error) : 0;
}

int OnIoError(Display* display) {
    NoteDisplayLost();
    if (display != watched) {
        // SDL's second connection, which only carries the wake-up of a wait,
        // failed first: it has no exit handler of ours, and Xlib would exit
        // with 1 after this returns. The same server is gone for the window.
        std::_Exit(kHangUpStatus);
    }
    return 0;  // nothing printed: NoteDisplayLost said it plainly
}

void OnIoErrorExit(Display*, void*) {
    // Returning leaves the connection marked as failed instead of exiting.
}

}  // namespace

void WatchDisplayLoss(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return;
    watched = info.info.x11.display;
    const XErrorHandler found = XSetErrorHandler(OnProtocolError);
    if (found != OnProtocolError) earlier_error_handler = found;
    XSetIOErrorHandler(OnIoError);
    XSetIOErrorExitHandler(watched, OnIoErrorExit, nullptr);
}

void ForgetDisplay() {
    watched = nullptr;
}

int DisplayFd() {
    return watched == nullptr ? -1 : ConnectionNumber(watched);
}

namespace {

// The window's X display and id; false with another video driver.
bool X11WindowOf(SDL_Window* window, Display*& display, ::Window& xwindow) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) {
        return false;
    }
    display = info.info.x11.display;
    xwindow = info.info.x11.window;
    return true;
}

}  // namespace

bool SetX11WindowTitle(SDL_Window* window, const std::string& title) {
    Display* display = nullptr;
    ::Window xwindow = 0;
    if (!X11WindowOf(window, display, xwindow)) return false;
    // The title as UTF-8 bytes, in both the EWMH name and the ICCCM one, so
    // that no conversion through the C library's locale is needed (it would
    // take the locale's tables, and the program keeps the "C" locale). Both
    // atoms in one round trip to the server.
    char utf8_string_name[] = "UTF8_STRING";
    char net_wm_name_name[] = "_NET_WM_NAME";
    char* names[] = {utf8_string_name, net_wm_name_name};
    Atom atoms[2] = {None, None};
    if (XInternAtoms(display, names, 2, False, atoms) == 0) return true;
    const auto* bytes = reinterpret_cast<const unsigned char*>(title.data());
    const int length = static_cast<int>(title.size());
    for (const Atom property : {atoms[1], XA_WM_NAME}) {
        XChangeProperty(display, xwindow, property, atoms[0], 8, PropModeReplace, bytes, length);
    }
    XFlush(display);
    return true;
}

bool X11WindowManagerRunning(SDL_Window* window) {
    Display* display = nullptr;
    ::Window xwindow = 0;
    if (!X11WindowOf(window, display, xwindow)) return true;
    // A window manager that follows the desktop's conventions names its own
    // check window on the root window; the name is there only while it runs.
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None) return false;
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long left = 0;
    unsigned char* data = nullptr;
    const int got = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False,
                                       XA_WINDOW, &type, &format, &items, &left, &data);
    const bool running = got == Success && type == XA_WINDOW && items == 1;
    if (data != nullptr) XFree(data);
    return running;
}

}  // namespace icondeck::platform::sdl
