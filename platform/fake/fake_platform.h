// Test controls of the scripted platform: keys and events fed to the program
// when it waits, virtual ticks that pass at once, the bell counted.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace icondeck::fake {

// Thrown by EndProcess so a test can see the exit status.
struct ProcessEnded {
    int status;
};

// Empty keyboard and script, tick 0, counters 0, no quit request.
void Reset();

// A report already in the keyboard buffer (typed ahead), with its key-down.
void QueueKey(std::uint8_t character, std::uint8_t scan);

// Script items, taken one per wait of the program for an event.
void ScriptKey(std::uint8_t character, std::uint8_t scan);
void ScriptText(std::string_view text);  // each character as a key, scan 0
void ScriptModifierDown();               // SHIFT alone: a key-down, no report
void ScriptBreak();                      // CTRL+BREAK
void ScriptPauseKey();                   // PAUSE
void ScriptQuit(int status);             // window closed / signal
void ScriptOutOfMemory();                // the wait fails with std::bad_alloc
void ScriptTimeout();                    // a wait that ends with no event
// At this point of the script, a copy of the shown picture is kept.
void ScriptSnapshot();
// A left click on the picture at pixel (x, y).
void ScriptClick(std::int16_t x, std::int16_t y);

// A key going down at a given virtual tick, for timing pauses.
void ScheduleKeyAtTick(std::uint32_t tick, std::uint8_t character, std::uint8_t scan);
// A copy of the picture kept when the virtual clock reaches a tick (during a
// pause, which takes no script items).
void ScheduleSnapshotAtTick(std::uint32_t tick);

// The pictures kept by ScriptSnapshot, 640 x 480 colour indices each.
const std::vector<std::vector<std::uint8_t>>& Snapshots();
std::vector<std::uint8_t> CurrentPicture();

// Whether OpenWindow succeeds (true after Reset).
void SetWindowAvailable(bool available);
bool WindowOpen();

// Every title the program gave the window, in order.
const std::vector<std::string>& Titles();
// Every message window the program showed, as its title, a new line and its
// text; each closes at once.
const std::vector<std::string>& Messages();
// What the program asked of the window's scales (false after Reset).
bool WholeScalesOnly();

int BellCount();
std::uint32_t Ticks();
bool ScriptDone();
// How many times the program slept in WaitForEvent.
int EventWaits();

// Whether the error prompt is shown (false after Reset: the scripted
// platform counts as redirected).
void SetPromptAllowed(bool allowed);

// What happens when the program waits and the script is empty: by default a
// std::logic_error is thrown; with this set, the process ends with status.
void EndWhenScriptRunsOut(int status);

}  // namespace icondeck::fake
