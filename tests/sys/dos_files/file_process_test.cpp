// File services against other processes and against a file system that
// refuses: a second process holding files, a full disk, a read-only one.
#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>

#include "app/browser/cell_record_file.h"
#include "formats/bax_file.h"
#include "sys/dos_files/directory_names.h"
#include "tests/sys/dos_files/file_test_support.h"

namespace icondeck::testing {
namespace {

namespace fs = std::filesystem;

// The child's answer when no private mount namespace can be made.
constexpr int kNoNamespace = -1;

void WriteNumbers(int fd, const std::vector<int>& numbers) {
    const auto* bytes = reinterpret_cast<const char*>(numbers.data());
    std::size_t left = numbers.size() * sizeof(int);
    while (left > 0) {
        const ssize_t n = write(fd, bytes, left);
        if (n <= 0) return;
        bytes += n;
        left -= static_cast<std::size_t>(n);
    }
}

std::vector<int> ReadNumbers(int fd) {
    std::vector<int> numbers;
    int number;
    while (read(fd, &number, sizeof number) == static_cast<ssize_t>(sizeof number)) {
        numbers.push_back(number);
    }
    return numbers;
}

bool WriteProcFile(const char* path, const std::string& text) {
    const int fd = open(path, O_WRONLY);
    if (fd < 0) return false;
    const bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    return ok;
}

// A mount namespace of our own: as root directly, otherwise inside a new
// user namespace that maps us to root.
bool PrivateMounts() {
    if (unshare(CLONE_NEWNS) != 0) {
        const uid_t uid = getuid();
        const gid_t gid = getgid();
        if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
        WriteProcFile("/proc/self/setgroups", "deny");
        if (!WriteProcFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
            !WriteProcFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
            return false;
        }
    }
    return mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// Runs body in a child process and returns the numbers it gives; a run-time
// error in the child comes back as 1000 + its number.
template <typename Body>
std::vector<int> InChild(Body body) {
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        close(pipe_fds[0]);
        std::vector<int> result;
        try {
            result = body();
        } catch (const RunTimeError& error) {
            result = {1000 + error.Number()};
        }
        WriteNumbers(pipe_fds[1], result);
        _exit(0);
    }
    close(pipe_fds[1]);
    auto numbers = ReadNumbers(pipe_fds[0]);
    close(pipe_fds[0]);
    waitpid(pid, nullptr, 0);
    return numbers;
}

// Runs body in a child process whose current directory is a fresh tmpfs with
// the given mount options, made read-only after prepare when asked. Returns
// the numbers the body gives, or {kNoNamespace}.
std::vector<int> OnPrivateDisk(const char* options, bool read_only, void (*prepare)(),
                               std::vector<int> (*body)()) {
    fs::create_directory("disk");
    return InChild([=] {
        if (!PrivateMounts() || mount("tmpfs", "disk", "tmpfs", 0, options) != 0 ||
            chdir("disk") != 0) {
            return std::vector<int>{kNoNamespace};
        }
        prepare();
        if (read_only && mount(nullptr, ".", nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
            return std::vector<int>{kNoNamespace};
        }
        return body();
    });
}

// What the program writes on stderr while one lives.
class CapturedStderr {
  public:
    CapturedStderr() : saved_(dup(STDERR_FILENO)), file_(memfd_create("stderr", MFD_CLOEXEC)) {
        std::fflush(stderr);
        dup2(file_, STDERR_FILENO);
    }
    ~CapturedStderr() {
        std::fflush(stderr);
        dup2(saved_, STDERR_FILENO);
        close(saved_);
        close(file_);
    }
    CapturedStderr(const CapturedStderr&) = delete;
    CapturedStderr& operator=(const CapturedStderr&) = delete;

    std::string Text() const {
        std::fflush(stderr);
        std::string text;
        char buffer[512];
        for (off_t at = 0;;) {
            const ssize_t n = pread(file_, buffer, sizeof buffer, at);
            if (n <= 0) return text;
            text.append(buffer, static_cast<std::size_t>(n));
            at += n;
        }
    }

  private:
    int saved_;
    int file_;
};

// The names in the current directory with their lengths.
std::map<std::string, std::uintmax_t> Contents() {
    std::map<std::string, std::uintmax_t> names;
    for (const auto& entry : fs::directory_iterator(".")) {
        names[entry.path().filename().string()] = entry.is_regular_file() ? entry.file_size() : 0;
    }
    return names;
}

// Browsing where the record file cannot be made: the records go to a
// private file elsewhere and work as they do in the directory, a listing
// starts afresh each time, the directory is left exactly as it was (a
// leftover record file included), and stderr says why once, in words.
// Returns 1 for each of those that held, then the error of a .BAX save.
std::vector<int> BrowseWhereNothingCanBeWritten(const std::string& expected_stderr) {
    const auto before = Contents();
    const CapturedStderr captured;
    std::vector<int> out;
    CellRecordFile::Create();
    CellRecord record;
    record.SetName("A");
    CellRecordFile::Append(record);
    record.x = 7;
    CellRecordFile::Append(record);
    out.push_back(CellRecordFile::Count() == 2 && CellRecordFile::Read(2).x == 7 ? 1 : 0);
    CellRecordFile::Reset();  // PAGE DOWN
    out.push_back(CellRecordFile::Count() == 0 ? 1 : 0);
    CellRecordFile::Close();
    CellRecordFile::Delete();
    CellRecordFile::Create();  // a new listing
    CellRecordFile::Close();
    CellRecordFile::Delete();
    out.push_back(Contents() == before ? 1 : 0);
    out.push_back(captured.Text() == expected_stderr ? 1 : 0);
    if (captured.Text() != expected_stderr)
        std::fprintf(stdout, "stderr: %s", captured.Text().c_str());
    const std::vector<std::uint8_t> payload(kBaxPayloadBytes, 0);
    out.push_back(ErrorOf([&] { SaveBaxFile("A.BAX", payload, kBaxPayloadBytes); }));
    return out;
}

using FileProcesses = FileTest;

TEST_F(FileProcesses, FullDiskFailsTheWriteWith61AndClosesTheFile) {
    const auto numbers = OnPrivateDisk(
        "size=64k", false, [] {},
        [] {
            std::vector<int> out;
            std::vector<std::uint8_t> block(4096, 0x5A);
            OpenFile("BIG.DAT", 1, FileMode::Bytes, kNoRecordLength);
            int error = 0;
            for (int i = 0; i < 64 && error == 0; ++i) {
                error = ErrorOf([&] { WriteBlock(1, std::nullopt, block.data(), 4096); });
            }
            out.push_back(error);
            out.push_back(ErrorOf([] { FileLength(1); }));
            OpenImageFile("X.BAX", FileMode::Output);
            out.push_back(ErrorOf([&] { WriteImageFile(block.data(), 4096); }));
            out.push_back(ErrorOf([&] { ReadImageFile(block.data(), 1); }));
            // The record file on the full disk fails the same way.
            CellRecordFile::Create();
            const CellRecord record;
            error = 0;
            for (int i = 0; i < 16 && error == 0; ++i) {
                error = ErrorOf([&] { CellRecordFile::Append(record); });
            }
            out.push_back(error);
            out.push_back(ErrorOf([] { CellRecordFile::Count(); }));
            return out;
        });
    if (numbers == std::vector<int>{kNoNamespace}) {
        GTEST_SKIP() << "no private mount namespace for a small tmpfs can be made here";
    }
    EXPECT_EQ(numbers, (std::vector<int>{61, 52, 61, 52, 61, 52}));
}

TEST_F(FileProcesses, ReadOnlyDiskKeepsTheRecordFileElsewhere) {
    const auto numbers = OnPrivateDisk(
        "size=64k", true,
        [] {
            close(open("A.ICO", O_CREAT | O_WRONLY, 0644));
            const int leftover = open("TEMP.VLT", O_CREAT | O_WRONLY, 0644);
            const std::string records(64, 'x');
            if (write(leftover, records.data(), records.size()) < 0) close(-1);
            close(leftover);
        },
        [] {
            std::vector<int> out = BrowseWhereNothingCanBeWritten(
                "icondeck: disk: Read-only file system; .BAX files cannot be written here\n");
            // An existing file opens for reading; writing it is refused.
            OpenFile("A.ICO", 1, FileMode::Bytes, kNoRecordLength);
            const std::uint8_t byte = 1;
            out.push_back(ErrorOf([&] { WriteBlock(1, 1, &byte, 1); }));
            CloseFiles({1});
            out.push_back(ErrorOf([] { OpenImageFile("A.BAX", FileMode::Output); }));
            out.push_back(ErrorOf([] { DeleteFiles("A.ICO"); }));
            return out;
        });
    if (numbers == std::vector<int>{kNoNamespace}) {
        GTEST_SKIP() << "no private read-only tmpfs mount can be made here";
    }
    EXPECT_EQ(numbers, (std::vector<int>{1, 1, 1, 1, 70, 70, 70, 70}));
}

// The note of a directory that takes no file names it with its control
// characters shown as "?": none of them acts on the terminal.
TEST_F(FileProcesses, TheNoteOfAReadOnlyDirectoryShowsItsNameSafely) {
    const std::string name = "d\x1b]0;X\x07";
    fs::create_directory(name);
    const auto numbers = InChild([name] {
        if (!PrivateMounts() || mount("tmpfs", name.c_str(), "tmpfs", MS_RDONLY, "size=64k") != 0 ||
            chdir(name.c_str()) != 0) {
            return std::vector<int>{kNoNamespace};
        }
        const CapturedStderr captured;
        CellRecordFile::Create();
        CellRecordFile::Close();
        CellRecordFile::Delete();
        return std::vector<int>{
            captured.Text() ==
                    "icondeck: d?]0;X?: Read-only file system; .BAX files cannot be written here\n"
                ? 1
                : 0};
    });
    if (numbers == std::vector<int>{kNoNamespace}) {
        GTEST_SKIP() << "no private read-only tmpfs mount can be made here";
    }
    EXPECT_EQ(numbers, (std::vector<int>{1}));
}

// The private record file of a directory that takes no new file goes to
// the first of $XDG_RUNTIME_DIR, $TMPDIR and /tmp that has room for it: a
// full runtime directory is passed over, and a page of records fits.
TEST_F(FileProcesses, AFullRuntimeDirectoryIsPassedOverForTheNextPlace) {
    fs::create_directory("full");
    fs::create_directory("spare");
    const auto numbers = OnPrivateDisk(
        "size=64k", true, [] { close(open("A.ICO", O_CREAT | O_WRONLY, 0644)); },
        [] {
            const std::string above = fs::current_path().parent_path().string();
            if (mount("tmpfs", (above + "/full").c_str(), "tmpfs", 0, "size=16k") != 0) {
                return std::vector<int>{kNoNamespace};
            }
            const int filler = open((above + "/full/filler").c_str(), O_CREAT | O_WRONLY, 0600);
            const std::vector<char> block(4096, 'x');
            while (write(filler, block.data(), block.size()) > 0) {
            }
            close(filler);
            setenv("XDG_RUNTIME_DIR", (above + "/full").c_str(), 1);
            setenv("TMPDIR", (above + "/spare").c_str(), 1);
            std::vector<int> out;
            out.push_back(ErrorOf([] { CellRecordFile::Create(); }));
            out.push_back(ErrorOf([] {
                for (std::int16_t k = 1; k <= 80; ++k) {
                    CellRecord record;
                    record.x = k;
                    record.SetName("A");
                    CellRecordFile::Append(record);
                }
            }));
            out.push_back(CellRecordFile::Count());
            out.push_back(CellRecordFile::Read(80).x);
            CellRecordFile::Close();
            CellRecordFile::Delete();
            return out;
        });
    if (numbers == std::vector<int>{kNoNamespace}) {
        GTEST_SKIP() << "no private mount namespace for a small tmpfs can be made here";
    }
    EXPECT_EQ(numbers, (std::vector<int>{0, 0, 80, 80}));
    EXPECT_TRUE(fs::is_empty("spare")) << "the file in the next place has a name";
}

// A forked child must not read the parent's inotify events; it keeps its
// maps current by the directory's time stamps instead.
TEST_F(FileProcesses, ChildOfTheProgramStillSeesChanges) {
    dir_.Write("A.ICO", "a");
    ASSERT_EQ(Listing("*.ICO"), std::vector<std::string>{"A.ICO"});
    const auto numbers = InChild([] {
        std::vector<int> out;
        out.push_back(static_cast<int>(Listing("*.ICO").size()));
        close(open("b.ico", O_CREAT | O_WRONLY, 0644));
        out.push_back(static_cast<int>(Listing("*.ICO").size()));
        unlink("A.ICO");
        out.push_back(static_cast<int>(Listing("*.ICO").size()));
        out.push_back(ErrorOf([] { OpenFile("A.ICO", 1, FileMode::Input, kNoRecordLength); }));
        return out;
    });
    EXPECT_EQ(numbers, (std::vector<int>{1, 2, 1, 53}));
    EXPECT_EQ(Listing("*.ICO"), std::vector<std::string>{"B.ICO"});
}

TEST_F(FileProcesses, TooManyOpenFilesIs67) {
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizers' own checks need descriptors at the moment of the error.
    GTEST_SKIP() << "runs without the sanitizers only";
#endif
    const auto numbers = InChild([] {
        const rlimit few{24, 24};
        if (setrlimit(RLIMIT_NOFILE, &few) != 0) return std::vector<int>{kNoNamespace};
        for (FileNumber n = 1; n <= 40; ++n) {
            const std::string name = "F" + std::to_string(n) + ".DAT";
            const int error = ErrorOf([&] { OpenFile(name, n, FileMode::Bytes, kNoRecordLength); });
            if (error != 0) return std::vector<int>{error, FileExists(name) ? 1 : 0};
        }
        return std::vector<int>{};
    });
    if (numbers == std::vector<int>{kNoNamespace}) GTEST_SKIP() << "cannot lower the file limit";
    EXPECT_EQ(numbers, (std::vector<int>{67, 0}));  // and the refused file was not made
}

// A search while descriptors run short finds the file or fails with 67; the
// directory is read again once they are back, rather than staying empty.
TEST_F(FileProcesses, SearchShortOfDescriptorsIsError67ThenReadsAgain) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "runs without the sanitizers only";
#endif
    constexpr int kRounds = 5;
    for (int k = 1; k <= kRounds; ++k) {
        const fs::path sub = dir_.Path() / ("SUB" + std::to_string(k));
        fs::create_directory(sub);
        dir_.Write(sub.filename().string() + "/A.ICO", "a");
    }
    const auto numbers = InChild([] {
        const rlimit few{64, 64};
        if (setrlimit(RLIMIT_NOFILE, &few) != 0) return std::vector<int>{kNoNamespace};
        std::vector<int> found;
        for (int k = 1; k <= kRounds; ++k) {
            const std::string pattern = "SUB" + std::to_string(k) + "/*.ICO";
            // Every descriptor taken but k.
            std::vector<int> taken;
            for (int fd; (fd = open("/dev/null", O_RDONLY)) >= 0;) taken.push_back(fd);
            for (int i = 0; i < k && !taken.empty(); ++i) {
                close(taken.back());
                taken.pop_back();
            }
            std::string first;
            const int error = ErrorOf([&] { first = FindFirst(pattern); });
            for (int fd : taken) close(fd);
            // Short of descriptors: the file, or error 67, never an empty listing.
            found.push_back(error == 67 || first == "A.ICO" ? 1 : 0);
            found.push_back(FindFirst(pattern) == "A.ICO" ? 1 : 0);
        }
        return found;
    });
    if (numbers == std::vector<int>{kNoNamespace}) GTEST_SKIP() << "cannot lower the file limit";
    EXPECT_EQ(numbers, std::vector<int>(2 * kRounds, 1));
}

// The descriptor of the current directory's name map, made to stand for
// something that is no directory: a pipe (no seek) or a plain file (no
// entries to read). Every read of the directory through it fails.
enum class Stand { Pipe, PlainFile };

bool SpoilDirectoryDescriptor(Stand stand) {
    int error = 0;
    const auto directory = directory_names::Directory::Open("", error);
    if (!directory) return false;
    int fd = -1;
    int pipe_fds[2];
    if (stand == Stand::Pipe) {
        if (pipe(pipe_fds) != 0) return false;
        fd = pipe_fds[0];
    } else {
        fd = open("PLAIN.DAT", O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    }
    return fd >= 0 && dup2(fd, directory->Descriptor()) >= 0;
}

// A directory that cannot be read is the error of the read, when the
// listing goes on and when a new one starts: never the rest of what the map
// held before, never the number of another failure.
TEST_F(FileProcesses, FailedDirectoryReadIsItsOwnError) {
    dir_.Write("A.ICO", "a");
    dir_.Write("B.ICO", "b");
    ASSERT_EQ(Listing("*.ICO"), (std::vector<std::string>{"A.ICO", "B.ICO"}));
    for (const Stand stand : {Stand::Pipe, Stand::PlainFile}) {
        SCOPED_TRACE(stand == Stand::Pipe ? "pipe" : "plain file");
        const auto numbers = InChild([stand] {
            // A child keeps the maps it inherits by time stamps, so the
            // search looks at the directory again as it goes on.
            if (FindFirst("*.ICO") != "A.ICO" || !SpoilDirectoryDescriptor(stand)) {
                return std::vector<int>{};
            }
            std::vector<int> out;
            out.push_back(ErrorOf([] { FindNext(); }));
            out.push_back(ErrorOf([] { FindNext(); }));  // the failed search has ended
            out.push_back(ErrorOf([] { FindFirst("*.ICO"); }));
            return out;
        });
        EXPECT_EQ(numbers, (std::vector<int>{76, 5, 76}));
    }
}

// A directory whose permission bits refuse the program (root is made an
// ordinary user for it): browsed with the record file elsewhere, and a
// subdirectory it may not read is an error, not an empty listing.
TEST_F(FileProcesses, UnwritableDirectoryKeepsTheRecordFileElsewhere) {
    constexpr uid_t kNobody = 65534;
    dir_.Write("A.ICO", "a");
    fs::create_directory(dir_.Path() / "LOCKED");
    dir_.Write("LOCKED/B.ICO", "b");
    fs::permissions(dir_.Path() / "LOCKED", fs::perms::none);
    const fs::perms readable = fs::perms::owner_read | fs::perms::owner_exec |
                               fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec;
    fs::permissions(dir_.Path(), readable);
    const std::string name = dir_.Path().filename().string();
    const auto numbers = InChild([&] {
        if (geteuid() == 0 &&
            (setgroups(0, nullptr) != 0 || setresgid(kNobody, kNobody, kNobody) != 0 ||
             setresuid(kNobody, kNobody, kNobody) != 0)) {
            return std::vector<int>{kNoNamespace};
        }
        std::vector<int> out = BrowseWhereNothingCanBeWritten(
            "icondeck: " + name + ": Permission denied; .BAX files cannot be written here\n");
        out.push_back(ErrorOf([] { FindFirst("LOCKED/*.ICO"); }));
        return out;
    });
    fs::permissions(dir_.Path(), fs::perms::owner_all);
    fs::permissions(dir_.Path() / "LOCKED", fs::perms::owner_all);
    if (numbers == std::vector<int>{kNoNamespace}) GTEST_SKIP() << "cannot become another user";
    EXPECT_EQ(numbers, (std::vector<int>{1, 1, 1, 1, 75, 75}));
}

// Another copy of the program holding a file open in a mode, until released.
class Holder {
  public:
    Holder(const char* name, FileMode mode) {
        int ready[2];
        if (pipe(ready) != 0 || pipe(go_) != 0) throw std::runtime_error("pipe");
        pid_ = fork();
        if (pid_ == 0) {
            close(ready[0]);
            close(go_[1]);
            int status = 0;
            try {
                if (std::string_view(name) == CellRecordFile::kName) {
                    CellRecordFile::Create();
                    for (std::int16_t k = 1; k <= 3; ++k) {
                        CellRecord record;
                        record.x = k;
                        CellRecordFile::Append(record);
                    }
                } else {
                    OpenFile(name, 1, mode, kNoRecordLength);
                }
            } catch (const RunTimeError& error) {
                status = error.Number();
            }
            WriteNumbers(ready[1], {status});
            char c;
            if (read(go_[0], &c, 1) < 0) status = 1;
            _exit(status);
        }
        close(ready[1]);
        close(go_[0]);
        int status = -1;
        const bool answered = read(ready[0], &status, sizeof status) == sizeof status;
        close(ready[0]);
        if (!answered || status != 0) throw std::runtime_error("holder failed");
    }
    ~Holder() {
        close(go_[1]);
        waitpid(pid_, nullptr, 0);
    }

  private:
    pid_t pid_ = -1;
    int go_[2] = {-1, -1};
};

// A second copy of the program in a directory the first is browsing keeps
// its records apart, in a private file elsewhere, and leaves the first
// one's file alone; both go on, and .BAX files can still be written there.
TEST_F(FileProcesses, AnotherProcessHoldingTheRecordFile) {
    {
        Holder other(CellRecordFile::kName.data(), FileMode::Records);
        {
            const CapturedStderr captured;
            EXPECT_EQ(ErrorOf([] { CellRecordFile::Create(); }), 0);
            // Said once, however many listings follow.
            EXPECT_EQ(ErrorOf([] { CellRecordFile::Reset(); }), 0);
            EXPECT_EQ(captured.Text(), "icondeck: " + dir_.Path().filename().string() +
                                           ": another icondeck is browsing this directory; this "
                                           "one keeps its records elsewhere\n");
        }
        EXPECT_FALSE(CellRecordFile::SavesRefused());
        CellRecord mine;
        mine.x = 40;
        mine.SetName("MINE");
        CellRecordFile::Append(mine);
        EXPECT_EQ(CellRecordFile::Count(), 1);
        EXPECT_EQ(CellRecordFile::Read(1).BaseName(), "MINE");
        CellRecordFile::Close();
        CellRecordFile::Delete();
        const auto bytes = dir_.Read("TEMP.VLT");
        ASSERT_EQ(bytes.size(), 48u) << "the other copy's records were touched";
        EXPECT_EQ(bytes[16], 2);
        EXPECT_EQ(bytes[32], 3);
    }
    CellRecordFile::Create();  // back in the directory once the other copy has ended
    EXPECT_EQ(CellRecordFile::Count(), 0);
    EXPECT_EQ(dir_.Read("TEMP.VLT").size(), 0u);
    CellRecordFile::Close();
}

TEST_F(FileProcesses, SharingBetweenProcessesFollowsTheModes) {
    dir_.Write("A.ICO", "icon");
    const struct {
        FileMode held;
        FileMode wanted;
        int error;
    } cases[] = {
        {FileMode::Input, FileMode::Input, 0},      {FileMode::Input, FileMode::Bytes, 70},
        {FileMode::Input, FileMode::Output, 70},    {FileMode::Bytes, FileMode::Input, 70},
        {FileMode::Bytes, FileMode::Bytes, 70},     {FileMode::Output, FileMode::Input, 70},
        {FileMode::Records, FileMode::Records, 70},
    };
    for (const auto& c : cases) {
        Holder other("A.ICO", c.held);
        EXPECT_EQ(ErrorOf([&] { OpenFile("A.ICO", 1, c.wanted, kNoRecordLength); }), c.error)
            << static_cast<int>(c.held) << " " << static_cast<int>(c.wanted);
        CloseFiles({1});
    }
    EXPECT_EQ(dir_.Read("A.ICO").size(), 4u);
}

// The second a child may take before it counts as blocked.
constexpr unsigned kBlockedSeconds = 10;

// Where the program writes, something that is no regular file: refused with
// 75 before anything is opened, so nothing blocks, whether or not a FIFO has
// a reader.
TEST_F(FileProcesses, NoRegularFileWhereTheProgramWritesIs75AndNeverBlocks) {
    const char* names[] = {"X.BAX", "TEMP.VLT", "OUT.DAT", "REC.DAT"};
    const struct {
        const char* what;
        bool (*make)(const fs::path&);
        bool reader;
    } kinds[] = {
        {"FIFO", [](const fs::path& p) { return mkfifo(p.c_str(), 0666) == 0; }, false},
        {"FIFO with a reader", [](const fs::path& p) { return mkfifo(p.c_str(), 0666) == 0; },
         true},
        {"directory", [](const fs::path& p) { return fs::create_directory(p); }, false},
        {"socket",
         [](const fs::path& p) {
             const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             std::strncpy(address.sun_path, p.c_str(), sizeof address.sun_path - 1);
             const bool made = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
             close(fd);
             return made;
         },
         false},
    };
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.what);
        std::vector<int> readers;
        for (const char* name : names) {
            const fs::path path = dir_.Path() / name;
            ASSERT_TRUE(kind.make(path)) << name;
            if (kind.reader) readers.push_back(open(path.c_str(), O_RDONLY | O_NONBLOCK));
        }
        const auto numbers = InChild([] {
            alarm(kBlockedSeconds);
            const std::uint8_t capture[kBaxPayloadBytes] = {};
            return std::vector<int>{
                ErrorOf([&] { SaveBaxFile("X.BAX", capture, kBaxPayloadBytes); }),
                ErrorOf([] { CellRecordFile::Create(); }),
                ErrorOf([] { OpenFile("OUT.DAT", 1, FileMode::Output, kNoRecordLength); }),
                ErrorOf([] { OpenFile("REC.DAT", 2, FileMode::Records, 16); }),
            };
        });
        EXPECT_EQ(numbers, (std::vector<int>{75, 75, 75, 75}));
        for (int fd : readers) close(fd);
        for (const char* name : names) {
            EXPECT_FALSE(fs::is_regular_file(dir_.Path() / name)) << name;
            fs::remove(dir_.Path() / name);
        }
    }
}

// An icon opened for painting is only read: another copy's reading does not
// stop it, another copy's writing does.
TEST_F(FileProcesses, ListedFileSharesWithReadersOnly) {
    dir_.Write("A.ICO", std::string(766, 'i'));
    const struct {
        FileMode held;
        bool opens;
    } cases[] = {{FileMode::Input, true}, {FileMode::Bytes, false}, {FileMode::Records, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.held));
        Holder other("A.ICO", c.held);
        ASSERT_EQ(FindFirst("*.ICO"), "A.ICO");
        bool opened = false;
        const int error = ErrorOf([&] { opened = OpenListedFile("A.ICO", 1); });
        EXPECT_EQ(error, c.opens ? 0 : 70);
        EXPECT_EQ(opened, c.opens);
        if (opened) {
            EXPECT_EQ(FileLength(1), 766);
        }
        CloseFiles({1});
    }
}

