#include "app/tools/source_record.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/tools/output_directory.h"
#include "file_io/file_modes.h"
#include "file_io/file_writes.h"
#include "file_io/whole_file.h"

namespace icondeck::subcommand {

namespace {

constexpr char kHeader[] = "# icondeck import: each icon's name and the picture it was made from\n";
constexpr std::size_t kLargestRecord = 64u << 20;
constexpr unsigned char kFirstPrintable = 0x20;
constexpr unsigned char kDelete = 0x7F;

bool ReadWhole(int fd, std::string& text) {
    char chunk[64 * 1024];
    for (;;) {
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        text.append(chunk, static_cast<std::size_t>(n));
        if (text.size() > kLargestRecord) return false;
    }
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string Line(const std::string& name, const std::string& source) {
    return name + '\t' + EscapedField(source) + '\n';
}

bool WriteText(int fd, const std::string& text) {
    return file_io::WriteAll(fd, text.data(), text.size()) == 0;
}

}  // namespace

std::string EscapedField(std::string_view text) {
    std::string out;
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (ch == '\\') {
            out += "\\\\";
        } else if (ch == '\t') {
            out += "\\t";
        } else if (ch == '\n') {
            out += "\\n";
        } else if (c < kFirstPrintable || c == kDelete) {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else {
            out += ch;
        }
    }
    return out;
}

std::string UnescapedField(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char next = text[++i];
        if (next == 't') {
            out += '\t';
        } else if (next == 'n') {
            out += '\n';
        } else if (next == 'x' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 &&
                   HexDigit(text[i + 2]) >= 0) {
            out += static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
            i += 2;
        } else {
            out += next;
        }
    }
    return out;
}

SourceRecord::~SourceRecord() {
    Pause();
}

void SourceRecord::Pause() {
    if (append_fd_ >= 0) close(append_fd_);
    append_fd_ = -1;
}

void SourceRecord::Load(const OutputDirectory& directory) {
    const int fd = openat(directory.Descriptor(), kSourceRecordName,
                          O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // None yet: the first line makes one. Anything else there (a link,
        // a file we may not read) is not ours to replace.
        usable_ = errno == ENOENT;
        return;
    }
    std::string text;
    struct stat st;
    const bool read = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ReadWhole(fd, text);
    close(fd);
    if (!read || text.compare(0, std::strlen(kHeader), kHeader) != 0) {
        usable_ = false;
        return;
    }
    // Later lines hold for a name over earlier ones.
    std::size_t at = std::strlen(kHeader);
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string_view line(text.data() + at, end - at);
        at = end + 1;
        const auto tab = line.find('\t');
        if (tab == std::string_view::npos || tab == 0) continue;
        const std::string name(line.substr(0, tab));
        const std::string source = UnescapedField(line.substr(tab + 1));
        by_name_[name] = source;
        by_source_[source] = name;
    }
}

std::optional<std::string> SourceRecord::NameOf(const std::string& source) const {
    const auto it = by_source_.find(source);
    if (it == by_source_.end()) return std::nullopt;
    // The name may have been given to another source since.
    const auto back = by_name_.find(it->second);
    if (back == by_name_.end() || back->second != source) return std::nullopt;
    return it->second;
}

std::optional<std::string> SourceRecord::SourceOf(const std::string& name) const {
    const auto it = by_name_.find(name);
    if (it == by_name_.end()) return std::nullopt;
    return it->second;
}

void SourceRecord::Record(const OutputDirectory& directory, const std::string& name,
                          const std::string& source) {
    if (!usable_) return;
    by_name_[name] = source;
    by_source_[source] = name;
    changed_ = true;
    if (append_fd_ < 0) {
        append_fd_ =
            openat(directory.Descriptor(), kSourceRecordName,
                   O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, file_io::kNewFileMode);
        if (append_fd_ < 0) return;  // Save says why
        struct stat st;
        if (fstat(append_fd_, &st) == 0 && st.st_size == 0) WriteText(append_fd_, kHeader);
    }
    WriteText(append_fd_, Line(name, source));
}

std::string SourceRecord::Save(OutputDirectory& directory) {
    Pause();
    if (!usable_ || !changed_) return "";
    changed_ = false;
    std::string text = kHeader;
    for (auto it = by_name_.begin(); it != by_name_.end();) {
        // An icon removed since leaves the record.
        if (!directory.DeckTarget(it->first).Plain()) {
            if (const auto back = by_source_.find(it->second);
                back != by_source_.end() && back->second == it->first) {
                by_source_.erase(back);
            }
            it = by_name_.erase(it);
            continue;
        }
        text += Line(it->first, it->second);
        ++it;
    }
    std::string error;
    const std::vector<std::uint8_t> bytes(text.begin(), text.end());
    if (file_io::WriteFileWhole(directory.Descriptor(), kSourceRecordName, bytes,
                                file_replacement::Existing::Replace,
                                error) == file_io::WriteResult::Failed) {
        return error;
    }
    return "";
}

}  // namespace icondeck::subcommand
