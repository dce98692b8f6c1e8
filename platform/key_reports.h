// The BIOS keyboard reports the program knows by name: the character and
// scan code of each key that the window's keyboard gives, the dialogs
// store, and the key waits compare with. One table, as the PC's own
// keyboard is one.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace icondeck::platform::keys {

// Keys that type a control character.
inline constexpr KeyReport kEsc{27, 1};
inline constexpr KeyReport kEnter{13, 28};
inline constexpr KeyReport kBackspace{8, 14};
inline constexpr KeyReport kTab{9, 15};

// Extended keys: character 0 and these scan codes.
inline constexpr std::uint8_t kF1Scan = 59;  // F1..F10 are 59..68
inline constexpr std::uint8_t kF10Scan = 68;
inline constexpr std::uint8_t kHomeScan = 71;
inline constexpr std::uint8_t kUpScan = 72;
inline constexpr std::uint8_t kPageUpScan = 73;
inline constexpr std::uint8_t kKeypadMinusScan = 74;
inline constexpr std::uint8_t kLeftScan = 75;
inline constexpr std::uint8_t kKeypadFiveScan = 76;
inline constexpr std::uint8_t kRightScan = 77;
inline constexpr std::uint8_t kKeypadPlusScan = 78;
inline constexpr std::uint8_t kEndScan = 79;
inline constexpr std::uint8_t kDownScan = 80;
inline constexpr std::uint8_t kPageDownScan = 81;
inline constexpr std::uint8_t kInsertScan = 82;
inline constexpr std::uint8_t kDeleteScan = 83;
inline constexpr std::uint8_t kF11Scan = 133;
inline constexpr std::uint8_t kF12Scan = 134;

constexpr KeyReport Extended(std::uint8_t scan) {
    return {0, scan};
}

// The scan codes of the keys that type characters, by their place.
inline constexpr std::uint8_t kLetterScans[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23,
                                                  36, 37, 38, 50, 49, 24, 25, 16, 19,
                                                  31, 20, 22, 47, 17, 45, 21, 44};
// CTRL and a letter (given in upper case): the letter's place in the
// alphabet, 1 for A to 26 for Z, and the letter's scan code.
constexpr KeyReport CtrlLetter(char upper) {
    return {static_cast<std::uint8_t>(upper - 'A' + 1), kLetterScans[upper - 'A']};
}
// 1..9 are 2..10, 0 is 11.
constexpr std::uint8_t DigitScan(char digit) {
    return static_cast<std::uint8_t>(digit == '0' ? 11 : 2 + (digit - '1'));
}
inline constexpr std::uint8_t kMinusScan = 12;
inline constexpr std::uint8_t kEqualsScan = 13;
inline constexpr std::uint8_t kLeftBracketScan = 26;
inline constexpr std::uint8_t kRightBracketScan = 27;
inline constexpr std::uint8_t kSemicolonScan = 39;
inline constexpr std::uint8_t kApostropheScan = 40;
inline constexpr std::uint8_t kGraveScan = 41;
inline constexpr std::uint8_t kBackslashScan = 43;
inline constexpr std::uint8_t kCommaScan = 51;
inline constexpr std::uint8_t kPeriodScan = 52;
inline constexpr std::uint8_t kSlashScan = 53;
inline constexpr std::uint8_t kKeypadStarScan = 55;
inline constexpr std::uint8_t kSpaceScan = 57;
inline constexpr std::uint8_t kLessThanScan = 86;  // the key beside the left shift

}  // namespace icondeck::platform::keys
