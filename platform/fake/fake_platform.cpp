// The scripted platform for tests. Keys reach the program only when it waits
// for an event, one script item per wait; time is virtual, so a pause costs
// no wall time; the screen is read straight from the model.
#include "platform/fake/fake_platform.h"

#include <deque>
#include <map>
#include <new>
#include <optional>
#include <set>
#include <stdexcept>

#include "gfx/planar_screen.h"

namespace icondeck::fake {

namespace {

// What one script entry does when WaitForEvent takes it. Key, ModifierDown, Break and PauseKey
// raise the key-down count; Snapshot alone does not end the wait; OutOfMemory ends it by throwing.
enum class ItemKind {
    Key,
    ModifierDown,
    Break,
    PauseKey,
    Quit,
    Timeout,
    Snapshot,
    OutOfMemory,
    Click,
};

// The Script functions fill this by position, so the field order matters: ScriptClick passes {0,
// 0} and 0 just to reach the fourth field. WaitForEvent reads report for Key, status for Quit and
// click for Click.
struct Item {
    ItemKind kind;
    platform::KeyReport report{0, 0};
    int status = 0;
    platform::Click click{0, 0};
};

// With 15 reports waiting, KeyGoesDown drops the sixteenth with a bell, while StoreKeyReport
// refuses it silently.
constexpr std::size_t kKeyboardBufferReports = 15;

// The initialisers here are the state after Reset, so a new field needs its default here or one
// test's value leaks into the next.
struct FakeState {
    std::deque<platform::KeyReport> buffer;
    std::deque<Item> script;
    // Sorted by tick, and keys of the same tick keep the order in which they were scheduled.
    std::multimap<std::uint32_t, platform::KeyReport> scheduled;
    std::multiset<std::uint32_t> snapshot_ticks;
    std::vector<std::vector<std::uint8_t>> snapshots;
    // Holds one click: a second one scripted before TakeClick replaces the first.
    std::optional<platform::Click> click;
    std::vector<std::string> titles;
    std::vector<std::string> messages;
    bool whole_scales_only = false;
    std::uint32_t key_downs = 0;
    std::uint32_t ticks = 0;
    bool break_pending = false;
    bool pause_pending = false;
    bool window_available = true;
    bool window_open = false;
    int bells = 0;
    int event_waits = 0;
    bool prompt_allowed = false;
    int quit_request = -1;
    bool end_when_done = false;
    int end_status = 0;
};

// A function-local static is built at its first use, so the test controls and the platform
// functions share one state without depending on initialisation order.
FakeState& State() {
    static FakeState state;
    return state;
}

// The key-down is counted before the buffer is checked, so a dropped key still shows in
// KeyDownCount.
void KeyGoesDown(const platform::KeyReport& report) {
    FakeState& s = State();
    ++s.key_downs;
    if (s.buffer.size() >= kKeyboardBufferReports) {
        ++s.bells;  // a full buffer drops the key with the bell, as the BIOS does
        return;
    }
    s.buffer.push_back(report);
}

// Moves the keys that are due into the buffer. At tick 5, with keys set for 3, 3 and 7, the first
// two go and the third stays.
void DeliverScheduled() {
    FakeState& s = State();
    while (!s.scheduled.empty() && s.scheduled.begin()->first <= s.ticks) {
        KeyGoesDown(s.scheduled.begin()->second);
        s.scheduled.erase(s.scheduled.begin());
    }
}

}  // namespace

// Also empties the vectors behind Snapshots, Titles and Messages, so a reference a test took
// earlier now sees empty lists.
void Reset() {
    State() = FakeState{};
}

// Takes effect at once, without a wait, and can ring the bell when the buffer is full.
void QueueKey(std::uint8_t character, std::uint8_t scan) {
    KeyGoesDown({character, scan});
}

void ScriptKey(std::uint8_t character, std::uint8_t scan) {
    State().script.push_back({ItemKind::Key, {character, scan}});
}

// One item per byte, so a text of five characters takes five waits.
void ScriptText(std::string_view text) {
    for (unsigned char c : text) ScriptKey(c, 0);
}

void ScriptModifierDown() {
    State().script.push_back({ItemKind::ModifierDown});
}
void ScriptBreak() {
    State().script.push_back({ItemKind::Break});
}
void ScriptPauseKey() {
    State().script.push_back({ItemKind::PauseKey});
}
void ScriptOutOfMemory() {
    State().script.push_back({ItemKind::OutOfMemory});
}
void ScriptQuit(int status) {
    State().script.push_back({ItemKind::Quit, {0, 0}, status});
}
void ScriptTimeout() {
    State().script.push_back({ItemKind::Timeout});
}
void ScriptSnapshot() {
    State().script.push_back({ItemKind::Snapshot});
}

void ScriptClick(std::int16_t x, std::int16_t y) {
    State().script.push_back({ItemKind::Click, {0, 0}, 0, {x, y}});
}

void ScheduleKeyAtTick(std::uint32_t tick, std::uint8_t character, std::uint8_t scan) {
    State().scheduled.emplace(tick, platform::KeyReport{character, scan});
}

// Only WaitForTickOrEvent looks at these ticks. Asking twice for one tick keeps two copies.
void ScheduleSnapshotAtTick(std::uint32_t tick) {
    State().snapshot_ticks.insert(tick);
}

const std::vector<std::vector<std::uint8_t>>& Snapshots() {
    return State().snapshots;
}

// Row after row without padding: with rows of 640, pixel (3, 2) is at 2 * 640 + 3 = 1283.
std::vector<std::uint8_t> CurrentPicture() {
    std::vector<std::uint8_t> picture(PlanarScreen::kWidth * PlanarScreen::kHeight);
    const PlanarScreen& screen = Screen();
    for (int y = 0; y < PlanarScreen::kHeight; ++y) {
        for (int x = 0; x < PlanarScreen::kWidth; ++x) {
            picture[y * PlanarScreen::kWidth + x] =
                static_cast<std::uint8_t>(screen.PixelColour(x, y));
        }
    }
    return picture;
}

// Read by the next OpenWindow; a window already open stays open.
void SetWindowAvailable(bool available) {
    State().window_available = available;
}
bool WindowOpen() {
    return State().window_open;
}
const std::vector<std::string>& Titles() {
    return State().titles;
}

const std::vector<std::string>& Messages() {
    return State().messages;
}

bool WholeScalesOnly() {
    return State().whole_scales_only;
}
int BellCount() {
    return State().bells;
}
std::uint32_t Ticks() {
    return State().ticks;
}
bool ScriptDone() {
    return State().script.empty();
}
int EventWaits() {
    return State().event_waits;
}
void SetPromptAllowed(bool allowed) {
    State().prompt_allowed = allowed;
}

// Applies once both the script and the scheduled keys are used up.
void EndWhenScriptRunsOut(int status) {
    State().end_when_done = true;
    State().end_status = status;
}

}  // namespace icondeck::fake

