#include "app/tools/tool_cell.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>

#include "formats/bax_cell.h"
#include "formats/bax_file.h"
#include "formats/cell_admission.h"
#include "formats/ico_cell.h"
#include "formats/ico_layout.h"
#include "formats/page_layout.h"
#include "gfx/primitives.h"
#include "sys/file_services.h"

namespace icondeck::subcommand {

namespace {

// The number under which a tool holds the file it reads.
constexpr FileNumber kToolFileNumber = 1;
// The longest file a cell admits.
constexpr std::size_t kLongestAdmitted = std::max(kIcoFileBytes, kBaxFileBytes);

// Opens the file as a tool's source, read at once and never written, and
// closes it on every way out.
class ToolFileGuard {
  public:
    explicit ToolFileGuard(const std::string& name) {
        if (!OpenSourceFile(name, kToolFileNumber)) {
            throw Refusal{"vanished before it could be read"};
        }
    }
    ~ToolFileGuard() { CloseFiles({kToolFileNumber}); }
    ToolFileGuard(const ToolFileGuard&) = delete;
    ToolFileGuard& operator=(const ToolFileGuard&) = delete;
};

// The bytes of a file that a cell admits, read whole.
struct AdmittedFile {
    std::array<std::uint8_t, kLongestAdmitted> bytes{};
    std::size_t length = 0;
    std::span<const std::uint8_t> Bytes() const { return {bytes.data(), length}; }
};

AdmittedFile ReadAdmittedFile(const std::string& name) {
    ToolFileGuard file(name);
    const std::int32_t length = FileLength(kToolFileNumber);
    if (!AdmittedLength(length)) {
        throw Refusal{"not a file the deck shows: " + std::to_string(length) + " bytes (" +
                      std::to_string(kIcoFileBytes) + " or " + std::to_string(kBaxFileBytes) +
                      " expected)"};
    }
    AdmittedFile admitted;
    admitted.length = static_cast<std::size_t>(length);
    ReadBlock(kToolFileNumber, 1, admitted.bytes.data(), static_cast<std::uint16_t>(length));
    return admitted;
}

}  // namespace

bool IsBlockFile(const ShownFile& file) {
    return file.extension == "BAX";
}

PaintedSize PaintToolCell(const ShownFile& file) {
    // From inside the file's directory, as the browser meets it.
    const AdmittedFile admitted = ReadAdmittedFile(file.shown);
    if (!IsBlockFile(file)) {
        // Both admitted lengths hold the whole bitmap.
        static_assert(kIcoBitmapOffset + kIcoBitmapBytes <= kBaxFileBytes);
        PaintIcoBitmap(kToolCellX, kToolCellY,
                       admitted.Bytes().subspan<kIcoBitmapOffset, kIcoBitmapBytes>());
        return {kIconSide, kIconSide};
    }
    // A block smaller than the cell leaves the grid's grey around it.
    FillBox(kToolCellX, kToolCellY, kToolCellX + kIconSide - 1, kToolCellY + kIconSide - 1,
            kGridColour);
    const BlockSize size = PaintBaxImage(kToolCellX, kToolCellY, admitted.Bytes());
    return {size.width, size.height};
}

}  // namespace icondeck::subcommand
