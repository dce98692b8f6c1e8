// The window that shows the planar screen. It draws into SDL's window surface
// (no renderer, no OpenGL: the GL path costs about eight times the memory),
// at the largest 4:3 size that fits, black bars around the picture: at a
// whole multiple of 640 x 480 each pixel a square of pixels, between them
// scaled sharply (gfx/sharp_scaling.h). Only the rows that changed are
// converted and sent to the display.
#include <errno.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "generated/window_icon.h"
#include "gfx/display_palette.h"
#include "gfx/frame_conversion.h"
#include "gfx/planar_screen.h"
#include "gfx/sharp_scaling.h"
#include "platform/platform.h"
#include "platform/sdl/sdl_internal.h"
#include "platform/sdl/title_text.h"

namespace icondeck::platform {

namespace {

constexpr int kWidth = PlanarScreen::kWidth;
constexpr int kHeight = PlanarScreen::kHeight;
constexpr std::int64_t kWorkRefreshNs = 50'000'000;
constexpr int kFallbackRefreshHz = 60;

struct WindowState {
    SDL_Window* window = nullptr;
    bool full_redraw = true;
    bool fitted_to_frame = false;
    std::int64_t last_present_ns = 0;
    std::int64_t last_wait_end_ns = 0;
    // A finished picture is still to be shown: the frame before it was too
    // recent, so the next refresh during work shows it as soon as it may.
    bool finished_pending = false;
    std::int64_t frame_interval_ns = 1'000'000'000 / kFallbackRefreshHz;
    std::vector<std::uint32_t> row;         // one converted row, 640 pixels
    std::vector<std::uint32_t> scaled_row;  // that row widened by the scale
    std::string title;                      // as the program last set it, showable
    std::int64_t note_end_ns = 0;           // a note shows in the title until then; 0 none
    bool whole_only = false;                // --integer-scale
    // Between whole multiples: the taps of the area last drawn, and the last
    // two picture rows widened to it (row r in widened[r % 2]).
    int taps_width = 0;
    int taps_height = 0;
    std::vector<SharpTap> taps_x;
    std::vector<SharpTap> taps_y;
    std::vector<std::uint32_t> widened[2];
    int widened_row[2] = {-1, -1};
};

WindowState state;

// Asked of SDL each time, so no copy of it can go stale.
bool IsFullScreen() {
    return (SDL_GetWindowFlags(state.window) & SDL_WINDOW_FULLSCREEN) != 0;
}

// Where the picture stands in a window or surface of w x h.
PictureArea AreaFor(int w, int h) {
    return FitPicture(w, h, state.whole_only);
}

// ---- geometry: the largest size at which the window with its frame fits ----

// What the window manager adds around the picture: title bar and borders.
struct Frame {
    int top = 0;
    int left = 0;
    int bottom = 0;
    int right = 0;
};

// The frame is known only once the window manager has framed the window; an
// undecorated window, no window manager or a system that cannot tell gives
// nothing.
bool ReadFrame(Frame& frame) {
    if (SDL_GetWindowBordersSize(state.window, &frame.top, &frame.left, &frame.bottom,
                                 &frame.right) != 0) {
        return false;
    }
    return frame.top > 0 || frame.left > 0 || frame.bottom > 0 || frame.right > 0;
}

bool UsableBounds(SDL_Rect& usable) {
    const int display = state.window != nullptr ? SDL_GetWindowDisplayIndex(state.window) : 0;
    return SDL_GetDisplayUsableBounds(std::max(display, 0), &usable) == 0;
}

// The largest picture with which the picture and the frame fit the usable
// area, at least 640 x 480.
PictureArea FramedAreaFor(const SDL_Rect& usable, const Frame& frame) {
    return AreaFor(usable.w - frame.left - frame.right, usable.h - frame.top - frame.bottom);
}

// Once the frame is known: the largest size at which the framed window fits,
// and the framed window centred in the usable area. Done once, so a size the
// user chose later is left alone.
void FitToFrame() {
    if (state.window == nullptr || state.fitted_to_frame || IsFullScreen()) return;
    Frame frame;
    if (!ReadFrame(frame)) return;
    state.fitted_to_frame = true;
    SDL_EventState(SDL_SYSWMEVENT, SDL_DISABLE);
    SDL_Rect usable;
    if (!UsableBounds(usable)) return;
    const PictureArea area = FramedAreaFor(usable, frame);
    const int width = area.width;
    const int height = area.height;
    int shown_w = 0;
    int shown_h = 0;
    SDL_GetWindowSize(state.window, &shown_w, &shown_h);
    if (shown_w != width || shown_h != height) SDL_SetWindowSize(state.window, width, height);
    // The position is that of the picture; the frame lies around it.
    const int framed_w = width + frame.left + frame.right;
    const int framed_h = height + frame.top + frame.bottom;
    const int x = usable.x + std::max(0, (usable.w - framed_w) / 2) + frame.left;
    const int y = usable.y + std::max(0, (usable.h - framed_h) / 2) + frame.top;
    SDL_SetWindowPosition(state.window, x, y);
    state.full_redraw = true;
}

// ---- title: where the user is ----

// "icondeck" first in every title, so a search for the window by its name
// finds it; the program says the rest with SetWindowTitle.
constexpr std::string_view kBareTitle = "icondeck";

// The window's class, by which the desktop ties it to the application.
constexpr char kWindowClass[] = "icondeck";

// Created hidden and with a plain title, which SetTitle replaces (SDL itself
// would hand a title over through the C library's locale); OpenWindow shows
// it once it has its title and icon.
SDL_Window* CreateWindow(int width, int height) {
    return SDL_CreateWindow(kWindowClass, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                            height, SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE);
}

// The title the program asked for, or the bare one before it has asked.
std::string ProgramTitle() {
    return state.title.empty() ? std::string(kBareTitle) : state.title;
}

void SetTitle(const std::string& title) {
    // Other video drivers take SDL's title as UTF-8 as it is.
    if (!sdl::SetX11WindowTitle(state.window, title)) {
        SDL_SetWindowTitle(state.window, title.c_str());
    }
}

// ---- icon: the application's own, built into the program ----

void SetIcon() {
    std::array<std::uint32_t, std::size(kWindowIconArgb)> pixels;
    std::copy(std::begin(kWindowIconArgb), std::end(kWindowIconArgb), pixels.begin());
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(
        pixels.data(), kWindowIconSide, kWindowIconSide, 32,
        kWindowIconSide * static_cast<int>(sizeof(std::uint32_t)), SDL_PIXELFORMAT_ARGB8888);
    if (icon == nullptr) return;  // a window without its icon still works
    SDL_SetWindowIcon(state.window, icon);
    SDL_FreeSurface(icon);
}

void ReadRefreshRate() {
    SDL_DisplayMode mode;
    int hz = kFallbackRefreshHz;
    if (SDL_GetWindowDisplayMode(state.window, &mode) == 0 && mode.refresh_rate > 0) {
        hz = mode.refresh_rate;
    }
    state.frame_interval_ns = 1'000'000'000 / hz;
}

// The palette as the surface's pixels: directly in its own format when that
// is 32 bits with 8-bit channels (whose bytes the sharp scaling mixes one by
// one); otherwise as ARGB8888, which SDL converts row by row. True when
// direct.
bool SurfaceColours(const SDL_Surface* surface, std::uint32_t (&colours)[kPaletteSize]) {
    const SDL_PixelFormat* format = surface->format;
    const bool direct = format->BytesPerPixel == 4 && format->Rloss == 0 && format->Gloss == 0 &&
                        format->Bloss == 0;
    for (int i = 0; i < kPaletteSize; ++i) {
        const auto [r, g, b] = kDisplayPalette[i];
        colours[i] = direct ? SDL_MapRGB(format, r, g, b)
                            : 0xFF000000u | (std::uint32_t{r} << 16) | (std::uint32_t{g} << 8) | b;
    }
    return direct;
}

// One row of pixels into the surface at (x, y), width pixels of source.
void PutRow(SDL_Surface* surface, bool direct, const std::uint32_t* source, int x, int y,
            int width) {
    auto* pixels = static_cast<std::uint8_t*>(surface->pixels);
    std::uint8_t* target = pixels + static_cast<std::ptrdiff_t>(y) * surface->pitch +
                           static_cast<std::ptrdiff_t>(x) * surface->format->BytesPerPixel;
    if (direct) {
        std::copy_n(source, width, reinterpret_cast<std::uint32_t*>(target));
    } else {
        SDL_ConvertPixels(width, 1, SDL_PIXELFORMAT_ARGB8888, source, width * 4,
                          surface->format->format, target, surface->pitch);
    }
}

// Converts picture rows first..last into the surface at the given whole
// scale and origin, clipped to the surface.
void DrawRows(SDL_Surface* surface, int first, int last, int scale, int origin_x, int origin_y) {
    std::uint32_t colours[kPaletteSize];
    const bool direct = SurfaceColours(surface, colours);
    const int visible_w = std::min(kWidth * scale, surface->w - origin_x);
    if (visible_w <= 0) return;
    state.row.resize(kWidth);
    state.scaled_row.resize(static_cast<std::size_t>(kWidth) * scale);

    for (int y = first; y <= last; ++y) {
        ConvertRows(Screen(), colours, state.row.data(), kWidth, y, y);
        const std::uint32_t* source = state.row.data();
        if (scale > 1) {
            std::uint32_t* out = state.scaled_row.data();
            for (int x = 0; x < kWidth; ++x) {
                for (int k = 0; k < scale; ++k) *out++ = source[x];
            }
            source = state.scaled_row.data();
        }
        for (int k = 0; k < scale; ++k) {
            const int target_y = origin_y + y * scale + k;
            if (target_y < 0 || target_y >= surface->h) continue;
            PutRow(surface, direct, source, origin_x, target_y, visible_w);
        }
    }
}

// Picture row y widened to the area's width, from the two kept.
const std::uint32_t* WidenedRow(int y, const std::uint32_t (&colours)[kPaletteSize]) {
    const int slot = y % 2;
    std::vector<std::uint32_t>& widened = state.widened[slot];
    if (state.widened_row[slot] != y) {
        ConvertRows(Screen(), colours, state.row.data(), kWidth, y, y);
        ScaleRowSharp(state.row.data(), state.taps_x, widened.data());
        state.widened_row[slot] = y;
    }
    return widened.data();
}

// Between whole multiples: the rows of the area that picture rows
// first..last reach, scaled sharply into the surface; shown_first and
// shown_last say which rows of the area were drawn (none: shown_first >
// shown_last). The area lies within the surface.
void DrawSharpRows(SDL_Surface* surface, const PictureArea& area, int first, int last,
                   int& shown_first, int& shown_last) {
    if (state.taps_width != area.width || state.taps_height != area.height) {
        state.taps_x = SharpTaps(kWidth, area.width);
        state.taps_y = SharpTaps(kHeight, area.height);
        state.taps_width = area.width;
        state.taps_height = area.height;
    }
    std::uint32_t colours[kPaletteSize];
    const bool direct = SurfaceColours(surface, colours);
    state.row.resize(kWidth);
    state.scaled_row.resize(static_cast<std::size_t>(area.width));
    for (std::vector<std::uint32_t>& widened : state.widened) {
        widened.resize(static_cast<std::size_t>(area.width));
    }
    // The picture changed since the rows were widened.
    state.widened_row[0] = state.widened_row[1] = -1;
    shown_first = area.height;
    shown_last = -1;
    for (int y = 0; y < area.height; ++y) {
        const SharpTap tap = state.taps_y[static_cast<std::size_t>(y)];
        const int upper = tap.source;
        const int lower = tap.next_weight == 0 ? upper : upper + 1;
        if (lower < first || upper > last) continue;
        const std::uint32_t* row = WidenedRow(upper, colours);
        if (lower != upper) {
            const std::uint32_t* next = WidenedRow(lower, colours);
            MixRows(row, next, tap.next_weight, area.width, state.scaled_row.data());
            row = state.scaled_row.data();
        }
        PutRow(surface, direct, row, area.x, area.y + y, area.width);
        shown_first = std::min(shown_first, y);
        shown_last = y;
    }
}

// Black around the picture's area; the area itself is left to the rows
// drawn, so a new surface's memory is written once.
void FillBars(SDL_Surface* surface, const PictureArea& area) {
    const Uint32 black = SDL_MapRGB(surface->format, 0, 0, 0);
    const int origin_x = area.x;
    const int origin_y = area.y;
    const int picture_w = area.width;
    const int picture_h = area.height;
    const SDL_Rect bars[] = {
        {0, 0, surface->w, origin_y},
        {0, origin_y + picture_h, surface->w, surface->h - origin_y - picture_h},
        {0, origin_y, origin_x, picture_h},
        {origin_x + picture_w, origin_y, surface->w - origin_x - picture_w, picture_h},
    };
    for (const SDL_Rect& bar : bars) {
        if (bar.w > 0 && bar.h > 0) SDL_FillRect(surface, &bar, black);
    }
}

// Without a display SDL falls back to drivers that draw nowhere; a window
// there would wait for keys that can never come. They count only when asked
// for by name in SDL_VIDEODRIVER.
bool ShowsOnScreen() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr) return false;
    const std::string_view name = driver;
    if (name != "offscreen" && name != "dummy") return true;
    const char* requested = std::getenv("SDL_VIDEODRIVER");
    return requested != nullptr && name == requested;
}

