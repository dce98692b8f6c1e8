// The machine services that the rest of the program needs: a window showing
// the planar screen, BIOS-style key reports, the 18.2 Hz tick, the bell, and
// process end. Two implementations exist, chosen when linking: platform/sdl/
// for the browser program, platform/fake/ (scripted, virtual time) for the
// tests. The tools open no window and call none of them. The services of
// the process itself, for every program, are process.h.
#pragma once

#include <cstdint>
#include <string_view>

namespace icondeck::platform {

// ---- display ----

// Opens the window that shows offsets 0..38399 of Screen() through the
// palette. False when no window can be had (no display).
bool OpenWindow();
void CloseWindow();
bool WindowIsOpen();
// During long work: shows what changed if the last frame is older than 50 ms.
void RefreshDuringWork();
// The picture is finished (a page painted whole) while work goes on: it is
// shown now, or, when the last frame is younger than one display refresh,
// by the first RefreshDuringWork once that refresh has passed.
void ShowFinishedPicture();
// The window's title, UTF-8 (a byte that is not becomes U+FFFD); kept for a
// window opened later.
void SetWindowTitle(std::string_view title);
// Whether the picture keeps to whole multiples of 640 x 480 (at least 1);
// otherwise it fills the window at 4:3, scaled sharply between them. Set
// before the window opens.
void SetWholeScalesOnly(bool whole_only);
// A message window of its own beside the picture's (or, before the window
// opens, alone), with a title, the text and a button to close it; returns
// once it is closed. Nothing without a display.
void ShowMessageWindow(std::string_view title, std::string_view text);

// ---- keyboard ----

// One BIOS keyboard report: character code and scan code.
struct KeyReport {
    std::uint8_t character;
    std::uint8_t scan;
};

// Takes the oldest report from the 15-report keyboard buffer, after taking in
// pending window events. Never waits. The mouse wheel's notches come as
// PAGE DOWN (down) and PAGE UP (up) reports, each a key press.
bool TakeKeyReport(KeyReport& report);
// Puts a report at the end of the keyboard buffer, as if typed (without a
// key-down event); false, and nothing stored, when the buffer is full.
bool StoreKeyReport(KeyReport report);
// The timeout of a wait that only an event ends: a key, a window event, or a
// request to end (a signal or a lost display wakes the wait at once).
constexpr int kNoTimeout = -1;
// Shows the picture, then sleeps until an event arrives or timeout_ms pass
// (kNoTimeout: until an event, however long that takes).
void WaitForEvent(int timeout_ms);
// Number of key-down events since start, SHIFT, CTRL and ALT alone included.
std::uint32_t KeyDownCount();
// CTRL+BREAK never becomes a report: it leaves a pending break.
bool BreakPending();
void ClearPendingBreak();
// PAUSE alone leaves a pending pause; returns whether one was pending and clears it.
bool TakePendingPause();

// ---- pointer ----

// A left click on the picture, in its pixels (x 0..639, y 0..479).
struct Click {
    std::int16_t x;
    std::int16_t y;
};

// Takes the latest left click on the picture not yet taken, after taking in
// pending window events; a newer click replaces an older one. Never waits.
bool TakeClick(Click& click);

// ---- timer ----

// Ticks of 65536 / 1193182 s since start-up.
std::uint32_t TickCount();
// Shows the picture, then sleeps until the next tick or an event.
void WaitForTickOrEvent();

// ---- sound ----

// A short tone that does not block; silence without an audio device.
void Bell();

// ---- console and process ----

// True when the error prompt can be answered: the program has its window.
bool PromptAllowed();
// -1 while nothing asks the program to end; otherwise the exit status that the
// request carries: 0 for a closed window, 128 + n for signal n, 129 (as for
// SIGHUP) when the display was lost.
int QuitRequest();
[[noreturn]] void EndProcess(int status);

}  // namespace icondeck::platform
