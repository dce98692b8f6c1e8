// A private X server for tests that run a real program in a real window.
//
//   XvfbSession x;                              // Xvfb, 1280 x 1024 x 24
//   XvfbSession big(2560, 1440);                // another screen size
//   x.StartWindowManager();                     // openbox frames the windows
//   x.Start({binary}, dir.Path());              // DISPLAY set, audio dummy
//   x.FindWindow();                             // the program's window
//   x.SendKeys({"Page_Down", "ctrl+a"});        // xdotool key names
//   WindowPicture p = x.Screenshot();           // 640 x 480 colour indices
//   std::optional<int> status = x.Wait(5s);     // exit status
//
// Everything started here is killed when the session ends. Failures of the
// rig itself (no Xvfb, no window, a colour outside the palette) throw
// std::runtime_error.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace icondeck::testing {

// The window's picture with its whole-number scale undone: colour indices of
// the palette, row by row.
struct WindowPicture {
    int width = 0;
    int height = 0;
    int scale = 0;  // window pixels per picture pixel
    std::vector<std::uint8_t> pixels;

    std::uint8_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// The window's pixels as they are, 0xRRGGBB row by row: for pictures that
// are not whole-number scaled.
struct WindowPixels {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;

    std::uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// Where the program's standard error goes: a file read back by Errors(), a
// closed descriptor, or a pipe whose reader is gone.
enum class ErrorStream { File, Closed, BrokenPipe };

// Where a window lies on the screen: its inside (the picture's area) in
// screen coordinates, and the window manager's frame around it.
struct WindowPlacement {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    int frame_left = 0;
    int frame_right = 0;
    int frame_top = 0;
    int frame_bottom = 0;
};

class XvfbSession {
  public:
    explicit XvfbSession(int screen_width = 1280, int screen_height = 1024);
    ~XvfbSession();
    XvfbSession(const XvfbSession&) = delete;
    XvfbSession& operator=(const XvfbSession&) = delete;

    // ":N" of the private server.
    const std::string& Display() const { return display_; }

    // Runs argv in cwd (argv[0] absolute, or found in PATH) with our
    // environment plus DISPLAY, SDL_AUDIODRIVER=dummy, a leak suppression for
    // D-Bus (a sanitizer build must not fail on what SDL's system libraries
    // keep) and the "NAME=value" entries of env, which win. Standard output
    // and error go to files, read back by Output() and Errors(), unless
    // `errors` says otherwise. One program per session at a time: an earlier
    // one is killed, and its window gone from the server, first.
    void Start(const std::vector<std::string>& argv, const std::filesystem::path& cwd,
               const std::vector<std::string>& env = {}, ErrorStream errors = ErrorStream::File);
    pid_t ProgramPid() const { return program_; }

    // Starts openbox on the server, with no configuration of the user's, and
    // waits until it manages windows. It ends with the session.
    void StartWindowManager();

