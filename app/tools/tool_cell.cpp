#include "app/tools/tool_cell.h"

#include <cstdint>

#include "formats/bax_file.h"
#include "formats/block_buffer.h"
#include "formats/block_image.h"
#include "formats/cell_admission.h"
#include "formats/ico_cell.h"
#include "formats/ico_file.h"
#include "formats/page_layout.h"
#include "gfx/primitives.h"
#include "sys/file_services.h"

namespace icondeck::subcommand {

namespace {

// Opens the file as the browse loop opens a listed entry, and closes it on
// every way out.
class EntryFileGuard {
  public:
    explicit EntryFileGuard(const std::string& name) {
        if (!OpenSourceFile(name, kEntryFileNumber)) {
            throw Refusal{"vanished before it could be read"};
        }
    }
    ~EntryFileGuard() { CloseFiles({kEntryFileNumber}); }
    EntryFileGuard(const EntryFileGuard&) = delete;
    EntryFileGuard& operator=(const EntryFileGuard&) = delete;
};

std::uint16_t WordAt(const BlockBuffer& buffer, std::size_t at) {
    const auto bytes = buffer.Bytes();
    return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

}  // namespace

bool IsBlockFile(const ShownFile& file) {
    return file.extension == "BAX";
}

PaintedSize PaintToolCell(const ShownFile& file) {
    // From inside the file's directory, as the browser meets it.
    const std::string& name = file.shown;
    EntryFileGuard entry(name);
    const std::int32_t length = FileLength(kEntryFileNumber);
    if (!AdmittedLength(length)) {
        throw Refusal{"not a file the deck shows: " + std::to_string(length) + " bytes (" +
                      std::to_string(kIcoFileBytes) + " or " + std::to_string(kBaxFileBytes) +
                      " expected)"};
    }
    if (!IsBlockFile(file)) {
        PaintIcoCell(kToolCellX, kToolCellY);
        return {kIconSide, kIconSide};
    }
    // A block smaller than the cell leaves the grid's grey around it.
    FillBox(kToolCellX, kToolCellY, kToolCellX + kIconSide - 1, kToolCellY + kIconSide - 1,
            kGridColour);
    // The .BAX view's own calls, with the buffer kept for the block's size,
    // which PutBlock has checked against the screen and the buffer.
    LoadBuffer block;
    LoadBaxFile(name, block.Bytes());
    PutBlock(kToolCellX, kToolCellY, block.Bytes());
    return {WordAt(block, 0), WordAt(block, 2)};
}

}  // namespace icondeck::subcommand
