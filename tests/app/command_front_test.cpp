// The icondeck command: where it finds the browser program (only from its
// own file's place), that the browser gets the arguments unchanged, what it
// answers itself, and that it and its tools load no display library.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace icondeck::testing {
namespace {

namespace fs = std::filesystem;

struct Ran {
    int status = -1;
    std::string out;
    std::string err;
};

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& s : strings) pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Runs program with the given argv (argv[0] included) and environment in
// cwd; its output goes through files in `scratch`.
Ran RunCommand(const fs::path& program, std::vector<std::string> argv, std::vector<std::string> env,
               const fs::path& cwd, const TempDir& scratch) {
    const fs::path out = scratch.Path() / "out.txt";
    const fs::path err = scratch.Path() / "err.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    std::vector<char*> args = Pointers(argv);
    std::vector<char*> envp = Pointers(env);
    pid_t pid = -1;
    Ran ran;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, args.data(), envp.data()) == 0) {
        int wait_status = 0;
        waitpid(pid, &wait_status, 0);
        ran.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    ran.out = ReadText(out);
    ran.err = ReadText(err);
    return ran;
}

// An install tree: root/bin/icondeck, and a stand-in for the browser program
// (which prints its arguments) at each of the given places below root.
struct Install {
    TempDir root{false};
    fs::path command;

    explicit Install(const std::vector<std::string>& browser_places) {
        fs::create_directories(root.Path() / "bin");
        command = root.Path() / "bin" / "icondeck";
        fs::copy_file(ICONDECK_BINARY, command);
        for (const std::string& place : browser_places) {
            fs::create_directories((root.Path() / place).parent_path());
            fs::copy_file(ICONDECK_PRINT_ARGUMENTS, root.Path() / place);
        }
    }
};

TEST(CommandFront, RunsTheInstalledBrowserWithTheArgumentsUnchanged) {
    // Installed beside a stray copy next to the command: the install's place wins.
    Install install({"libexec/icondeck/icondeck-browser", "bin/icondeck-browser"});
    fs::remove(install.root.Path() / "bin" / "icondeck-browser");
    fs::create_symlink("/bin/false", install.root.Path() / "bin" / "icondeck-browser");
    TempDir scratch(false);
    const Ran ran = RunCommand(install.command, {"deck", "--", "-dir", "two words"},
                               {"PATH=/usr/bin"}, scratch.Path(), scratch);
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(ran.out, "deck\n--\n-dir\ntwo words\n");
}

TEST(CommandFront, RunsTheBrowserBesideItselfAsInTheBuildTree) {
    Install install({"bin/icondeck-browser"});
    TempDir scratch(false);
    const Ran ran = RunCommand(install.command, {"icondeck", "icons"}, {}, scratch.Path(), scratch);
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(ran.out, "icondeck\nicons\n");
}

TEST(CommandFront, NeverTakesTheBrowserFromPathOrTheWorkingDirectory) {
    Install install({});
    TempDir decoys(false);
    fs::copy_file(ICONDECK_PRINT_ARGUMENTS, decoys.Path() / "icondeck-browser");
    TempDir scratch(false);
    const Ran ran = RunCommand(install.command, {"icondeck"}, {"PATH=" + decoys.Path().string()},
                               decoys.Path(), scratch);
    EXPECT_EQ(ran.status, 127);
    EXPECT_EQ(ran.out, "");
    EXPECT_EQ(ran.err, "icondeck: cannot find the browser program icondeck-browser\n");
}

TEST(CommandFront, RunsItsToolsWithoutTheBrowserProgram) {
    Install install({});
    TempDir work(false);
    fs::copy_file(ICONDECK_SOURCE_DIR "/samples/ANGEL.ICO", work.Path() / "ANGEL.ICO");
    TempDir scratch(false);
    const Ran ran = RunCommand(install.command, {"icondeck", "export", "-q", "ANGEL.ICO"}, {},
                               work.Path(), scratch);
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_TRUE(fs::exists(work.Path() / "ANGEL.png"));
}

TEST(CommandFront, AnswersHelpAndVersionItselfAndHandsTheRestOn) {
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out_begins;
    };
    const Case cases[] = {
        {{"--version"}, 0, "icondeck " ICONDECK_VERSION "\n"},
        {{"-V"}, 0, "icondeck " ICONDECK_VERSION "\n"},
        {{"--help"}, 0, "Usage: icondeck "},
        {{"dir", "-h"}, 0, "Usage: icondeck "},
        // Not answered here: what is wrong with them is the browser's to say.
        {{"--bogus"}, 127, ""},
        {{"--", "--help"}, 127, ""},
        {{"help"}, 0, "Usage: icondeck "},
        {{"help", "nope"}, 2, ""},
    };
    Install install({});  // no browser program: what it answers, it answers alone
    TempDir scratch(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front());
        std::vector<std::string> argv = {"icondeck"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const Ran ran = RunCommand(install.command, argv, {}, scratch.Path(), scratch);
        EXPECT_EQ(ran.status, c.status) << ran.err;
        EXPECT_EQ(ran.out.substr(0, c.out_begins.size()), c.out_begins);
        if (c.out_begins.empty()) {
            EXPECT_EQ(ran.out, "");
        }
    }
}

// The libraries the dynamic loader started in a run, from its own report.
std::vector<std::string> LoadedLibraries(const std::string& loader_report) {
    std::vector<std::string> libraries;
    const std::string mark = "calling init: ";
    for (std::size_t at = loader_report.find(mark); at != std::string::npos;
         at = loader_report.find(mark, at + 1)) {
        const std::size_t start = at + mark.size();
        const std::size_t end = loader_report.find('\n', start);
        libraries.push_back(fs::path(loader_report.substr(start, end - start)).filename());
    }
    return libraries;
}

TEST(CommandFront, ToolsAndVersionLoadNeitherSdlNorX11) {
    TempDir work(false);
    fs::copy_file(ICONDECK_SOURCE_DIR "/samples/ANGEL.ICO", work.Path() / "ANGEL.ICO");
    TempDir scratch(false);
    const std::vector<std::vector<std::string>> commands = {
        {"icondeck", "export", "ANGEL.ICO"},
        {"icondeck", "convert", "ANGEL.ICO"},
        {"icondeck", "--version"},
    };
    for (const std::vector<std::string>& argv : commands) {
        SCOPED_TRACE(argv[1]);
        const Ran ran = RunCommand(ICONDECK_BINARY, argv, {"LD_DEBUG=libs"}, work.Path(), scratch);
        EXPECT_EQ(ran.status, 0) << ran.err;
        const std::vector<std::string> loaded = LoadedLibraries(ran.err);
        // The loader's report came: the C library is always there.
        EXPECT_NE(std::find(loaded.begin(), loaded.end(), "libc.so.6"), loaded.end()) << ran.err;
        // Icons need no decoder of the module: its libraries stay out too.
        for (const std::string& library : loaded) {
            EXPECT_NE(library.rfind("icondeck-codecs", 0), 0u) << library;
            EXPECT_NE(library.rfind("librsvg", 0), 0u) << library;
            EXPECT_NE(library.rfind("libSDL2", 0), 0u) << library;
            EXPECT_NE(library.rfind("libX11", 0), 0u) << library;
            EXPECT_NE(library.rfind("libxcb", 0), 0u) << library;
        }
    }
    EXPECT_TRUE(fs::exists(work.Path() / "ANGEL.png"));
    EXPECT_TRUE(fs::exists(work.Path() / "ANGEL.BAX"));
}

}  // namespace
}  // namespace icondeck::testing
