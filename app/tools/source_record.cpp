/*
 * Keeps a directory's list of icon names and their sources, in a text file and in memory, where
 * two hash tables find a line by name or by source. CatchUp first takes in what other runs
 * changed; NameOf and SourceOf then answer from memory, and Record adds a line there and appends
 * it to the file. Save catches up once more, rewrites the file with one line a name and empties
 * the memory. Lines of this run are marked mine and outlive a reread, and those the file lacks are
 * marked unwritten.
 */
#include "app/tools/source_record.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#include "app/tools/output_directory.h"
#include "file_io/file_modes.h"
#include "file_io/file_replacement.h"
#include "file_io/file_writes.h"
#include "file_io/whole_file.h"

namespace icondeck::subcommand {

namespace {

// Also the mark that a file is a record: ReadWhole refuses one that does not begin with exactly
// this text, so changing it disowns every record already written.
constexpr char kHeader[] = "# icondeck import: each icon's name and the picture it was made from\n";
// 64 MiB. ReadFrom fails beyond it, and ReadWhole then leaves the record unused rather than take
// part of it.
constexpr std::size_t kLargestRecord = 64u << 20;
constexpr unsigned char kFirstPrintable = 0x20;
constexpr unsigned char kDelete = 0x7F;
// Must be a power of two, since the tables turn a hash into a slot with a mask.
constexpr std::size_t kFewestSlots = 64;
constexpr std::size_t kWriteBlock = 64 * 1024;
// The pieces the record's names and file names are kept in.
constexpr std::size_t kBlockBytes = 64 * 1024;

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

// Tab and newline divide the record's fields and lines, so they cannot stand in a source as they
// are, and the backslash is doubled to keep the escaping reversible. Other control characters
// become four characters, as byte 1 becomes \x01; bytes from 0x80 up pass unchanged, so UTF-8
// names stay readable.
void AppendEscaped(std::string& out, std::string_view text) {
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (ch == '\\' || ch == '\t' || ch == '\n') {
            out.push_back('\\');
            out.push_back(ch == '\\' ? '\\' : ch == '\t' ? 't' : 'n');
        } else if (c < kFirstPrintable || c == kDelete) {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out.append(hex, 4);
        } else {
            out.push_back(ch);
        }
    }
}

void AppendUnescaped(std::string& out, std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The plain run up to the next escape, at once; a backslash that
        // ends the field is itself.
        const std::size_t escape = text.find('\\', i);
        if (escape == std::string_view::npos || escape + 1 == text.size()) {
            out.append(text.substr(i));
            return;
        }
        out.append(text.substr(i, escape - i));
        i = escape + 1;
        const char next = text[i];
        if (next == 't') {
            out.push_back('\t');
        } else if (next == 'n') {
            out.push_back('\n');
        } else if (next == 'x' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 &&
                   HexDigit(text[i + 2]) >= 0) {
            // For \x41 this is 4 * 16 + 1 = 65, the letter A. An x without two hex digits after it
            // falls to the last branch and stands for itself.
            out.push_back(static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2])));
            i += 2;
        } else {
            out.push_back(next);
        }
    }
}

// A line of the file: the name, a tab, the source escaped (its folder,
// then its file name), a newline.
void AppendLine(std::string& out, std::string_view name, std::string_view folder,
                std::string_view leaf) {
    out += name;
    out += '\t';
    AppendEscaped(out, folder);
    AppendEscaped(out, leaf);
    out += '\n';
}

// The folder's number is mixed in so that files of one name in many folders do not all start at
// the same slot. Keys by icon name pass folder 0, which leaves the text's hash as it is.
std::size_t HashOf(std::uint32_t folder, std::string_view text) {
    return std::hash<std::string_view>{}(text) ^ (std::size_t{folder} * 0x9E3779B97F4A7C15ULL);
}

bool WriteText(int fd, const std::string& text) {
    return file_io::WriteAll(fd, text.data(), text.size()) == 0;
}

}  // namespace

std::string EscapedField(std::string_view text) {
    std::string out;
    AppendEscaped(out, text);
    return out;
}

std::string UnescapedField(std::string_view text) {
    std::string out;
    AppendUnescaped(out, text);
    return out;
}

