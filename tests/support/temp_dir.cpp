/*
 * Creates a uniquely named directory, reads and writes files by names relative to it, and deletes
 * it on destruction. When asked to enter it, the constructor saves the current directory and the
 * destructor returns there. The current directory belongs to the whole process, so objects that
 * enter theirs must be destroyed in reverse order of creation.
 */
#include "tests/support/temp_dir.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

namespace icondeck::testing {

TempDir::TempDir(bool enter) : entered_(enter) {
    std::string pattern = (std::filesystem::temp_directory_path() / "icondeck-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so the path is taken from pattern only
    // afterwards.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
    if (entered_) {
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(path_);
    }
}

TempDir::~TempDir() {
    // The calls here report through ec because a destructor must not throw. The directory is left
    // before it is removed.
    std::error_code ec;
    if (entered_) std::filesystem::current_path(previous_, ec);
    // Read-only test files and directories must not survive the test.
    for (auto& entry : std::filesystem::recursive_directory_iterator(path_, ec)) {
        std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
    }
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
}

void TempDir::Write(std::string_view name, const std::vector<std::uint8_t>& bytes) const {
    std::ofstream out(path_ / std::string(name), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write test file");
}

void TempDir::Write(std::string_view name, std::string_view text) const {
    // The characters go out as they are, with no line end or terminator added.
    Write(name, std::vector<std::uint8_t>(text.begin(), text.end()));
}

std::vector<std::uint8_t> TempDir::Read(std::string_view name) const {
    std::ifstream in(path_ / std::string(name), std::ios::binary);
    if (!in) throw std::runtime_error("cannot read test file " + std::string(name));
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool TempDir::Exists(std::string_view name) const {
    // symlink_status does not follow links, so a dangling link counts as existing.
    return std::filesystem::exists(std::filesystem::symlink_status(path_ / std::string(name)));
}

bool AppearsWithin(const std::filesystem::path& file, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!std::filesystem::exists(file)) {
        // Checked after looking for the file, so even a zero timeout looks once.
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace icondeck::testing
