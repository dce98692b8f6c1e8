/*
 * Works on names as text, without touching the disk: checks the 8.3 shape, builds aliases, orders
 * names and matches patterns. Patterns and names go through the same Field step, which upper-cases
 * them and pads them with blanks to eight and three characters, so Matches can compare position by
 * position. The validity checks expect text already passed through UpperCase, since they refuse
 * lower-case letters.
 */
#include "sys/dos_files/dos_names.h"

#include <algorithm>

namespace icondeck::dos_names {

namespace {

// Changes ASCII letters only, whatever the locale, so the bytes of a UTF-8 character stay as they
// are.
char Upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// The characters of a name part fit for an alias: blanks and dots are
// dropped, every other refused character becomes '_'.
std::string AliasChars(std::string_view part, std::size_t limit) {
    std::string out;
    for (char c : part) {
        // The limit counts characters kept, so dropped ones use up no room: "my file" with limit 6
        // gives MYFILE.
        if (out.size() == limit) break;
        const auto u = static_cast<unsigned char>(c);
        if (c == ' ' || c == '.') continue;
        out += IsRefusedInShortName(u) ? '_' : Upper(c);
    }
    return out;
}

// Fills one field of a pattern from its text.
template <std::size_t N>
std::array<char, N> Field(std::string_view text) {
    std::array<char, N> field;
    field.fill(' ');
    std::size_t i = 0;
    for (char c : text) {
        if (i == N) break;
        if (c == '*') {
            while (i < N) field[i++] = '?';
            break;
        }
        field[i++] = Upper(c);
    }
    return field;
}

}  // namespace

std::string UpperCase(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = Upper(c);
    return out;
}

bool InNameOrder(std::string_view a, std::string_view b) {
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        const auto ua = static_cast<unsigned char>(Upper(a[i]));
        const auto ub = static_cast<unsigned char>(Upper(b[i]));
        if (ua != ub) return ua < ub;
    }
    if (a.size() != b.size()) return a.size() < b.size();
    // Reached when only case differs, so "AB" comes before "ab"; identical names give false, as a
    // sort requires.
    return a < b;  // byte by byte, unsigned, as char_traits<char> compares
}

bool IsRefusedInShortName(unsigned char c) {
    if (c <= ' ' || c >= 127) return true;
    return std::string_view("\"*+,/:;<=>?[\\]|").find(static_cast<char>(c)) !=
           std::string_view::npos;
}

// Slashes, blanks and non-ASCII bytes pass, because Parse applies this to whole paths, directory
// part included.
bool IsRefusedInName(unsigned char c) {
    if (c < ' ') return true;
    return std::string_view("*?\"+,:;<=>[]|").find(static_cast<char>(c)) != std::string_view::npos;
}

bool IsValidShortName(std::string_view upper) {
    // Splitting at the first dot leaves a second one in the extension, where it is refused:
    // "A.B.C" fails on "B.C".
    const auto dot = upper.find('.');
    const std::string_view base = upper.substr(0, dot);
    const std::string_view ext =
        dot == std::string_view::npos ? std::string_view() : upper.substr(dot + 1);
    if (base.empty() || base.size() > 8) return false;
    if (dot != std::string_view::npos && (ext.empty() || ext.size() > 3)) return false;
    const auto fits = [](std::string_view part) {
        return std::none_of(part.begin(), part.end(), [](char c) {
            const auto u = static_cast<unsigned char>(c);
            return c == '.' || (c >= 'a' && c <= 'z') || IsRefusedInShortName(u);
        });
    };
    return fits(base) && fits(ext);
}

bool IsValidShortPattern(std::string_view upper) {
    std::string shape(upper);
    // Each wild card counts as one character: "*.*" is checked as "A.A", while "ABCDEFGH*" is nine
    // long and refused.
    std::replace_if(
        shape.begin(), shape.end(), [](char c) { return c == '*' || c == '?'; }, 'A');
    return IsValidShortName(shape);
}

std::string Alias(std::string_view name, int number) {
    std::string_view stem = name;
    std::string_view ext;
    const auto dot = name.rfind('.');
    // A leading dot starts no extension: ".profile" with number 1 becomes PROFIL~1.
    if (dot != std::string_view::npos && dot > 0) {
        stem = name.substr(0, dot);
        ext = name.substr(dot + 1);
    }
    std::string tail(1, '~');
    tail.append(std::to_string(number));
    // Number 1 leaves six characters, 123 leaves four (FOLD~123), and seven digits leave none.
    const std::size_t room = tail.size() >= 8 ? 0 : std::min<std::size_t>(6, 8 - tail.size());
    std::string out = AliasChars(stem, room);
    // A stem of only blanks and dots would otherwise leave nothing before the tilde.
    if (out.empty() && room > 0) out.push_back('_');
    out.append(tail);
    const std::string extension = AliasChars(ext, 3);
    if (!extension.empty()) {
        out.push_back('.');
        out.append(extension);
    }
    return out;
}

// Without a dot the extension field stays blank, so "*" finds only names without an extension,
// while "*.*" finds those with one too.
Pattern ParsePattern(std::string_view pattern) {
    const auto dot = pattern.find('.');
    Pattern p;
    p.base = Field<8>(pattern.substr(0, dot));
    p.ext = Field<3>(dot == std::string_view::npos ? std::string_view() : pattern.substr(dot + 1));
    return p;
}

bool Matches(const Pattern& pattern, std::string_view name) {
    const auto dot = name.find('.');
    const auto base = Field<8>(name.substr(0, dot));
    const auto ext =
        Field<3>(dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1));
    for (std::size_t i = 0; i < 8; ++i) {
        // A question mark also accepts padding: "A?.TXT" matches A.TXT, but ABC.TXT fails at the
        // third position, blank against C.
        if (pattern.base[i] != '?' && pattern.base[i] != base[i]) return false;
    }
    for (std::size_t i = 0; i < 3; ++i) {
        if (pattern.ext[i] != '?' && pattern.ext[i] != ext[i]) return false;
    }
    return true;
}

}  // namespace icondeck::dos_names