// Saves nothing: lines that Record appended are in the file already, but an unwritten one is lost
// unless Save has run.
SourceRecord::~SourceRecord() {
    Pause();
}

// Lets go of the file but keeps the lines in memory. CatchUp follows growth only through an open
// descriptor, so its next look after this reads the file whole.
void SourceRecord::Pause() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    ino_ = 0;
}

// Positions count on through the blocks: 65540 is byte 4 of block 1, as a block holds 65536.
const char* SourceRecord::TextAt(std::uint32_t at) const {
    return blocks_[at / kBlockBytes].get() + at % kBlockBytes;
}

std::string_view SourceRecord::NameAt(std::uint32_t line) const {
    const Line& l = lines_[line];
    return {TextAt(l.at), l.name_size};
}

std::string_view SourceRecord::LeafAt(std::uint32_t line) const {
    const Line& l = lines_[line];
    return {TextAt(l.at) + l.name_size, l.leaf_size};
}

std::string SourceRecord::SourceAt(std::uint32_t line) const {
    return folders_[lines_[line].folder] + std::string(LeafAt(line));
}

// SlotOf and Grow work on either table through this, so by_source must be right for the table
// given: it decides which part of a line is compared.
SourceRecord::Key SourceRecord::KeyAt(const Table& table, std::uint32_t line) const {
    return table.by_source ? Key{lines_[line].folder, LeafAt(line)} : Key{0, NameAt(line)};
}

// Splits after the last slash, so /a/b.png is folder /a/ and text b.png, and a source without a
// slash has the empty folder. The folder found last is tried first, which spares a lookup for a
// run of sources from one folder. The key's text is a view into source and lives no longer than
// it.
SourceRecord::Key SourceRecord::SourceKey(std::string_view source) const {
    const std::size_t slash = source.rfind('/');
    const std::size_t leaf = slash == std::string_view::npos ? 0 : slash + 1;
    const std::string_view folder = source.substr(0, leaf);
    if (last_folder_ < folders_.size() && folders_[last_folder_] == folder) {
        return {last_folder_, source.substr(leaf)};
    }
    const auto found = folder_numbers_.find(folder);
    if (found == folder_numbers_.end()) return {kNone, source.substr(leaf)};
    last_folder_ = found->second;
    return {found->second, source.substr(leaf)};
}

SourceRecord::Key SourceRecord::SourceKey(std::string_view source, bool add) {
    Key key = std::as_const(*this).SourceKey(source);
    if (key.folder != kNone || !add) return key;
    // A folder's number is its place in this list, and lines hold that number, so folders must not
    // be removed or reordered while lines remain. The list is a deque, so the reference stays good
    // as it grows.
    const std::string& folder =
        folders_.emplace_back(source.substr(0, source.size() - key.text.size()));
    key.folder = static_cast<std::uint32_t>(folders_.size() - 1);
    folder_numbers_.emplace(folder, key.folder);
    last_folder_ = key.folder;
    return key;
}

// Gives the slot holding the wanted key, or the empty slot where it belongs, stepping on by one at
// each collision. The table must have slots, and at least one empty, or the search for a missing
// key would not end; Enter sees to both by keeping it at most half full.
std::size_t SourceRecord::SlotOf(const Table& table, const Key& wanted) const {
    const std::size_t mask = table.slots.size() - 1;
    std::size_t slot = HashOf(wanted.folder, wanted.text) & mask;
    while (table.slots[slot] != kNone && !(KeyAt(table, table.slots[slot]) == wanted)) {
        slot = (slot + 1) & mask;
    }
    return slot;
}

std::uint32_t SourceRecord::Find(const Table& table, const Key& wanted) const {
    // A folder without a number has no lines, so the source cannot be in the table.
    if (table.slots.empty() || wanted.folder == kNone) return kNone;
    return table.slots[SlotOf(table, wanted)];
}

