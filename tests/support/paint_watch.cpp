#include "tests/support/paint_watch.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>
#include <time.h>

#include <stdexcept>

namespace icondeck::testing {

namespace {

// How often the watch's thread looks whether it is to end.
constexpr int kStopCheckMs = 10;

std::int64_t NowNs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// A window gone before the watch ends (the program quit) makes the damage
// object's end an error of no consequence; Xlib's own handler would end
// the process.
int IgnoreXError(Display*, XErrorEvent*) {
    return 0;
}

}  // namespace

PaintWatch::PaintWatch(const std::string& display, const std::string& window) {
    XSetErrorHandler(IgnoreXError);
    Display* const d = XOpenDisplay(display.c_str());
    if (d == nullptr) throw std::runtime_error("paint watch: cannot connect to " + display);
    display_ = d;
    int error_base = 0;
    if (!XDamageQueryExtension(d, &event_base_, &error_base)) {
        XCloseDisplay(d);
        throw std::runtime_error("paint watch: the X server has no DAMAGE extension");
    }
    const Window drawable =
        window.empty() ? DefaultRootWindow(d) : static_cast<Window>(std::stoul(window, nullptr, 0));
    // Reported when the damage goes from none to some; the thread takes it
    // away again at each report, so the next drawing is the next paint.
    damage_ = XDamageCreate(d, drawable, XDamageReportNonEmpty);
    XSync(d, False);
    thread_ = std::thread([this] { Run(); });
}

PaintWatch::~PaintWatch() {
    stop_ = true;
    thread_.join();
    Display* const d = static_cast<Display*>(display_);
    XDamageDestroy(d, damage_);
    XSync(d, False);
    XCloseDisplay(d);
}

std::size_t PaintWatch::Count() {
    const std::lock_guard lock(mutex_);
    return times_.size();
}

std::vector<std::int64_t> PaintWatch::Times() {
    const std::lock_guard lock(mutex_);
    return times_;
}

void PaintWatch::Run() {
    Display* const d = static_cast<Display*>(display_);
    while (!stop_) {
        if (XPending(d) == 0) {
            pollfd p{ConnectionNumber(d), POLLIN, 0};
            poll(&p, 1, kStopCheckMs);
        }
        while (XPending(d) > 0) {
            XEvent event;
            XNextEvent(d, &event);
            if (event.type != event_base_ + XDamageNotify) continue;
            const std::int64_t now = NowNs();
            XDamageSubtract(d, damage_, None, None);
            XFlush(d);
            const std::lock_guard lock(mutex_);
            times_.push_back(now);
        }
    }
}

}  // namespace icondeck::testing