// Why no window could be had, for the one line on stderr that comes before
// the report of the failed mode switch: what a user can act on, and SDL's
// own reason when it gave one.
void SayWhyNoWindow(const std::string& sdl_reason) {
    const auto value = [](const char* name) -> std::string {
        const char* v = std::getenv(name);
        return v == nullptr ? "" : v;
    };
    const std::string x_display = value("DISPLAY");
    const std::string wayland_display = value("WAYLAND_DISPLAY");
    std::string line = "icondeck: cannot open a window: ";
    if (x_display.empty() && wayland_display.empty()) {
        line += "no display (set DISPLAY or WAYLAND_DISPLAY)";
    } else {
        line += "cannot connect to display " + (x_display.empty() ? wayland_display : x_display);
    }
    if (!sdl_reason.empty()) line += " (" + sdl_reason + ")";
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
}

// What SDL's start would otherwise spend on services the window does not
// use; set once, before the program has a second thread (the environment is
// not safe to change beside one).
//  - The input method's Compose table: a UTF-8 locale's has thousands of
//    lines, parsed at every start (about a third of it). It composes
//    characters beyond ASCII from dead keys, and the keys take only the
//    printable ASCII characters, which every layout gives without composing.
//  - The window's class (X11) and application id (Wayland), by which the
//    desktop ties the window to the application: SDL takes them from these
//    variables, else from the program's file, icondeck-browser.
//  - D-Bus: without a session bus to be found, the D-Bus library would start
//    dbus-launch to make one for the display, a process that outlives the
//    program; what SDL asks of the bus (input method servers, keeping the
//    screen awake) is nothing the window needs. A bus that is there is used.
void PrepareEnvironment() {
    static bool prepared = false;
    if (prepared) return;
    prepared = true;
    setenv("XCOMPOSEFILE", "/dev/null", 1);
    setenv("SDL_VIDEO_X11_WMCLASS", kWindowClass, 1);
    setenv("SDL_VIDEO_WAYLAND_WMCLASS", kWindowClass, 1);
    if (std::getenv("DBUS_SESSION_BUS_ADDRESS") != nullptr) return;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat bus;
    if (runtime != nullptr && *runtime == '/' &&
        stat((std::string(runtime) + "/bus").c_str(), &bus) == 0 && S_ISSOCK(bus.st_mode)) {
        return;
    }
    // An address of no transport: the library answers "no bus" at once.
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
}