void SourceRecord::Grow(Table& table, std::size_t lines) {
    // At least twice the lines, rounded up to a power of two: 100 lines ask for 200 slots and get
    // 256.
    const std::size_t wanted = std::max(kFewestSlots, std::bit_ceil(2 * lines));
    if (wanted <= table.slots.size()) return;
    std::vector<std::uint32_t> old(wanted, kNone);
    old.swap(table.slots);
    const std::size_t mask = table.slots.size() - 1;
    // Slot numbers depend on the table's size, so each line is placed anew. The keys already
    // differ from one another, so only an empty slot is looked for.
    for (const std::uint32_t line : old) {
        if (line == kNone) continue;
        const Key key = KeyAt(table, line);
        std::size_t slot = HashOf(key.folder, key.text) & mask;
        while (table.slots[slot] != kNone) slot = (slot + 1) & mask;
        table.slots[slot] = line;
    }
}

// A line whose key is already there takes over that slot, so the latest line holds and used counts
// distinct keys, not lines. With 64 slots the 33rd key brings growth to 128, since 2 * 33 is more
// than 64.
void SourceRecord::Enter(Table& table, std::uint32_t line) {
    if (2 * (table.used + 1) > table.slots.size()) Grow(table, table.used + 1);
    std::uint32_t& slot = table.slots[SlotOf(table, KeyAt(table, line))];
    if (slot == kNone) ++table.used;
    slot = line;
}

// Copies the name and the source's file name side by side into a block, where NameAt and LeafAt
// expect them, and returns the line's number. The line cannot be found until Take enters it in the
// tables.
std::uint32_t SourceRecord::AddLine(std::string_view name, const Key& source, bool mine) {
    const std::size_t size = name.size() + source.text.size();
    if (blocks_.size() * kBlockBytes - end_ < size) {
        const std::size_t blocks = std::max<std::size_t>(1, (size + kBlockBytes - 1) / kBlockBytes);
        end_ = static_cast<std::uint32_t>(blocks_.size() * kBlockBytes);
        blocks_.emplace_back(new char[blocks * kBlockBytes]);
        blocks_.resize(blocks_.size() + blocks - 1);
    }
    char* text = blocks_[end_ / kBlockBytes].get() + end_ % kBlockBytes;
    std::copy(name.begin(), name.end(), text);
    std::copy(source.text.begin(), source.text.end(), text + name.size());
    const auto line = static_cast<std::uint32_t>(lines_.size());
    lines_.push_back({end_, static_cast<std::uint32_t>(name.size()),
                      static_cast<std::uint32_t>(source.text.size()), source.folder, mine, false});
    end_ += static_cast<std::uint32_t>(size);
    return line;
}

void SourceRecord::Take(std::uint32_t line) {
    Enter(by_name_, line);
    Enter(by_source_, line);
}

void SourceRecord::Forget() {
    by_name_ = Table{};
    // The fresh table must stay marked as the one by source, or KeyAt would compare names in it.
    by_source_ = Table{{}, 0, true};
}

// Copies this run's lines into new blocks, so the memory of all the others is freed. The lines get
// new numbers, which is why the tables are emptied first; they stay empty until the caller fills
// them. Folder numbers still hold, as the folder list is untouched.
void SourceRecord::KeepOnlyMine() {
    Forget();
    std::deque<Line> lines;
    std::vector<std::unique_ptr<char[]>> blocks;
    lines.swap(lines_);
    blocks.swap(blocks_);
    end_ = 0;
    for (const Line& l : lines) {
        if (!l.mine) continue;
        const char* text = blocks[l.at / kBlockBytes].get() + l.at % kBlockBytes;
        const std::uint32_t kept =
            AddLine({text, l.name_size}, Key{l.folder, {text + l.name_size, l.leaf_size}}, true);
        lines_[kept].unwritten = l.unwritten;
    }
}

// Whole lines only: one that is still being written is taken at the next
// look. Later lines hold for a name over earlier ones.
void SourceRecord::TakeLines(std::string_view text) {
    // Room in the tables for every line at once, rather than doubling as
    // they come.
    const auto lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    Grow(by_name_, by_name_.used + lines);
    Grow(by_source_, by_source_.used + lines);
    std::size_t at = 0;
    std::string source;
    for (std::size_t end; (end = text.find('\n', at)) != std::string_view::npos; at = end + 1) {
        const std::string_view line = text.substr(at, end - at);
        const auto tab = line.find('\t');
        // A line without a tab, or with nothing before it, names no icon and is passed over.
        if (tab == std::string_view::npos || tab == 0) continue;
        source.clear();
        AppendUnescaped(source, line.substr(tab + 1));
        // The key's text is a view into source, which the next round overwrites; AddLine has
        // copied it by then.
        Take(AddLine(line.substr(0, tab), SourceKey(source, true)));
    }
    // Moves on only past the last newline. From "A", tab, "x", newline, "B" it advances by 4, and
    // the "B" is read again once its line is whole.
    read_to_ += static_cast<off_t>(at);
}

