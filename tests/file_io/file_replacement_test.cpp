#include "file_io/file_replacement.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace icondeck::testing {
namespace {

namespace fs = std::filesystem;
namespace replacement = file_replacement;

// Every name in the directory, hidden ones included, sorted.
std::vector<std::string> AllNames(const fs::path& path) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(path)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string Text(const TempDir& dir, std::string_view name) {
    const auto bytes = dir.Read(name);
    return std::string(bytes.begin(), bytes.end());
}

mode_t Permissions(const fs::path& path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return 0;
    return st.st_mode & 0777;
}

int Replace(int dir, const std::string& name, const std::string& text,
            replacement::Existing existing = replacement::Existing::Replace) {
    replacement::Replacement r;
    int error = replacement::Begin(dir, name, r);
    if (error == 0) error = replacement::Write(r, text.data(), text.size());
    if (error != 0) {
        replacement::Abandon(r);
        return error;
    }
    return replacement::Commit(r, existing);
}

class FileReplacement : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_fd_ = open(dir_.Path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(dir_fd_, 0);
        replacement::SetFlush(replacement::Flush::None);
    }
    void TearDown() override {
        close(dir_fd_);
        replacement::SetFlush(replacement::Flush::EachFile);
    }
    TempDir dir_;
    int dir_fd_ = -1;
};

// The permissions of the file it replaces are kept, whatever the umask;
// a new file gets those of a new file.
TEST_F(FileReplacement, KeepsTheOldFilesPermissions) {
    const mode_t old_umask = umask(022);
    for (const mode_t mode : {0600, 0640, 0664, 0700}) {
        SCOPED_TRACE(std::to_string(mode));
        dir_.Write("OLD", "old");
        ASSERT_EQ(chmod("OLD", mode), 0);
        ASSERT_EQ(Replace(dir_fd_, "OLD", "new"), 0);
        EXPECT_EQ(Text(dir_, "OLD"), "new");
        EXPECT_EQ(Permissions(dir_.Path() / "OLD"), mode);
    }
    ASSERT_EQ(Replace(dir_fd_, "NEW", "new"), 0);
    EXPECT_EQ(Permissions(dir_.Path() / "NEW"), 0644u);
    umask(old_umask);
    EXPECT_EQ(AllNames(dir_.Path()), (std::vector<std::string>{"NEW", "OLD"}))
        << "no temporary left";
}

// Never through a link nor over one, nor over a directory or a FIFO; a
// hard link is broken, not written through; Keep leaves a taken name alone.
TEST_F(FileReplacement, RefusesWhatIsNoPlainFile) {
    TempDir outside(false);
    outside.Write("TARGET", "outside");
    fs::create_symlink(outside.Path() / "TARGET", dir_.Path() / "LINK");
    fs::create_symlink(dir_.Path() / "NOWHERE", dir_.Path() / "DANGLING");
    fs::create_directory(dir_.Path() / "SUB");
    ASSERT_EQ(mkfifo((dir_.Path() / "FIFO").c_str(), 0666), 0);
    const struct {
        const char* name;
        int error;
    } cases[] = {{"LINK", ELOOP}, {"DANGLING", ELOOP}, {"SUB", EISDIR}, {"FIFO", ENXIO}};
    for (const auto& c : cases) {
        EXPECT_EQ(Replace(dir_fd_, c.name, "new"), c.error) << c.name;
    }
    EXPECT_EQ(Text(outside, "TARGET"), "outside");
    EXPECT_TRUE(fs::is_symlink(dir_.Path() / "LINK"));
    EXPECT_TRUE(fs::is_symlink(dir_.Path() / "DANGLING"));
    EXPECT_FALSE(fs::exists(dir_.Path() / "NOWHERE"));

    outside.Write("SHARED", "shared");
    ASSERT_EQ(link((outside.Path() / "SHARED").c_str(), (dir_.Path() / "HARD").c_str()), 0);
    ASSERT_EQ(Replace(dir_fd_, "HARD", "new"), 0);
    EXPECT_EQ(Text(dir_, "HARD"), "new");
    EXPECT_EQ(Text(outside, "SHARED"), "shared");

    EXPECT_EQ(Replace(dir_fd_, "HARD", "newer", replacement::Existing::Keep), EEXIST);
    EXPECT_EQ(Text(dir_, "HARD"), "new");
    EXPECT_EQ(AllNames(dir_.Path()),
              (std::vector<std::string>{"DANGLING", "FIFO", "HARD", "LINK", "SUB"}));
}