// SDL's video part and the window; false when there is no window to be had,
// with SDL's reason if it gave one.
bool StartVideo(std::string& sdl_reason) {
    // The display libraries' probing noise (such as a Wayland client
    // complaining about XDG_RUNTIME_DIR) tells a user nothing.
    const sdl::StderrMuted muted;
    SDL_ClearError();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        sdl_reason = SDL_GetError();
        return false;
    }
    if (!ShowsOnScreen()) {
        // A fallback that draws nowhere: no display was reached.
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }

    // The frame is not known before the window exists: the first size is
    // the one that fits without it, corrected once the frame is known.
    PictureArea area = AreaFor(kWidth, kHeight);
    SDL_Rect usable;
    if (UsableBounds(usable)) area = AreaFor(usable.w, usable.h);
    // The window manager tells the frame in a property change, which makes no
    // window event; until the frame is known, every event of the window
    // system comes through, so the change is seen when it arrives.
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    state.window = CreateWindow(area.width, area.height);
    if (state.window == nullptr) {
        sdl_reason = SDL_GetError();
        SDL_EventState(SDL_SYSWMEVENT, SDL_DISABLE);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    return true;
}

}  // namespace

bool OpenWindow() {
    if (state.window != nullptr) return true;
    PrepareEnvironment();
    sdl::BlockEndSignals();
    // The plain window surface; SDL's own signal handlers would hide which
    // signal arrived, so ours are used instead.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    // A browser that waits for keys has no reason to keep the screen awake.
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    std::string sdl_reason;
    const bool started = StartVideo(sdl_reason);
    sdl::StartSignalWatch();
    if (!started) {
        SayWhyNoWindow(sdl_reason);
        return false;
    }
    sdl::WatchDisplayLoss(state.window);
    // Without an X connection to block on, the waits are SDL's, and a
    // signal wakes them with an event.
    sdl::AllowWakeEvents(sdl::DisplayFd() < 0);
    SDL_SetWindowMinimumSize(state.window, kWidth, kHeight);
    SetTitle(ProgramTitle());
    SetIcon();
    state.fitted_to_frame = false;
    // Shown only now, so that the window manager frames a window that has
    // its title and icon already: a slow one must not show "icondeck" and no
    // icon in the meantime. SDL waits here until the window is mapped.
    SDL_ShowWindow(state.window);
    // Showing the window lets the window manager frame it; what it said so
    // far is read in, and stays queued for the program.
    SDL_PumpEvents();
    FitToFrame();
    ReadRefreshRate();
    SDL_StartTextInput();
    state.full_redraw = true;
    state.last_present_ns = 0;
    // Work begins with the window: the first frame shows what the start
    // painted, not a title bar while the directory is still read, unless
    // that work outlasts the 50 ms of RefreshDuringWork.
    state.last_wait_end_ns = sdl::NowNs();
    return true;
}

