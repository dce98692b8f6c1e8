// The icon browser's module state: what every procedure of the browser reads
// and writes, from start-up to the end of the program.
#pragma once

#include <cstdint>
#include <string>

#include "app/browser/cell_record_file.h"

namespace icondeck {

enum class BrowseMode { Ico, Bax };

struct BrowserState {
    icondeck::BrowseMode BrowseMode = icondeck::BrowseMode::Ico;
    bool EndOfList = false;
    std::string LastKey;
    std::string SearchPattern;
    std::string CurrentEntry;
    std::string BaseName;
    std::int16_t CellX = 0, CellY = 0;
    std::int16_t LabelRow = 0, LabelCol = 0;
    std::int16_t CellNumber = 0;
    // The view whose painter painted the page shown (the end of a .BAX
    // listing sets BrowseMode back to Ico with the .BAX page still shown),
    // and the console's scroll count when it was painted.
    icondeck::BrowseMode PageView = icondeck::BrowseMode::Ico;
    std::uint32_t PageScrolls = 0;
    // All zero, name included, until the first cell fills it.
    CellRecord RecordBuffer{0, 0, 0, 0, {}};
};

extern BrowserState Browser;

}  // namespace icondeck
