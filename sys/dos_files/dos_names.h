// Short (8.3) names as the DOS-style services show them: which upper-case
// names are valid, the "~n" aliases given to the others, and wild-card
// patterns matched field by field as the DOS directory search does.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace icondeck::dos_names {

std::string UpperCase(std::string_view text);

// The order in which a directory's names are listed: by the bytes (as
// unsigned values) of their upper-case forms, and where two are the same in
// upper case, by the names themselves. A total order: no two names tie.
bool InNameOrder(std::string_view a, std::string_view b);

// A character no DOS name may hold: control characters, blank, non-ASCII and
// " * + , / : ; < = > ? [ \ ] |. The dot is judged by the caller.
bool IsRefusedInShortName(unsigned char c);

// Characters that make a name unacceptable to the file services themselves:
// wild cards, control characters and " + , : ; < = > [ ] |.
bool IsRefusedInName(unsigned char c);

// An upper-case name of one to eight characters, optionally a dot and one to
// three more, none of them refused.
bool IsValidShortName(std::string_view upper);
// The same shape, where the wild cards '*' and '?' may stand for characters.
bool IsValidShortPattern(std::string_view upper);

// The alias of a name for the given number: up to six characters of the name
// (fewer when the number needs more digits), "~", the number, then "." and up
// to three characters of the last extension: "folder.ico.ico", 1 -> FOLDER~1.ICO.
std::string Alias(std::string_view name, int number);
// The largest number an alias carries: "~" and seven digits fill the eight
// characters of a name.
inline constexpr int kLastAlias = 9999999;

// A pattern split into its two blank-padded fields: '*' fills the rest of a
// field with '?', '?' matches any character or the padding.
struct Pattern {
    std::array<char, 8> base;
    std::array<char, 3> ext;
};
Pattern ParsePattern(std::string_view pattern);
// name: a reported (upper-case, at most 8.3) name.
bool Matches(const Pattern& pattern, std::string_view name);

}  // namespace icondeck::dos_names