void CloseWindow() {
    if (state.window == nullptr) return;
    sdl::AllowWakeEvents(false);
    // A lost display has nothing left to close the window on.
    if (!sdl::DisplayLost()) {
        SDL_StopTextInput();
        SDL_EventState(SDL_SYSWMEVENT, SDL_DISABLE);
        SDL_DestroyWindow(state.window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        sdl::ForgetDisplay();
    }
    state.window = nullptr;
    state.note_end_ns = 0;
    state.row = {};
    state.scaled_row = {};
    state.widened[0] = state.widened[1] = {};
    state.taps_x = state.taps_y = {};
    state.taps_width = state.taps_height = 0;
}

void SetWholeScalesOnly(bool whole_only) {
    state.whole_only = whole_only;
    state.full_redraw = true;
}

void SetWindowTitle(std::string_view title) {
    state.title = sdl::ShowableName(title);
    // A note in the title keeps its moment; the new title follows it.
    if (state.window == nullptr || sdl::DisplayLost() || state.note_end_ns != 0) return;
    SetTitle(state.title);
}

bool WindowIsOpen() {
    return state.window != nullptr;
}

void RefreshDuringWork() {
    if (state.window == nullptr) return;
    const std::int64_t now = sdl::NowNs();
    if (state.finished_pending) {
        if (now - state.last_present_ns < state.frame_interval_ns) return;
        sdl::Present();
        state.finished_pending = sdl::PendingPresentDelayNs() >= 0;
        return;
    }
    const std::int64_t shown_or_waited = std::max(state.last_present_ns, state.last_wait_end_ns);
    if (now - shown_or_waited < kWorkRefreshNs) return;
    sdl::TakeInEvents();
    sdl::Present();
}

void ShowFinishedPicture() {
    if (state.window == nullptr) return;
    // What the window system has said first, as a wait does before it
    // shows the picture: a window just mapped hears of its exposure, so the
    // one frame shown is the whole window's, not followed by a second.
    sdl::PumpAndTakeInEvents();
    sdl::Present();
    // Held back by the display refresh (or a surface that could not be
    // had): shown by the work's next refresh once the frame may come.
    state.finished_pending = sdl::PendingPresentDelayNs() >= 0;
}

}  // namespace icondeck::platform