void SourceRecord::ReadWhole(const OutputDirectory& directory) {
    Pause();
    KeepOnlyMine();
    appendable_ = true;
    // O_APPEND puts each added line at the file's end at that moment, even if another run has made
    // the file longer. O_NOFOLLOW makes the open fail on a link.
    fd_ = openat(directory.Descriptor(), kSourceRecordName,
                 O_RDWR | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0 && (errno == EACCES || errno == EROFS)) {
        // Readable still: the rewrite replaces it whole, as the folder allows.
        appendable_ = false;
        // Opening a FIFO just for reading would wait for a writer; with O_NONBLOCK it returns, and
        // the S_ISREG test below turns it away.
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
        // From now on CatchUp and Record return at once and Save leaves the file alone.
        usable_ = false;
        return;
    }
    // An inode number is not given to another file while this one is held open, so CatchUp can
    // tell by these two whether the name still leads to the file read here.
    dev_ = st.st_dev;
    ino_ = st.st_ino;
    read_to_ = static_cast<off_t>(std::strlen(kHeader));
    TakeLines(std::string_view(text).substr(std::strlen(kHeader)));
}

void SourceRecord::CatchUp(const OutputDirectory& directory) {
    if (!usable_) return;
    struct stat st;
    // Looks up the name rather than asking the open descriptor, which would go on showing the old
    // file after another run has put a new one in its place.
    if (fstatat(directory.Descriptor(), kSourceRecordName, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT) {
            usable_ = false;
            return;
        }
        // None, or none any more (removed meanwhile): what this run has
        // made is all there is to record.
        Pause();
        Forget();
        for (std::uint32_t line = 0; line < lines_.size(); ++line) {
            if (lines_[line].mine) Take(line);
        }
        return;
    } else if (fd_ >= 0 && st.st_dev == dev_ && st.st_ino == ino_ && st.st_size >= read_to_) {
        // The same file, with the lines other runs have added since.
        if (st.st_size > read_to_) {
            std::string text;
            // If the read fails, read_to_ stays where it was and the next look tries the same
            // bytes again.
            if (ReadFrom(fd_, read_to_, text, kLargestRecord)) TakeLines(text);
        }
        return;
    } else {
        // The first look, or another run has rewritten it.
        ReadWhole(directory);
        if (!usable_) return;
    }
    // After a reread the tables hold just what the file says. This run's lines that the file lacks
    // are entered last, so they win over the file's line for the same name.
    for (std::uint32_t line = 0; line < lines_.size(); ++line) {
        if (lines_[line].unwritten) Take(line);
    }
}

// Answers only while the name still belongs to this source. If A was made from x and later from y,
// x still leads to its old line, but the name table leads A to the line of y, so x has no name.
std::optional<std::string> SourceRecord::NameOf(const std::string& source) const {
    const Key wanted = SourceKey(source);
    const std::uint32_t line = Find(by_source_, wanted);
    if (line == kNone) return std::nullopt;
    // The name may have been given to another source since.
    const std::string_view name = NameAt(line);
    const std::uint32_t back = Find(by_name_, Key{0, name});
    if (back == kNone || !(KeyAt(by_source_, back) == wanted)) return std::nullopt;
    return std::string(name);
}

std::optional<std::string> SourceRecord::SourceOf(const std::string& name) const {
    const std::uint32_t line = Find(by_name_, Key{0, name});
    if (line == kNone) return std::nullopt;
    return SourceAt(line);
}

