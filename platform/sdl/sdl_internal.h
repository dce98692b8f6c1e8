// What the files of the SDL platform share: the event pump, the window's
// presentation, the keyboard's event handling, the clock and the signal flag.
// Nothing outside platform/sdl includes this.
#pragma once

#include <SDL.h>

#include <cstdint>

namespace icondeck::platform::sdl {

// ---- events (sdl_events.cpp) ----

// Takes every event SDL holds into the keyboard buffer and window state;
// true when there was any.
bool TakeInEvents();
// SDL has just asked the X server (its event wait does).
void NoteEventsPumped();
void HandleEvent(const SDL_Event& event);

// ---- window (sdl_window.cpp) ----

SDL_Window* Window();
// Shows what changed since the last frame, unless the last frame is younger
// than one display refresh; then the changes stay pending.
void Present();
// A wait has ended: work begins, and the 50 ms of RefreshDuringWork count from
// here, so a page painted right after a key is shown whole, not as a first
// cell followed by the rest one refresh later.
void NoteWaitEnded();
// Nanoseconds until a pending change may be shown; -1 when nothing waits.
std::int64_t PendingPresentDelayNs();
void HandleWindowEvent(const SDL_WindowEvent& event);
// An event of the window system itself (asked for only until the window
// manager's frame is known).
void HandleWindowSystemEvent();
void ToggleFullScreen();

// ---- keyboard (sdl_keyboard.cpp) ----

void HandleKeyDown(const SDL_KeyboardEvent& event);
void HandleTextInput(const SDL_TextInputEvent& event);

// ---- screenshot key (sdl_screenshot.cpp) ----

// The shown picture as icondeck-YYYYMMDD-HHMMSS.png in the current directory.
void SaveScreenshot();

// ---- clock (sdl_timer.cpp) ----

// CLOCK_MONOTONIC in nanoseconds.
std::int64_t NowNs();

// ---- process (sdl_process.cpp) ----

// SIGINT, SIGTERM and SIGHUP only set a flag; waits look at it.
void InstallSignalHandlers();
bool SignalArrived();
// The window's close button asks the program to end with status 0.
void RequestQuit(int status);

// ---- sound (sdl_sound.cpp) ----

// Closes the audio device once its tone has played, so no audio thread
// runs while the program waits.
void CloseAudioWhenDone();
void CloseAudio();

}  // namespace icondeck::platform::sdl
