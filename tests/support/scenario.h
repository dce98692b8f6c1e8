// Whole-program runs with the scripted platform. Each run happens in a forked
// child, inside a directory of fixture files, so the browser's module state,
// the screen model and the open-file table never leak from one run into the
// next. The child sends back its exit status, the pictures kept by the
// script, the final picture, the directory afterwards and its memory figures.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "app/browser/icon_browser.h"
#include "platform/fake/fake_platform.h"
#include "platform/key_reports.h"

namespace icondeck::testing {

using Picture = std::vector<std::uint8_t>;  // 640 x 480 colour indices
constexpr int kWidth = 640;
constexpr int kHeight = 480;

struct FixtureFile {
    std::string name;
    std::vector<std::uint8_t> bytes;
};

struct RunOptions {
    // Run in a private tmpfs that is full but for one page once the fixtures
    // are written, so the first file that needs a second page fails.
    bool nearly_full_disk = false;
    // Run in a private tmpfs made read-only once the fixtures are written.
    bool read_only_disk = false;
    // A DIR or FILE operand, from the run's directory, read as the command
    // line reads it; it decides where browsing begins (the start argument
    // is then not used). One it refuses ends the run with its status.
    std::string operand;
    // The program's stderr is a terminal, not a file.
    bool errors_on_terminal = false;
};

struct Outcome {
    bool skipped = false;  // the run could not be set up (message in failure)
    int status = -1;       // exit status through EndProcess; -1 when none
    std::string failure;   // an exception that escaped the program
    std::vector<Picture> snapshots;
    Picture final_picture;
    bool window_open_at_end = false;
    std::map<std::string, std::vector<std::uint8_t>> files;  // directory afterwards
    std::vector<std::string> fixture_order;  // the fixtures in the order of their names
    long stack_bytes = 0;                    // deepest stack use of the program
    long rss_growth_kb = 0;                  // peak resident memory above that at the start
    std::uint32_t ticks = 0;
    std::vector<std::string> titles;    // every window title, in order
    std::string errors;                 // what the program wrote on stderr
    int bells = 0;                      // times the bell rang
    std::vector<std::string> messages;  // each message window's title, a new line, its text
    bool whole_scales_only = false;     // what the program asked of the window

    bool Has(const std::string& name) const { return files.count(name) != 0; }
};

// Runs the program in a child process in dir (which must exist) with the
// fixture files written into it and the keys of script queued; start says
// where browsing begins, as a FILE operand would.
Outcome RunProgram(const std::string& dir, const std::vector<FixtureFile>& fixtures,
                   const std::function<void()>& script, const RunOptions& options = {},
                   const BrowseStart& start = {});

// ---- keys, as the scripted keyboard delivers them ----

inline void PageDown() {
    fake::ScriptKey(0, platform::keys::kPageDownScan);
}
inline void Esc() {
    fake::ScriptKey(platform::keys::kEsc.character, platform::keys::kEsc.scan);
}
inline void Enter() {
    fake::ScriptKey(platform::keys::kEnter.character, platform::keys::kEnter.scan);
}
// The B command with a typed line and ENTER.
inline void Convert(std::string_view typed) {
    fake::ScriptKey('b', 48);
    fake::ScriptText(typed);
    Enter();
}

}  // namespace icondeck::testing
