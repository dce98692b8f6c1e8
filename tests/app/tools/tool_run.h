// Running a command-line tool in this process as main would, with its
// standard streams caught, and reading back what it wrote.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/tools/subcommands.h"
#include "image/image_codec.h"
#include "tests/support/palette_png.h"
#include "tests/support/temp_dir.h"

namespace icondeck::testing {

namespace fs = std::filesystem;

// The status stays -1 until the subcommand has returned; the texts are filled in after that, once
// the streams are restored.
struct ToolRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Binary mode keeps every byte as written; a file that cannot be opened reads as an empty string.
inline std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs "icondeck ARGS..." as main would, with stdout and stderr caught in
// files and standard input read from a file holding input.
inline ToolRun RunTool(std::vector<std::string> args, const std::vector<std::uint8_t>& input = {}) {
    TempDir capture(false);
    const fs::path in_path = capture.Path() / "in";
    const fs::path out_path = capture.Path() / "out";
    const fs::path err_path = capture.Path() / "err";
    // The temporary stream closes at the end of this statement, so the input is on disk before it
    // is opened below. Empty input still makes the file, and the tool then meets end of file at
    // once.
    std::ofstream(in_path, std::ios::binary)
        .write(reinterpret_cast<const char*>(input.data()),
               static_cast<std::streamsize>(input.size()));
    // Text already buffered must leave now, or it would land in the capture files.
    std::fflush(stdout);
    std::fflush(stderr);
    const int saved_in = dup(0);
    const int saved_out = dup(1);
    const int saved_err = dup(2);
    const int in_fd = open(in_path.c_str(), O_RDONLY);
    const int out_fd = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err_fd = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(in_fd, 0);
    dup2(out_fd, 1);
    dup2(err_fd, 2);
    // The pointers refer into args, which must stay unchanged during the run. The closing null is
    // not counted: {"convert", "a"} gives three pointers but a count of 2.
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ToolRun run;
    EXPECT_TRUE(IsSubcommandName(argv[0]));
    run.status = RunSubcommand(static_cast<int>(args.size()), argv.data());
    // Flushed before the descriptors are switched back, or the tool's last buffered output would
    // miss the capture.
    std::fflush(stdout);
    std::fflush(stderr);
    dup2(saved_in, 0);
    dup2(saved_out, 1);
    dup2(saved_err, 2);
    for (const int fd : {saved_in, saved_out, saved_err, in_fd, out_fd, err_fd}) close(fd);
    run.out = ReadText(out_path);
    run.err = ReadText(err_path);
    return run;
}

inline std::vector<std::uint8_t> ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Png {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> indices;
    std::vector<Rgb> palette;
};

// A failed decode is recorded as a test failure but does not stop the caller, which still gets a
// Png.
inline Png ReadPng(const fs::path& path) {
    Png png;
    std::string error;
    const auto bytes = ReadBytes(path);
    EXPECT_TRUE(DecodePalettePng(bytes, png.width, png.height, png.indices, png.palette, error))
        << path << ": " << error;
    return png;
}

}  // namespace icondeck::testing
