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

// The bytes of fd from offset at on, up to limit in all; false when they
// cannot be read.
bool ReadFrom(int fd, off_t at, std::string& text, std::size_t limit) {
    char chunk[64 * 1024];
    for (;;) {
        const ssize_t n = pread(fd, chunk, sizeof chunk, at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        text.append(chunk, static_cast<std::size_t>(n));
        at += n;
        if (text.size() > limit) return false;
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
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    ino_ = 0;
}

void SourceRecord::Take(const std::string& name, const std::string& source) {
    by_name_[name] = source;
    by_source_[source] = name;
}

// Whole lines only: one that is still being written is taken at the next
// look. Later lines hold for a name over earlier ones.
void SourceRecord::TakeLines(std::string_view text) {
    std::size_t at = 0;
    for (std::size_t end; (end = text.find('\n', at)) != std::string_view::npos; at = end + 1) {
        const std::string_view line = text.substr(at, end - at);
        const auto tab = line.find('\t');
        if (tab == std::string_view::npos || tab == 0) continue;
        Take(std::string(line.substr(0, tab)), UnescapedField(line.substr(tab + 1)));
    }
    read_to_ += static_cast<off_t>(at);
}

void SourceRecord::ReadWhole(const OutputDirectory& directory) {
    Pause();
    by_name_.clear();
    by_source_.clear();
    appendable_ = true;
    fd_ = openat(directory.Descriptor(), kSourceRecordName,
                 O_RDWR | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0 && (errno == EACCES || errno == EROFS)) {
        // Readable still: the rewrite replaces it whole, as the folder allows.
        appendable_ = false;
        fd_ = openat(directory.Descriptor(), kSourceRecordName,
                     O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    }
    if (fd_ < 0 && errno == ENOENT) return;  // gone since the look: none
    std::string text;
    struct stat st;
    const bool read = fd_ >= 0 && fstat(fd_, &st) == 0 && S_ISREG(st.st_mode) &&
                      ReadFrom(fd_, 0, text, kLargestRecord);
    if (!read || text.compare(0, std::strlen(kHeader), kHeader) != 0) {
        // Anything else there (a link, a directory, a file we may not
        // read, somebody's own notes) is not ours to replace.
        Pause();
        usable_ = false;
        return;
    }
    dev_ = st.st_dev;
    ino_ = st.st_ino;
    read_to_ = static_cast<off_t>(std::strlen(kHeader));
    TakeLines(std::string_view(text).substr(std::strlen(kHeader)));
}

void SourceRecord::CatchUp(const OutputDirectory& directory) {
    if (!usable_) return;
    struct stat st;
    if (fstatat(directory.Descriptor(), kSourceRecordName, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT) {
            usable_ = false;
            return;
        }
        // None, or none any more (removed meanwhile): what this run has
        // made is all there is to record.
        Pause();
        by_name_.clear();
        by_source_.clear();
        for (const auto& [name, source] : mine_) Take(name, source);
        return;
    } else if (fd_ >= 0 && st.st_dev == dev_ && st.st_ino == ino_ && st.st_size >= read_to_) {
        // The same file, with the lines other runs have added since.
        if (st.st_size > read_to_) {
            std::string text;
            if (ReadFrom(fd_, read_to_, text, kLargestRecord)) TakeLines(text);
        }
        return;
    } else {
        // The first look, or another run has rewritten it.
        ReadWhole(directory);
        if (!usable_) return;
    }
    for (const auto& [name, source] : unwritten_) Take(name, source);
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
    Take(name, source);
    mine_.emplace_back(name, source);
    changed_ = true;
    if (fd_ < 0) {
        // CatchUp found none within this turn: this run makes it.
        fd_ = openat(directory.Descriptor(), kSourceRecordName,
                     O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, file_io::kNewFileMode);
        struct stat st;
        const bool made = fd_ >= 0 && fstat(fd_, &st) == 0 && st.st_size == 0;
        if (made && WriteText(fd_, kHeader)) {
            appendable_ = true;
            dev_ = st.st_dev;
            ino_ = st.st_ino;
            read_to_ = static_cast<off_t>(std::strlen(kHeader));
        } else {
            // A file without its header would be no record of ours: what
            // this run made is written at its end, or the rewrite says why
            // it cannot be.
            if (made) unlinkat(directory.Descriptor(), kSourceRecordName, 0);
            Pause();
        }
    }
    const std::string line = Line(name, source);
    if (fd_ >= 0 && appendable_ && WriteText(fd_, line)) {
        read_to_ += static_cast<off_t>(line.size());
        return;
    }
    unwritten_.emplace_back(name, source);
}

std::string SourceRecord::Save(OutputDirectory& directory) {
    if (!usable_ || !changed_) {
        Pause();
        return "";
    }
    CatchUp(directory);
    Pause();  // the file is replaced
    if (!usable_) return "";
    changed_ = false;
    mine_.clear();
    unwritten_.clear();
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