// Call it after CatchUp in the same turn of the directory. The line goes into memory first, so the
// tables know it whether or not the append succeeds.
void SourceRecord::Record(const OutputDirectory& directory, const std::string& name,
                          const std::string& source) {
    if (!usable_) return;
    const std::uint32_t line = AddLine(name, SourceKey(source, true), true);
    Take(line);
    // Set even when the append works: the appended file may still hold superseded lines and
    // removed icons, which Save's rewrite drops.
    changed_ = true;
    if (fd_ < 0) {
        // CatchUp found none within this turn: this run makes it.
        fd_ = openat(directory.Descriptor(), kSourceRecordName,
                     O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, file_io::kNewFileMode);
        struct stat st;
        // Size 0 shows that the file holds nobody's lines yet. Only then is the header written,
        // and only then may the file be removed again below.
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
    std::string text;
    // The whole source is passed as the folder: the two parts are escaped one after the other, so
    // the line comes out the same as if it were split.
    AppendLine(text, name, source, "");
    if (fd_ >= 0 && appendable_ && WriteText(fd_, text)) {
        // Steps over the line just added, so the next CatchUp does not take it a second time. This
        // holds because CatchUp has read up to the file's end within this turn.
        read_to_ += static_cast<off_t>(text.size());
        return;
    }
    // Keeps the line for later: CatchUp enters it again after a reread, and Save's rewrite puts it
    // in the file.
    lines_[line].unwritten = true;
}

std::string SourceRecord::WriteWhole(const OutputDirectory& directory,
                                     const std::vector<std::uint32_t>& lines) const {
    file_replacement::Replacement file;
    int failure = file_replacement::Begin(directory.Descriptor(), kSourceRecordName, file);
    // Written a block at a time: the text of a large record is never
    // held whole.
    std::string block = kHeader;
    // Runs one round past the last line, to write what is left in the block. With no lines at all
    // that round still writes the header.
    for (std::size_t i = 0; failure == 0 && i <= lines.size(); ++i) {
        if (i < lines.size()) {
            const Line& l = lines_[lines[i]];
            AppendLine(block, NameAt(lines[i]), folders_[l.folder], LeafAt(lines[i]));
        }
        if (block.size() >= kWriteBlock || (i == lines.size() && !block.empty())) {
            failure = file_replacement::Write(file, block.data(), block.size());
            block.clear();
        }
    }
    if (failure != 0) {
        file_replacement::Abandon(file);
        return file_io::ReplacementReason(failure);
    }
    failure = file_replacement::Commit(file, file_replacement::Existing::Replace);
    return failure == 0 ? "" : file_io::ReplacementReason(failure);
}

std::string SourceRecord::Save(OutputDirectory& directory, std::size_t& icons) {
    // Set before every return, so the caller has a count even when nothing is written; the later
    // settings narrow it to the names actually kept.
    icons = by_name_.used;
    if (!usable_ || !changed_) {
        Pause();
        return "";
    }
    // The rewrite replaces the whole file, so lines that other runs have added since the last look
    // must be taken in first or they would be lost.
    CatchUp(directory);
    icons = by_name_.used;
    Pause();  // the file is replaced
    if (!usable_) return "";
    changed_ = false;
    // Only the name table is needed from here on, so the other one's memory goes before the record
    // is sorted and written.
    by_source_ = Table{{}, 0, true};
    // The last line of each name, in name order, in the name table's own
    // room; an icon removed since leaves the record.
    std::vector<std::uint32_t> kept = std::move(by_name_.slots);
    by_name_ = Table{};
    kept.erase(std::remove_if(kept.begin(), kept.end(),
                              [&](std::uint32_t line) {
                                  return line == kNone ||
                                         !directory.DeckTarget(std::string(NameAt(line))).Plain();
                              }),
               kept.end());
    // Each name is in the table once, so the order is fully settled and does not depend on hashes
    // or on which run added what.
    std::sort(kept.begin(), kept.end(),
              [this](std::uint32_t a, std::uint32_t b) { return NameAt(a) < NameAt(b); });
    icons = kept.size();
    std::string error = WriteWhole(directory, kept);
    // Must come after WriteWhole, which reads the names, folders and file names through the line
    // numbers in kept.
    Release();
    return error;
}

// Swapping with an empty container gives the memory back, which clear need not do. Lines, tables
// and folders go together because they refer to one another by number.
void SourceRecord::Release() {
    Forget();
    std::deque<Line>().swap(lines_);
    std::vector<std::unique_ptr<char[]>>().swap(blocks_);
    end_ = 0;
    folder_numbers_.clear();
    last_folder_ = kNone;
    std::deque<std::string>().swap(folders_);
}

}  // namespace icondeck::subcommand
