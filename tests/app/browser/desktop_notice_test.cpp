// What a start could not show, told on stderr and, where stderr is no
// terminal (a start from a menu or a file manager), in a message window with
// the same words; and the import command named for a picture.
#include "app/browser/desktop_notice.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/fake/fake_platform.h"

namespace icondeck {
namespace {

// A terminal that has gone quiet for this long has nothing more to give.
constexpr int kPtyTimeoutMs = 5000;

// Runs TellOfStart with stderr on a pseudo-terminal or on a file; what
// reached stderr. The scripted platform keeps each message window as its
// title, a new line and its text.
std::string TellWithStderrOn(bool terminal, const std::vector<std::string>& lines) {
    int master = -1;
    int target = -1;
    if (terminal) {
        int slave = -1;
        if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return "no pty";
        target = slave;
    } else {
        target = memfd_create("stderr", MFD_CLOEXEC);
    }
    std::fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    dup2(target, STDERR_FILENO);
    TellOfStart(lines);
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    std::string said;
    if (terminal) {
        // With the slave closed, the master gives what the terminal passed
        // on, in as many reads as it takes, and then end-of-file (EIO).
        close(target);
        char buffer[4096];
        for (;;) {
            pollfd p{master, POLLIN, 0};
            if (poll(&p, 1, kPtyTimeoutMs) <= 0) break;
            const ssize_t n = read(master, buffer, sizeof buffer);
            if (n <= 0) break;
            said.append(buffer, static_cast<std::size_t>(n));
        }
        close(master);
    } else {
        said.resize(4096);
        const ssize_t n = pread(target, said.data(), said.size(), 0);
        close(target);
        said.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    }
    return said;
}

TEST(DesktopNotice, AMessageWindowOnlyWhereStderrIsNoTerminal) {
    const std::vector<std::string> lines = {"icondeck: a: first", "", "icondeck: b: second"};
    fake::Reset();
    EXPECT_EQ(TellWithStderrOn(false, lines), "icondeck: a: first\nicondeck: b: second\n");
    EXPECT_EQ(fake::Messages(),
              std::vector<std::string>{"icondeck\nicondeck: a: first\nicondeck: b: second"});
    fake::Reset();
    // A terminal turns "\n" into "\r\n" on the way out.
    EXPECT_EQ(TellWithStderrOn(true, lines), "icondeck: a: first\r\nicondeck: b: second\r\n");
    EXPECT_TRUE(fake::Messages().empty());
    fake::Reset();
    EXPECT_EQ(TellWithStderrOn(false, {"", ""}), "");
    EXPECT_TRUE(fake::Messages().empty()) << "a window with nothing to say";
}

TEST(DesktopNotice, TheImportCommandIsNamedForAPicture) {
    const std::string command = "icondeck: to make a deck icon of it: icondeck import ";
    struct Case {
        const char* path;
        std::string advice;
    };
    const Case cases[] = {
        {"/home/u/Pictures/big.ico", command + "/home/u/Pictures/big.ico"},
        {"logo.PNG", command + "logo.PNG"},
        {"drawing.svgz", command + "drawing.svgz"},
        {"My Pictures/it's.gif", command + "'My Pictures/it'\\''s.gif'"},
        {"-dash.bmp", command + "./-dash.bmp"},
        {"a\x1b]0;x\a.png", command + "'a?]0;x?.png'"},
        {"notes.txt", ""},
        {"photo.jpg", ""},  // import reads no JPEG
        {".png", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(ImportAdvice(c.path), c.advice);
    }
}

}  // namespace
}  // namespace icondeck
