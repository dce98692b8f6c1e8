/*
 * Edits a string of digits one key at a time and echoes it through the window title. Each accepted
 * key rebuilds the title; a refused one only rings the bell. ENTER and ESC both leave the loop and
 * are told apart afterwards by last_key.
 */
#include "app/browser/page_number_entry.h"

#include "platform/platform.h"
#include "sys/keyboard.h"

namespace icondeck {

namespace {

// More digits than any listing has pages; the number still fits an int.
constexpr std::size_t kMostDigits = 9;

constexpr char kEnter = 13;
constexpr char kEscape = 27;
constexpr char kBackspace = 8;

std::string NextKey() {
    std::string key;
    while (key.empty()) key = PollKey();
    return key;
}

}  // namespace

int ReadPageNumber(std::string& last_key, const std::string& title) {
    const std::string asking = title + " \xE2\x80\x94 go to page ";
    std::string digits;
    platform::SetWindowTitle(asking);
    for (;;) {
        last_key = NextKey();
        // An extended key is two characters long, so it becomes '\0' here and ends at the bell.
        const char c = last_key.size() == 1 ? last_key[0] : '\0';
        if (c == kEnter || c == kEscape) break;
        if (c == kBackspace && !digits.empty()) {
            digits.pop_back();
        } else if (c >= '0' && c <= '9' && digits.size() < kMostDigits) {
            digits += c;
        } else {
            platform::Bell();
            continue;
        }
        platform::SetWindowTitle(asking + digits);
    }
    platform::SetWindowTitle(title);
    if (last_key[0] == kEscape || digits.empty()) return 0;
    return std::stoi(digits);
}

}  // namespace icondeck
