// The cell record file "TEMP.VLT": one 16-byte record per cell painted on the
// page shown, so that a cell number leads back to the cell's place and name.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace icondeck {

struct CellRecord {
    std::int16_t x = 0;    // left pixel of the cell's image
    std::int16_t y = 0;    // top pixel of the cell's image
    std::int16_t col = 0;  // text column at the centre of the labels
    std::int16_t row = 0;  // text row of the name label
    std::array<char, 8> name{' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};  // blank-padded

    static constexpr std::size_t kBytes = 16;
    std::array<std::uint8_t, kBytes> Encode() const;  // little-endian
    static CellRecord Decode(const std::array<std::uint8_t, kBytes>& bytes);
    void SetName(std::string_view base_name);  // cut to 8, blank-padded
    std::string BaseName() const;              // the name without its padding
};

namespace CellRecordFile {

constexpr std::string_view kName = "TEMP.VLT";
constexpr int kFileNumber = 2;

// Deletes a leftover file of that name, then makes the file empty and
// opens it. A directory that takes no new file (read-only, or not the
// program's to write) gets none: the records go to an unnamed private file
// elsewhere, and stderr says once why .BAX files cannot be written there.
// Where another copy of the program holds the file, its file is left alone
// and this one's records go elsewhere too, said once on stderr.
void Create();
// Whether the directory, as the last Create found it, takes no new file, so
// that no .BAX can be written there.
bool SavesRefused();
void Append(const CellRecord& record);
std::int32_t Count();
// Record k; error 64 when its name field is no bare DOS base name.
CellRecord Read(std::int32_t k);
void Close();
void Delete();
// Whether this run has made the file and not deleted it since.
bool Made();
void Reset();

}  // namespace CellRecordFile

}  // namespace icondeck
