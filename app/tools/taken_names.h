// The names a run has taken, each in the directory it was taken in. A
// batch takes one name an output, so they are kept compact: each name,
// after its directory's number, in chunks of text, looked up through an
// open-addressed table of their 32-bit positions, a few bytes a name
// instead of a node each.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string_view>
#include <vector>

#include "app/tools/output_directory.h"
#include "sys/chunked_storage.h"

namespace icondeck::subcommand {

class TakenNames {
  public:
    bool Contains(const FileIdentity& directory, std::string_view name) const;
    // Takes the name in the directory; a name taken already stays as it is.
    void Insert(const FileIdentity& directory, std::string_view name);

  private:
    static constexpr std::uint32_t kEmpty = UINT32_MAX;
    // A taken name in text_: its directory's number, then the name.
    static constexpr std::size_t kHeadBytes = sizeof(std::uint32_t);

    // The slot of the name, or of the empty slot where it would go.
    std::size_t SlotOf(std::uint32_t directory, std::string_view name) const;
    std::uint32_t DirectoryAt(std::uint32_t position) const;
    std::string_view NameAt(std::uint32_t position) const;
    void Grow();

    std::map<FileIdentity, std::uint32_t> directories_;  // few: one for a run with -o
    ChunkedText text_;
    std::size_t count_ = 0;
    std::vector<std::uint32_t> slots_;  // positions in text_, at most half of them used
};

}  // namespace icondeck::subcommand