// A child of the program keeps its maps by the directory's time stamps,
// which miss a change made within the same step as the program's own; the
// search still never answers a name that is gone.
TEST_F(FileProcesses, SearchNeverAnswersANameThatIsGone) {
    constexpr int kRounds = 40;
    for (int i = 0; i < kRounds; ++i) dir_.Write("G" + std::to_string(i) + ".ICO", "x");
    ASSERT_EQ(Listing("*.ICO").size(), static_cast<std::size_t>(kRounds));
    const auto numbers = InChild([] {
        std::vector<int> answered_gone;
        for (int i = 0; i < kRounds; ++i) {
            const std::string victim = "G" + std::to_string(i) + ".ICO";
            if (FindFirst("*.ICO") == victim) continue;
            // The program's own change, then at once someone else's.
            OpenFile("MINE.DAT", 1, FileMode::Bytes, kNoRecordLength);
            CloseFiles({1});
            unlink(victim.c_str());
            for (std::string name = FindNext(); !name.empty(); name = FindNext()) {
                if (name == victim) answered_gone.push_back(i);
            }
            DeleteFiles("MINE.DAT");
        }
        return answered_gone;
    });
    EXPECT_EQ(numbers, std::vector<int>{});
}

}  // namespace
}  // namespace icondeck::testing
