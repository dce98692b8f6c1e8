// The paints of a window, or of the whole screen, as the X server reports
// them (the DAMAGE extension): how a test or a bench sees a program show a
// frame from outside it, without the program's help.
//
//   PaintWatch paints(x.Display(), x.FindWindow());  // one window
//   PaintWatch screen(x.Display());                  // everything, also a
//                                                    // window still to come
//   std::size_t n = paints.Count();
//
// A paint is the window's pixels drawn on since the watch last looked: the
// drawing of one frame, which reaches the server at once, counts once.
// Each is stamped as it arrives, by a thread of the watch's own, so the
// times hold while the caller waits or runs X tools. Failures to watch
// (no server, no DAMAGE extension) throw std::runtime_error.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace icondeck::testing {

class PaintWatch {
  public:
    // display as XvfbSession::Display() gives it; window an id as
    // FindWindow() gives it, "" for the whole screen (the root window).
    explicit PaintWatch(const std::string& display, const std::string& window = "");
    ~PaintWatch();
    PaintWatch(const PaintWatch&) = delete;
    PaintWatch& operator=(const PaintWatch&) = delete;

    // The paints so far.
    std::size_t Count();
    // When each paint so far arrived, in nanoseconds of CLOCK_MONOTONIC.
    std::vector<std::int64_t> Times();

  private:
    void Run();

    void* display_ = nullptr;  // Display*, kept out of this header with Xlib's names
    unsigned long damage_ = 0;
    int event_base_ = 0;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<std::int64_t> times_;
    std::thread thread_;
};

}  // namespace icondeck::testing
