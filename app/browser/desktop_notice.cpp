#include "app/browser/desktop_notice.h"

#include <unistd.h>

#include <cstdio>

#include "platform/platform.h"
#include "sys/dos_files/dos_names.h"

namespace icondeck {

namespace {

// The names import reads pictures under; it knows them by content, so this
// only decides whether the command is worth naming.
constexpr std::string_view kPictureExtensions[] = {".ICO",  ".CUR", ".PNG", ".SVG",
                                                   ".SVGZ", ".BMP", ".GIF"};

bool PlainInShell(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '.' || c == '/' || c == '-' || c == '+' || c == ',';
}

// The path as one shell word: as it is when nothing in it means anything
// to a shell, else in single quotes. A control character, which no one can
// type, is shown as '?'.
std::string ShellWord(std::string_view path) {
    std::string word;
    bool plain = !path.empty() && path[0] != '-';
    for (const char c : path) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '\'') {
            word += "'\\''";
        } else {
            word += u < 0x20 || u == 0x7F ? '?' : c;
        }
        plain = plain && PlainInShell(c);
    }
    return plain ? word : "'" + word + "'";
}

}  // namespace

void TellOfStart(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        if (line.empty()) continue;
        std::fprintf(stderr, "%s\n", line.c_str());
        if (!text.empty()) text += '\n';
        text += line;
    }
    std::fflush(stderr);
    if (!text.empty() && isatty(STDERR_FILENO) == 0) platform::ShowMessageWindow("icondeck", text);
}

std::string ImportAdvice(std::string_view path) {
    const std::string upper = dos_names::UpperCase(path);
    for (const std::string_view extension : kPictureExtensions) {
        if (upper.size() > extension.size() && upper.ends_with(extension)) {
            // A path that starts with a dash is no option to the tool.
            const std::string operand =
                !path.empty() && path[0] == '-' ? "./" + std::string(path) : std::string(path);
            return "icondeck: to make a deck icon of it: icondeck import " + ShellWord(operand);
        }
    }
    return "";
}

}  // namespace icondeck
