// The record import keeps in each folder it writes icons into: one line per
// icon, its name and the picture it was made from, in a plain text file a
// user can read ("icondeck-sources.txt"; the browser lists only icons and
// .BAX files, so it never shows it). It is what lets a later import tell
// its own icons from everything else in the folder: an icon is replaced
// only by a new import of the same picture, and every other file is kept.
// Imports into one folder at the same time keep each other's lines: each
// reads what the others added before it chooses a name, and adds its lines
// and rewrites the file only within the directory's turn.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace icondeck::subcommand {

inline constexpr char kSourceRecordName[] = "icondeck-sources.txt";

class OutputDirectory;

class SourceRecord {
  public:
    SourceRecord() = default;
    ~SourceRecord();
    SourceRecord(const SourceRecord&) = delete;
    SourceRecord& operator=(const SourceRecord&) = delete;

    // Brings the record up to date with the directory's file: read whole
    // at the first call and after another run has rewritten it, else only
    // the lines added since. Call within the directory's turn, so that
    // what another run records meanwhile reaches this run before its
    // next choice. A file of that name that is no record of ours is left
    // alone and nothing is recorded.
    void CatchUp(const OutputDirectory& directory);

    // The name the source was last written under; the source of a name
    // (upper case). Sources are absolute paths.
    std::optional<std::string> NameOf(const std::string& source) const;
    std::optional<std::string> SourceOf(const std::string& name) const;

    // Records that name was just written from source: added to the file at
    // once, so a run cut short still knows what it made. Within the turn
    // CatchUp began.
    void Record(const OutputDirectory& directory, const std::string& name,
                const std::string& source);

    // Writes the record whole when the run changed it: what the file holds
    // now (other runs' lines included) with this run's lines, without the
    // lines of icons that are gone. Within a turn of the directory.
    // Returns "" or the reason it failed.
    std::string Save(OutputDirectory& directory);

    // Closes the record's file (the run moves on to another directory).
    void Pause();

    bool Usable() const { return usable_; }
    bool Changed() const { return changed_; }
    std::size_t Size() const { return by_name_.used; }

  private:
    // A line of the record: its name in text_, its source right after.
    struct Line {
        std::uint64_t at;
        std::uint32_t name_size;
        std::uint32_t source_size;
    };
    // A look-up table: open-addressed, linear probing, at most half full,
    // of positions in lines_; keyed by each line's name or its source.
    struct Table {
        std::vector<std::uint32_t> slots;
        std::size_t used = 0;
    };
    enum class Key { Name, Source };
    static constexpr std::uint32_t kNone = UINT32_MAX;

    std::string_view NameAt(std::uint32_t line) const;
    std::string_view SourceAt(std::uint32_t line) const;
    std::string_view KeyAt(Key key, std::uint32_t line) const;
    // The slot holding the line of that key, or the empty one where it
    // would go.
    std::size_t SlotOf(const Table& table, Key key, std::string_view wanted) const;
    // Where the line of that key was; kNone for none.
    std::uint32_t Find(const Table& table, Key key, std::string_view wanted) const;
    // The line takes the place of any with the same key.
    void Enter(Table& table, Key key, std::uint32_t line);
    void Grow(Table& table, Key key);
    std::uint32_t AddLine(std::string_view name, std::string_view source);
    void Take(std::uint32_t line);
    // Empties both tables; the lines stay.
    void Forget();
    // Drops every line but this run's.
    void KeepOnlyMine();
    void TakeLines(std::string_view text);
    void ReadWhole(const OutputDirectory& directory);
    // Writes the header and the lines given into the replacement begun in
    // the directory; "" or the reason it failed.
    std::string WriteWhole(const OutputDirectory& directory,
                           const std::vector<std::uint32_t>& lines) const;

    bool usable_ = true;
    bool changed_ = false;
    // The file as far as it has been read; open for adding lines where it
    // may be written.
    int fd_ = -1;
    bool appendable_ = false;
    dev_t dev_ = 0;
    ino_t ino_ = 0;
    off_t read_to_ = 0;
    // Every line taken, later ones after earlier ones; their names and
    // sources (unescaped) one after another in one block, so that a record
    // of many icons costs a few bytes beyond its text.
    std::vector<Line> lines_;
    std::vector<char> text_;
    // The last line of each name, and of each source.
    Table by_name_;
    Table by_source_;
    // This run's lines, and those of them that could not be added to the
    // file: they still hold, and the rewrite puts them in.
    std::vector<std::uint32_t> mine_;
    std::vector<std::uint32_t> unwritten_;
};

// A line's source field: backslash, tab, newline and the other control
// characters as \\, \t, \n and \xNN, so that every source is one line.
std::string EscapedField(std::string_view text);
std::string UnescapedField(std::string_view text);

}  // namespace icondeck::subcommand