namespace icondeck::platform {

using fake::State;

bool OpenWindow() {
    State().window_open = State().window_available;
    return State().window_open;
}

void CloseWindow() {
    State().window_open = false;
}
bool WindowIsOpen() {
    return State().window_open;
}
void RefreshDuringWork() {}
void ShowFinishedPicture() {}
void SetWindowTitle(std::string_view title) {
    State().titles.emplace_back(title);
}
void ShowMessageWindow(std::string_view title, std::string_view text) {
    std::string message(title);
    message += '\n';
    message += text;
    State().messages.push_back(std::move(message));
}

void SetWholeScalesOnly(bool whole_only) {
    State().whole_scales_only = whole_only;
}

bool TakeKeyReport(KeyReport& report) {
    auto& buffer = State().buffer;
    if (buffer.empty()) return false;
    report = buffer.front();
    buffer.pop_front();
    return true;
}

// Goes behind the reports already waiting and, unlike KeyGoesDown, counts no key-down.
bool StoreKeyReport(KeyReport report) {
    auto& buffer = State().buffer;
    if (buffer.size() >= fake::kKeyboardBufferReports) return false;
    buffer.push_back(report);
    return true;
}

bool TakeClick(Click& click) {
    auto& pending = State().click;
    if (!pending) return false;
    click = *pending;
    pending.reset();
    return true;
}

// The timeout is ignored: a wait ends through the script, a scheduled key or an exception. One
// call counts as one wait, however many snapshots it passes.
void WaitForEvent(int /*timeout_ms*/) {
    auto& s = State();
    ++s.event_waits;
    for (;;) {
        if (s.script.empty()) {
            // Script items go first. Without any, the clock jumps to the next scheduled key, say
            // tick 40, and the keys due there are delivered; snapshots due by then are left to the
            // next WaitForTickOrEvent.
            if (!s.scheduled.empty()) {
                s.ticks = s.scheduled.begin()->first;
                fake::DeliverScheduled();
                return;
            }
            // EndProcess throws and does not return, so the logic_error is reached only when no
            // end was set.
            if (s.end_when_done) EndProcess(s.end_status);
            throw std::logic_error("the program waits for input, but the test script is done");
        }
        // A copy, because pop_front destroys the element while the switch still needs it.
        const fake::Item item = s.script.front();
        s.script.pop_front();
        switch (item.kind) {
            case fake::ItemKind::Key:
                fake::KeyGoesDown(item.report);
                return;
            case fake::ItemKind::ModifierDown:
                ++s.key_downs;
                return;
            case fake::ItemKind::Break:
                ++s.key_downs;
                s.break_pending = true;
                return;
            case fake::ItemKind::PauseKey:
                ++s.key_downs;
                s.pause_pending = true;
                return;
            // The item is already off the script, so a program that catches this and waits again
            // goes on with the next one.
            case fake::ItemKind::OutOfMemory:
                throw std::bad_alloc();
            case fake::ItemKind::Quit:
                s.quit_request = item.status;
                return;
            case fake::ItemKind::Timeout:
                return;
            case fake::ItemKind::Click:
                s.click = item.click;
                return;
            // If this was the last item, the same wait meets the empty script and ends as that
            // case does.
            case fake::ItemKind::Snapshot:
                s.snapshots.push_back(fake::CurrentPicture());
                break;  // not an event: go on with the next item
        }
    }
}

std::uint32_t KeyDownCount() {
    return State().key_downs;
}
bool BreakPending() {
    return State().break_pending;
}
void ClearPendingBreak() {
    State().break_pending = false;
}

bool TakePendingPause() {
    const bool pending = State().pause_pending;
    State().pause_pending = false;
    return pending;
}

std::uint32_t TickCount() {
    return State().ticks;
}

// Passes one tick per call and takes no script item.
void WaitForTickOrEvent() {
    auto& s = State();
    ++s.ticks;
    while (!s.snapshot_ticks.empty() && *s.snapshot_ticks.begin() <= s.ticks) {
        s.snapshots.push_back(fake::CurrentPicture());
        s.snapshot_ticks.erase(s.snapshot_ticks.begin());
    }
    fake::DeliverScheduled();
}

void Bell() {
    ++State().bells;
}
bool PromptAllowed() {
    return State().prompt_allowed;
}
// Reading does not clear the request, unlike TakePendingPause; -1 stands for none.
int QuitRequest() {
    return State().quit_request;
}

// ProcessEnded does not derive from std::exception, so a handler for that type in the program does
// not catch it.
[[noreturn]] void EndProcess(int status) {
    throw fake::ProcessEnded{status};
}

}  // namespace icondeck::platform
