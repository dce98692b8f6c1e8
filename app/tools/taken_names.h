// The names a run has taken, each in the directory it was taken in. A
// batch takes one name an output, so they are kept compact: the names in
// one block of text, looked up through an open-addressed table of their
// 32-bit positions, a few bytes a name instead of a node each.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string_view>
#include <vector>

#include "app/tools/output_directory.h"

namespace icondeck::subcommand {

class TakenNames {
  public:
    bool Contains(const FileIdentity& directory, std::string_view name) const;
    // Takes the name in the directory; a name taken already stays as it is.
    void Insert(const FileIdentity& directory, std::string_view name);

  private:
    struct Name {
        std::uint32_t at;         // where it starts in text_
        std::uint32_t directory;  // its directory's number in directories_
        std::uint32_t size;
    };
    static constexpr std::uint32_t kEmpty = UINT32_MAX;

    // The slot of the name, or of the empty slot where it would go.
    std::size_t SlotOf(std::uint32_t directory, std::string_view name) const;
    std::string_view TextOf(const Name& name) const;
    void Grow();

    std::map<FileIdentity, std::uint32_t> directories_;  // few: one for a run with -o
    std::vector<Name> names_;
    std::vector<char> text_;
    std::vector<std::uint32_t> slots_;  // positions in names_, at most half of them used
};

}  // namespace icondeck::subcommand