TEST_F(FileReplacement, EachFileFlushesAndTheDirectoriesOnce) {
    replacement::SetFlush(replacement::Flush::EachFile);
    for (const char* name : {"A", "B", "C"}) ASSERT_EQ(Replace(dir_fd_, name, name), 0);
    EXPECT_EQ(replacement::FlushDirectories(), 0);
    EXPECT_EQ(replacement::FlushDirectories(), 0) << "nothing left to flush";
    EXPECT_EQ(Text(dir_, "C"), "C");
}

enum class Meanwhile {
    Nothing,
    AnotherProcessMadeIt,
    AnotherProcessMadeItPrivate,
    AnotherProcessLinkedIt,
    AnotherProcessMadeADirectory,
    ProcessKilled
};

// A new file has no name in the directory until it is whole: nothing shows
// while it is written, a kill leaves nothing, and a name another process
// takes meanwhile is replaced or kept as asked, never written beside: a
// plain file put there is replaced keeping its permission bits, a link or a
// directory is refused and left as it is, as they are when there from the
// start.
TEST_F(FileReplacement, ANewFileShowsOnlyWhole) {
    struct Case {
        Meanwhile meanwhile;
        replacement::Existing existing;
        int result;
        const char* left;  // what NEW holds afterwards; nullptr: no NEW, or no file
        mode_t mode;       // NEW's permission bits afterwards (a link's are 0777)
    };
    const Case cases[] = {
        {Meanwhile::Nothing, replacement::Existing::Replace, 0, "new", 0644},
        {Meanwhile::Nothing, replacement::Existing::Keep, 0, "new", 0644},
        {Meanwhile::AnotherProcessMadeIt, replacement::Existing::Replace, 0, "new", 0644},
        {Meanwhile::AnotherProcessMadeIt, replacement::Existing::Keep, EEXIST, "other", 0644},
        {Meanwhile::AnotherProcessMadeItPrivate, replacement::Existing::Replace, 0, "new", 0600},
        {Meanwhile::AnotherProcessLinkedIt, replacement::Existing::Replace, ELOOP, "outside", 0777},
        {Meanwhile::AnotherProcessMadeADirectory, replacement::Existing::Replace, EISDIR, nullptr,
         0755},
        {Meanwhile::ProcessKilled, replacement::Existing::Replace, 0, nullptr, 0},
    };
    const int probe = openat(dir_fd_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (probe < 0 || access("/proc/self/fd", X_OK) != 0) {
        GTEST_SKIP() << "no unnamed files here: new files go through a named temporary";
    }
    close(probe);
    TempDir outside(false);
    outside.Write("TARGET", "outside");
    const mode_t old_umask = umask(022);
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.meanwhile) * 2 + static_cast<int>(c.existing));
        std::error_code ignored;
        fs::remove(dir_.Path() / "NEW", ignored);
        if (c.meanwhile == Meanwhile::ProcessKilled) {
            const pid_t child = fork();
            if (child == 0) {
                replacement::Replacement r;
                if (replacement::Begin(dir_fd_, "NEW", r) != 0) _exit(10);
                if (replacement::Write(r, "half", 4) != 0) _exit(11);
                raise(SIGKILL);
                _exit(0);
            }
            int status = 0;
            waitpid(child, &status, 0);
            EXPECT_TRUE(WIFSIGNALED(status));
            EXPECT_TRUE(AllNames(dir_.Path()).empty());
            continue;
        }
        replacement::Replacement r;
        ASSERT_EQ(replacement::Begin(dir_fd_, "NEW", r), 0);
        ASSERT_EQ(replacement::Write(r, "new", 3), 0);
        EXPECT_TRUE(AllNames(dir_.Path()).empty()) << "a name before the file is whole";
        switch (c.meanwhile) {
            case Meanwhile::AnotherProcessMadeIt:
                dir_.Write("NEW", "other");
                break;
            case Meanwhile::AnotherProcessMadeItPrivate:
                dir_.Write("NEW", "other");
                ASSERT_EQ(chmod((dir_.Path() / "NEW").c_str(), 0600), 0);
                break;
            case Meanwhile::AnotherProcessLinkedIt:
                fs::create_symlink(outside.Path() / "TARGET", dir_.Path() / "NEW");
                break;
            case Meanwhile::AnotherProcessMadeADirectory:
                fs::create_directory(dir_.Path() / "NEW");
                break;
            default:
                break;
        }
        EXPECT_EQ(replacement::Commit(r, c.existing), c.result);
        EXPECT_EQ(AllNames(dir_.Path()), std::vector<std::string>{"NEW"});
        if (c.left != nullptr) {
            EXPECT_EQ(Text(dir_, "NEW"), c.left);
        }
        EXPECT_EQ(Permissions(dir_.Path() / "NEW"), c.mode);
        if (c.meanwhile == Meanwhile::AnotherProcessLinkedIt) {
            EXPECT_TRUE(fs::is_symlink(dir_.Path() / "NEW"));
        }
        if (c.meanwhile == Meanwhile::AnotherProcessMadeADirectory) {
            EXPECT_TRUE(fs::is_empty(dir_.Path() / "NEW"));
        }
    }
    umask(old_umask);
    EXPECT_EQ(Text(outside, "TARGET"), "outside");
}

