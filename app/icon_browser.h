// The icon browser's module state and entry.
#pragma once

#include <cstdint>
#include <string>

#include "app/cell_record_file.h"

namespace icondeck {

enum class BrowseMode { Ico, Bax };

// The module state that every procedure of the browser reads and writes.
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
    // All zero, name included, until the first cell fills it.
    CellRecord RecordBuffer{0, 0, 0, 0, {}};
};

extern BrowserState Browser;

// Start-up, title bar, then listings until ESC or a run-time error.
[[noreturn]] void IconBrowser();

}  // namespace icondeck