namespace icondeck::platform::sdl {

namespace {

// How long a note stays in the title.
constexpr std::int64_t kTitleNoteNs = 3'000'000'000;

}  // namespace

void ShowTitleNote(std::string_view note) {
    if (state.window == nullptr || DisplayLost()) return;
    std::string title(kBareTitle);
    title += " \xE2\x80\x94 ";  // an em dash between blanks
    title += sdl::ShowableName(note);
    SetTitle(title);
    state.note_end_ns = NowNs() + kTitleNoteNs;
}

void EndTitleNoteWhenDue() {
    if (state.note_end_ns == 0 || NowNs() < state.note_end_ns) return;
    state.note_end_ns = 0;
    if (state.window != nullptr && !DisplayLost()) SetTitle(ProgramTitle());
}

std::int64_t TitleNoteEndsInNs() {
    return state.note_end_ns == 0 ? -1 : std::max<std::int64_t>(0, state.note_end_ns - NowNs());
}

SDL_Window* Window() {
    return state.window;
}

void NoteWaitEnded() {
    state.last_wait_end_ns = NowNs();
}

std::int64_t PendingPresentDelayNs() {
    if (state.window == nullptr) return -1;
    if (!state.full_redraw && !Screen().HasChanges()) return -1;
    return std::max<std::int64_t>(0, state.last_present_ns + state.frame_interval_ns - NowNs());
}

void Present() {
    if (state.window == nullptr || sdl::DisplayLost()) return;
    PlanarScreen& screen = Screen();
    if (!state.full_redraw && !screen.HasChanges()) return;
    const std::int64_t now = NowNs();
    if (state.last_present_ns != 0 && now - state.last_present_ns < state.frame_interval_ns) return;

    SDL_Surface* surface = SDL_GetWindowSurface(state.window);
    if (surface == nullptr) return;  // keeps the changes for the next try

    int first = 0;
    int last = kHeight - 1;
    const bool full = state.full_redraw;
    const PlanarScreen::ChangedRange changed = screen.TakeChanged();
    if (!full) {
        // Offsets past the shown picture hold data but are never seen.
        if (changed.first >= static_cast<std::uint32_t>(PlanarScreen::kShownBytes)) return;
        first = static_cast<int>(changed.first / PlanarScreen::kBytesPerRow);
        last =
            static_cast<int>(std::min<std::uint32_t>(changed.last, PlanarScreen::kShownBytes - 1) /
                             PlanarScreen::kBytesPerRow);
    }

    const PictureArea area = AreaFor(surface->w, surface->h);
    const int scale = WholeScaleOf(area);

    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) {
        state.full_redraw = true;
        return;
    }
    if (full) FillBars(surface, area);
    // The rows of the area that were drawn.
    int shown_first = first * scale;
    int shown_last = (last + 1) * scale - 1;
    if (scale > 0) {
        DrawRows(surface, first, last, scale, area.x, area.y);
    } else {
        DrawSharpRows(surface, area, first, last, shown_first, shown_last);
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);