// How a child that is sent a signal in the middle of a replacement ended,
// and what it left in the directory.
struct SignalledChild {
    bool killed_by_signal = false;
    int signal = 0;
    int exit_status = -1;
};

SignalledChild SignalDuringReplacement(int dir_fd, int signal_number, void (*set_up)()) {
    const pid_t child = fork();
    if (child == 0) {
        set_up();
        replacement::Replacement r;
        if (replacement::Begin(dir_fd, "OLD", r) != 0) _exit(10);
        const std::string half = "half";
        if (replacement::Write(r, half.data(), half.size()) != 0) _exit(11);
        raise(signal_number);
        replacement::Abandon(r);
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    SignalledChild result;
    result.killed_by_signal = WIFSIGNALED(status);
    if (result.killed_by_signal) result.signal = WTERMSIG(status);
    if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
    return result;
}

// A signal that ends the process takes the temporary with it; the process
// still ends by that signal. One the program ignores or handles itself is
// left to the program.
TEST_F(FileReplacement, ASignalRemovesTheTemporary) {
    dir_.Write("OLD", "old");
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal_number);
        const SignalledChild ended = SignalDuringReplacement(dir_fd_, signal_number, [] {});
        EXPECT_TRUE(ended.killed_by_signal);
        EXPECT_EQ(ended.signal, signal_number);
        EXPECT_EQ(AllNames(dir_.Path()), std::vector<std::string>{"OLD"});
        EXPECT_EQ(Text(dir_, "OLD"), "old");
    }
    const SignalledChild ignored =
        SignalDuringReplacement(dir_fd_, SIGTERM, [] { signal(SIGTERM, SIG_IGN); });
    EXPECT_FALSE(ignored.killed_by_signal);
    EXPECT_EQ(ignored.exit_status, 0) << "the program went on and abandoned it itself";
    EXPECT_EQ(AllNames(dir_.Path()), std::vector<std::string>{"OLD"});
}

}  // namespace
}  // namespace icondeck::testing
