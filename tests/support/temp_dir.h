// A fresh temporary directory for a test, made the current directory while
// the object lives, removed with everything in it afterwards.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace icondeck::testing {

class TempDir {
  public:
    // enter: make it the current directory until destruction.
    explicit TempDir(bool enter = true);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    // Writes a file of the given bytes into the directory.
    void Write(std::string_view name, const std::vector<std::uint8_t>& bytes) const;
    void Write(std::string_view name, std::string_view text) const;
    std::vector<std::uint8_t> Read(std::string_view name) const;
    bool Exists(std::string_view name) const;

  private:
    std::filesystem::path path_;
    std::filesystem::path previous_;
    bool entered_;
};

// Waits until the file exists, as one a running program makes; false when it
// is still missing after the timeout.
bool AppearsWithin(const std::filesystem::path& file, std::chrono::milliseconds timeout);

}  // namespace icondeck::testing
