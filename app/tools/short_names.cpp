/*
 * Turns a path into a base name of at most eight characters. The folders and last extension go
 * first, then the rest is tried whole; only when that yields nothing is it split into words,
 * sifted and condensed. No state is kept between calls.
 */
#include "app/tools/short_names.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "sys/dos_files/dos_names.h"

namespace icondeck::subcommand {

namespace {

constexpr std::size_t kBaseNameLength = 8;

// Words that many pictures' names share and that tell none of them apart.
constexpr std::string_view kGenericWords[] = {"application", "x", "vnd", "symbolic"};

// Bytes 0x80 to 0xBF continue a UTF-8 character.
bool ContinuesCharacter(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

bool IsWordCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// The name as it is, if all of it fits: "" when it does not.
std::string WholeName(std::string_view base) {
    std::string name;
    for (const char ch : base) {
        const auto c = static_cast<unsigned char>(ch);
        // A multi-byte character takes one of the eight places: its first byte alone is judged,
        // the rest are skipped.
        if (ContinuesCharacter(c)) continue;
        if (name.size() == kBaseNameLength) return "";
        name += c == '.' || dos_names::IsRefusedInShortName(c) ? '_' : ch;
    }
    return name;
}

std::vector<std::string_view> Words(std::string_view base) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < base.size()) {
        while (i < base.size() && !IsWordCharacter(base[i])) ++i;
        const std::size_t start = i;
        while (i < base.size() && IsWordCharacter(base[i])) ++i;
        // An empty word must not get in: CondensedName takes 1 from each word's size, which would
        // wrap round at 0.
        if (i > start) words.push_back(base.substr(start, i - start));
    }
    return words;
}

bool IsGeneric(std::string_view word) {
    const std::string upper = dos_names::UpperCase(word);
    return std::any_of(
        std::begin(kGenericWords), std::end(kGenericWords),
        [&](std::string_view generic) { return dos_names::UpperCase(generic) == upper; });
}

// Each word its first letter, then the room left to the last words first.
std::string CondensedName(std::vector<std::string_view> words) {
    if (words.size() > kBaseNameLength) words.resize(kBaseNameLength);
    std::vector<std::size_t> kept(words.size(), 1);
    std::size_t room = kBaseNameLength - words.size();
    // folder-new-tab has room for 5 more letters: tab takes 2, new takes 2 and folder the last 1,
    // giving fonewtab.
    for (std::size_t i = words.size(); i-- > 0 && room > 0;) {
        const std::size_t more = std::min(room, words[i].size() - kept[i]);
        kept[i] += more;
        room -= more;
    }
    std::string name;
    for (std::size_t i = 0; i < words.size(); ++i) name += words[i].substr(0, kept[i]);
    return name;
}

}  // namespace

std::string DosBaseName(std::string_view path) {
    const auto slash = path.rfind('/');
    if (slash != std::string_view::npos) path.remove_prefix(slash + 1);
    const auto dot = path.rfind('.');
    // A dot in front is part of the name, so .icon stays whole and becomes _ICON.
    if (dot != std::string_view::npos && dot > 0) path = path.substr(0, dot);
    std::string name = WholeName(path);
    if (name.empty()) {
        std::vector<std::string_view> words = Words(path);
        std::vector<std::string_view> telling;
        std::copy_if(words.begin(), words.end(), std::back_inserter(telling),
                     [](std::string_view w) { return !IsGeneric(w); });
        // A name of generic words alone falls back on them: application-x gives APPLICAX.
        name = CondensedName(telling.empty() ? words : telling);
    }
    // A path ending in a slash, or a long name without letters or digits, leaves nothing to use.
    return name.empty() ? "_" : dos_names::UpperCase(name);
}

}  // namespace icondeck::subcommand