    // The id of the program's window: the one whose WM_CLASS name begins
    // with "icondeck" (its title names the directory). Throws when the
    // program ends first, or after the timeout.
    std::string FindWindow(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // xdotool key names ("Escape", "ctrl+a", "b"), sent in order to the window.
    // False when xdotool failed, as it does when a key ends the program and
    // the window is gone before the key is released.
    bool SendKeys(const std::vector<std::string>& keys);
    // Moves the pointer to (x, y) of the window's inside and presses and
    // releases a mouse button there: 1 the left button, 4 and 5 a notch of
    // the wheel up and down. False when xdotool failed.
    bool MouseButton(int button, int x, int y);
    // Sends the key until the program ends, for a wait that drops keys typed
    // ahead of it: the exit status, nothing when it still runs after the
    // timeout.
    std::optional<int> SendKeyUntilEnd(
        const std::string& key, std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // The window's picture. Throws when the window is smaller than 640 x 480,
    // when a scaled pixel is not uniform, when the bars around the picture
    // are not black, or when a colour is not one of the palette's.
    WindowPicture Screenshot();
    // The window's pixels as they are, with no rule applied.
    WindowPixels RawScreenshot();
    // The id of a window with this title, such as a message window of the
    // program's; "" when there is none after the timeout.
    std::string WindowNamed(const std::string& title, std::chrono::milliseconds timeout);
    // xdotool key names sent to the window of that id.
    bool SendKeysTo(const std::string& window, const std::vector<std::string>& keys);
    // Resizes the window, as a user dragging its border would, and moves it
    // to the top left corner so that all of it is on the screen, which a
    // screenshot needs.
    void ResizeWindow(int width, int height);
    // What the window manager sends when the user clicks the close button
    // (WM_DELETE_WINDOW), through libX11 from python3.
    void PressCloseButton();
    // A client message of the given type to the window, as any client can
    // send one, through libX11 from python3. Each data item is a number
    // ("0x1234") or the name of an atom (up to five items).
    void SendClientMessage(const std::string& type, const std::vector<std::string>& data);
    // Another client's window that takes the input focus, with nowhere to
    // send it back to, and closes: the keyboard then belongs to no window.
    void OpenAndCloseAnotherWindow();
    // Keys typed as a user types them (XTEST): they go to the window with
    // the input focus, or nowhere. False when xdotool failed.
    bool TypeKeys(const std::vector<std::string>& keys);
    // The pointer to (x, y) of the screen.
    void MovePointer(int x, int y);
    // Whether the keyboard belongs to no window (the input focus is None).
    bool KeyboardHasNoWindow();
    // What `xdotool windowkill` does: the server closes the connection of the
    // window's program.
    void KillWindow();
    // Ends the X server at once, as a crash would. The session has no server
    // afterwards.
    void KillServer();
    // Holds one key down for the given time (the server's auto-repeat runs).
    void HoldKey(const std::string& key, std::chrono::milliseconds duration);

    // Closes the program's message window (a top-level window of its own,
    // titled "icondeck" and nothing more) with ENTER, as a user pressing its
    // OK button would. False when none appeared within the timeout or the
    // program ended first.
    bool CloseMessageWindow(std::chrono::milliseconds timeout = std::chrono::seconds(10));

    // The window's title (_NET_WM_NAME, UTF-8 bytes as they are).
    std::string WindowTitle();
    // A 32-bit property of the window (CARDINAL items); empty when unset.
    std::vector<std::uint32_t> CardinalProperty(const std::string& name);
    // The window's place and size on the screen, with its frame (all 0
    // without a window manager).
    WindowPlacement Placement();

    // Waits for the program to end: its exit status, 128 + n after signal n,
    // nothing when it is still running after the timeout. Once it has ended,
    // every call gives that status.
    std::optional<int> Wait(std::chrono::milliseconds timeout);
    std::string Output() const;
    std::string Errors() const;
    // A directory of the session's own, removed with it.
    const std::filesystem::path& WorkDir() const { return work_; }

  private:
    // Runs an X tool to its end and returns its output; throws on a timeout,
    // and on a failure unless `failed` is given to report it.
    std::string Tool(const std::vector<std::string>& argv, std::chrono::milliseconds timeout,
                     bool* failed = nullptr);
    void StopProgram();
    // Waits until no window of an earlier program is left on the server, so
    // that FindWindow finds the next program's.
    void WaitUntilNoWindow();

    std::filesystem::path work_;
    pid_t server_ = -1;
    pid_t window_manager_ = -1;
    pid_t program_ = -1;
    std::string display_;
    std::string window_;
    std::optional<int> exit_status_;
};

// Decodes an XWD dump of a window into colour indices of the palette, with the
// rules of Screenshot(). Exposed for the rig's own use and tests.
WindowPicture DecodeWindowDump(const std::vector<std::uint8_t>& xwd);
// The pixels of an XWD dump as they are.
WindowPixels DecodeWindowPixels(const std::vector<std::uint8_t>& xwd);

}  // namespace icondeck::testing
