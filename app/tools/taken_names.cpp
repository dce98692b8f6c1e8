/*
 * Keeps a set of directory and name pairs that only grows. Insert numbers the directory, appends
 * that number and the name to text_, and records the position in a slot. Contains follows the same
 * probe path through SlotOf and changes nothing. Since no slot is ever cleared, the first empty
 * one proves a name absent.
 */
#include "app/tools/taken_names.h"

#include <algorithm>
#include <cstring>
#include <functional>

namespace icondeck::subcommand {

namespace {

constexpr std::size_t kFewestSlots = 64;

std::size_t HashOf(std::uint32_t directory, std::string_view name) {
    // Mixed with the directory's number so that one name taken in many
    // directories spreads over the table.
    return std::hash<std::string_view>{}(name) ^ (std::size_t{directory} * 0x9E3779B97F4A7C15ULL);
}

}  // namespace

std::uint32_t TakenNames::DirectoryAt(std::uint32_t position) const {
    std::uint32_t directory;
    std::memcpy(&directory, text_.At(position), sizeof directory);
    return directory;
}

std::string_view TakenNames::NameAt(std::uint32_t position) const {
    // The view ends at the first NUL, so a name holding one would never match itself.
    return text_.At(position) + kHeadBytes;
}

std::size_t TakenNames::SlotOf(std::uint32_t directory, std::string_view name) const {
    // Works as a modulus because the table's size is a power of two: 64, doubled by each Grow.
    const std::size_t mask = slots_.size() - 1;
    std::size_t slot = HashOf(directory, name) & mask;
    while (slots_[slot] != kEmpty) {
        const std::uint32_t taken = slots_[slot];
        if (DirectoryAt(taken) == directory && NameAt(taken) == name) break;
        slot = (slot + 1) & mask;
    }
    return slot;
}

bool TakenNames::Contains(const FileIdentity& directory, std::string_view name) const {
    const auto found = directories_.find(directory);
    if (found == directories_.end() || slots_.empty()) return false;
    return slots_[SlotOf(found->second, name)] != kEmpty;
}

void TakenNames::Grow() {
    std::vector<std::uint32_t> old(std::max(kFewestSlots, 2 * slots_.size()), kEmpty);
    old.swap(slots_);
    const std::size_t mask = slots_.size() - 1;
    for (const std::uint32_t position : old) {
        if (position == kEmpty) continue;
        // Entries are already distinct, so the first empty slot will do; the text itself stays
        // put.
        std::size_t slot = HashOf(DirectoryAt(position), NameAt(position)) & mask;
        while (slots_[slot] != kEmpty) slot = (slot + 1) & mask;
        slots_[slot] = position;
    }
}

void TakenNames::Insert(const FileIdentity& directory, std::string_view name) {
    const auto number =
        directories_.try_emplace(directory, static_cast<std::uint32_t>(directories_.size()))
            .first->second;
    // Before SlotOf, which needs an empty slot to stop at and whose result Grow would invalidate.
    // With 64 slots, the 33rd name gives 66 > 64 and doubles them.
    if (2 * (count_ + 1) > slots_.size()) Grow();
    const std::size_t slot = SlotOf(number, name);
    if (slots_[slot] != kEmpty) return;
    char head[kHeadBytes];
    std::memcpy(head, &number, sizeof number);
    slots_[slot] = text_.Append({head, sizeof head}, name);
    ++count_;
}

}  // namespace icondeck::subcommand