    if (full) {
        SDL_UpdateWindowSurface(state.window);
    } else if (shown_first <= shown_last) {
        SDL_Rect rect{area.x, area.y + shown_first, std::min(area.width, surface->w),
                      shown_last - shown_first + 1};
        rect.h = std::max(0, std::min(rect.h, surface->h - rect.y));
        SDL_UpdateWindowSurfaceRects(state.window, &rect, 1);
    }
    state.full_redraw = false;
    state.finished_pending = false;
    state.last_present_ns = now;
}

void HandleWindowSystemEvent() {
    FitToFrame();
}

void HandleWindowEvent(const SDL_WindowEvent& event) {
    FitToFrame();
    switch (event.event) {
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESIZED:
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_SHOWN:
            state.full_redraw = true;
            break;
        case SDL_WINDOWEVENT_DISPLAY_CHANGED:
            ReadRefreshRate();
            state.full_redraw = true;
            break;
        case SDL_WINDOWEVENT_CLOSE:
            RequestQuit(0);
            break;
        case SDL_WINDOWEVENT_ENTER:
            TakeFocusIfUnmanaged();
            break;
        default:
            break;
    }
}

bool PicturePixelAt(int window_x, int window_y, int& x, int& y) {
    if (state.window == nullptr) return false;
    int w = 0;
    int h = 0;
    SDL_GetWindowSize(state.window, &w, &h);
    const PictureArea area = AreaFor(w, h);
    if (window_x < area.x || window_y < area.y) return false;
    x = static_cast<int>(static_cast<long long>(window_x - area.x) * kWidth / area.width);
    y = static_cast<int>(static_cast<long long>(window_y - area.y) * kHeight / area.height);
    return x < kWidth && y < kHeight;
}

void TakeFocusIfUnmanaged() {
    if (state.window == nullptr || DisplayLost()) return;
    if ((SDL_GetWindowFlags(state.window) & SDL_WINDOW_INPUT_FOCUS) != 0) return;
    if (X11WindowManagerRunning(state.window)) return;
    SDL_SetWindowInputFocus(state.window);
}

void ToggleFullScreen() {
    if (state.window == nullptr) return;
    SDL_SetWindowFullscreen(state.window, IsFullScreen() ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    state.full_redraw = true;
}

}  // namespace icondeck::platform::sdl
