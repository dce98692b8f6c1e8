// What the files of the SDL platform share: the event pump, the window's
// presentation, the keyboard's event handling, the clock, the requests to end.
// Nothing outside platform/sdl includes this.
#pragma once

#include <SDL.h>

#include <csignal>
#include <cstdint>
#include <string>
#include <string_view>

namespace icondeck::platform::sdl {

// ---- events (sdl_events.cpp) ----

// Takes every event SDL holds into the keyboard buffer and window state;
// true when there was any. Asks the display anew only when the last asking
// is older than a moment.
bool TakeInEvents();
// The same, always asking the display first: what a wait does before it
// blocks on the display's descriptor.
bool PumpAndTakeInEvents();
// SDL has just asked the X server (its event wait does).
void NoteEventsPumped();
void HandleEvent(const SDL_Event& event);

// ---- window (sdl_window.cpp) ----

SDL_Window* Window();
// Shows what changed since the last frame, unless the last frame is younger
// than one display refresh; then the changes stay pending.
void Present();
// A wait has ended, or a key was taken: work begins, and the 50 ms of
// RefreshDuringWork count from here, so a page painted right after a key is
// shown whole, not as a first cell followed by the rest one refresh later.
void NoteWaitEnded();
// Nanoseconds until a pending change may be shown; -1 when nothing waits.
std::int64_t PendingPresentDelayNs();
void HandleWindowEvent(const SDL_WindowEvent& event);
// An event of the window system itself (asked for only until the window
// manager's frame is known).
void HandleWindowSystemEvent();
void ToggleFullScreen();
// Without a window manager nobody gives the window the keyboard back once
// another window that had it has closed: the keys then go nowhere. Called
// when the pointer enters, moves or clicks over the window and when a key
// reaches it; a window without the input focus then takes it. With a window
// manager focus is the manager's business, and nothing is done.
void TakeFocusIfUnmanaged();
// The picture pixel under a point of the window; false on the black bars.
bool PicturePixelAt(int window_x, int window_y, int& x, int& y);

// A note in the window's title for a moment ("icondeck — NOTE"), then the
// program's title again: EndTitleNoteWhenDue puts it back once the moment
// is over, and TitleNoteEndsInNs (-1 for no note) tells a wait when.
void ShowTitleNote(std::string_view note);
void EndTitleNoteWhenDue();
std::int64_t TitleNoteEndsInNs();

// ---- the X connection (sdl_x11_connection.cpp) ----

// Makes a lost connection of the window's X display a NoteDisplayLost,
// without Xlib's message and exit. Other video drivers are left as they are.
void WatchDisplayLoss(SDL_Window* window);
// The window was closed normally; its connection is no longer watched.
void ForgetDisplay();
// The descriptor of the window's X connection; -1 with another driver.
int DisplayFd();
// The window's title as UTF-8, set on an X display; false, and nothing
// done, with another video driver.
bool SetX11WindowTitle(SDL_Window* window, const std::string& title);
// Whether a window manager runs on the window's X display; true with another
// video driver, which leaves focus to the desktop.
bool X11WindowManagerRunning(SDL_Window* window);

// ---- keyboard (sdl_keyboard.cpp) ----

void HandleKeyDown(const SDL_KeyboardEvent& event);
void HandleTextInput(const SDL_TextInputEvent& event);
// A notch of the wheel pages as PAGE DOWN (down) or PAGE UP (up) does; a
// left click on the picture is kept for TakeClick.
void HandleMouseWheel(const SDL_MouseWheelEvent& event);
void HandleMouseButton(const SDL_MouseButtonEvent& event);

// ---- screenshot key (sdl_screenshot.cpp) ----

// The shown picture as icondeck-YYYYMMDD-HHMMSS.png where the desktop keeps
// pictures, its name in the title for a moment.
void SaveScreenshot();

// ---- clock (sdl_timer.cpp) ----

// CLOCK_MONOTONIC in nanoseconds.
std::int64_t NowNs();

// ---- process (sdl_process.cpp) ----

// Blocks SIGINT, SIGTERM and SIGHUP in this thread and every thread started
// after it; one that arrives waits for the watcher. Called before SDL starts
// any thread.
void BlockEndSignals();
// Starts the thread that takes the blocked signals: each becomes a request
// to end that wakes the current wait. Called once SDL's video part is up:
// while a process has one thread, the C library reads files without
// locking them, and the input method's start reads its Compose table a
// character at a time.
void StartSignalWatch();
// Whether the watcher may push its wake-up event: only while SDL's event
// queue is up (the window is open).
void AllowWakeEvents(bool allowed);
// Readable once a signal has arrived; for waits without a window.
int WakeFd();
// The window's close button asks the program to end with status 0.
void RequestQuit(int status);
// The exit status of a hang-up, which a lost display ends with as well.
inline constexpr int kHangUpStatus = 128 + SIGHUP;
// The connection to the display is gone (window killed, X server ended):
// a plain line on stderr, and a request to end as a hang-up does. Every
// later SDL video call is skipped.
void NoteDisplayLost();
bool DisplayLost();

// ---- sound (sdl_sound.cpp) ----

// Closes the audio device once its tone has played, so no audio thread
// runs while the program waits.
void CloseAudioWhenDone();
void CloseAudio();
// Nanoseconds until the queued tone is out; -1 when no device is open.
std::int64_t AudioDoneInNs();

// ---- quiet probing (sdl_process.cpp) ----

// While one lives, descriptor 2 is on /dev/null: the display and audio
// libraries print their probing complaints there (XDG_RUNTIME_DIR, ALSA),
// which say nothing a user could act on. SDL's own reason for a failure is
// still read with SDL_GetError.
class StderrMuted {
  public:
    StderrMuted();
    ~StderrMuted();
    StderrMuted(const StderrMuted&) = delete;
    StderrMuted& operator=(const StderrMuted&) = delete;

  private:
    int saved_ = -1;
};

}  // namespace icondeck::platform::sdl
