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
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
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
    // Returns "" or the reason it failed; icons is the number of icons the
    // record holds at the end. What was written is let go of: the record
    // holds nothing more until the next CatchUp reads the file again.
    std::string Save(OutputDirectory& directory, std::size_t& icons);

    // Closes the record's file (the run moves on to another directory).
    void Pause();

    bool Usable() const { return usable_; }
    bool Changed() const { return changed_; }
    std::size_t Size() const { return by_name_.used; }

  private:
    // A line of the record: its name, then its source's file name, at a
    // position in blocks_; the folder its source is in, by number. The
    // sources of a record are few folders' files, so each folder is kept
    // once.
    struct Line {
        std::uint32_t at;
        std::uint32_t name_size;
        std::uint32_t leaf_size;
        std::uint32_t folder : 30;
        // This run's line, and one of those that could not be added to the
        // file: they still hold, and the rewrite puts them in.
        std::uint32_t mine : 1;
        std::uint32_t unwritten : 1;
    };
    // What a table is looked up by: a name (folder 0), or a source's folder
    // and file name.
    struct Key {
        std::uint32_t folder;
        std::string_view text;
        bool operator==(const Key&) const = default;
    };
    // A look-up table: open-addressed, linear probing, at most half full,
    // of positions in lines_; by each line's name or by its source.
    struct Table {
        std::vector<std::uint32_t> slots;
        std::size_t used = 0;
        bool by_source = false;
    };
    static constexpr std::uint32_t kNone = UINT32_MAX;

    std::string_view NameAt(std::uint32_t line) const;
    std::string_view LeafAt(std::uint32_t line) const;
    std::string SourceAt(std::uint32_t line) const;
    Key KeyAt(const Table& table, std::uint32_t line) const;
    // The source's key; folder kNone when its folder is in no line and add
    // is false.
    Key SourceKey(std::string_view source, bool add);
    Key SourceKey(std::string_view source) const;
    // The slot holding the line of that key, or the empty one where it
    // would go.
    std::size_t SlotOf(const Table& table, const Key& wanted) const;
    // Where the line of that key was; kNone for none.
    std::uint32_t Find(const Table& table, const Key& wanted) const;
    // The line takes the place of any with the same key.
    void Enter(Table& table, std::uint32_t line);
    // Makes room in the table for that many lines.
    void Grow(Table& table, std::size_t lines);
    std::uint32_t AddLine(std::string_view name, const Key& source, bool mine = false);
    const char* TextAt(std::uint32_t at) const;
    void Take(std::uint32_t line);
    // Empties both tables; the lines stay.
    void Forget();
    // Lets go of every line and table.
    void Release();
    // Drops every line but this run's.
    void KeepOnlyMine();
    void TakeLines(std::string_view text);
    void ReadWhole(const OutputDirectory& directory);
    // Writes the header and the lines given as the record's new file; ""
    // or the reason it failed.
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
    // Every line taken, later ones after earlier ones, in pieces that are
    // never moved as the record grows: a record of many icons costs a few
    // bytes beyond its names and file names, and never twice that while
    // it grows.
    std::deque<Line> lines_;
    // Of kBlockBytes each, a position's block at position / kBlockBytes;
    // a longer text takes as many as it needs, the first holding it all.
    std::vector<std::unique_ptr<char[]>> blocks_;
    std::uint32_t end_ = 0;  // where the next text goes
    // The sources' folders (each up to its last '/'), by number.
    std::deque<std::string> folders_;
    std::unordered_map<std::string_view, std::uint32_t> folder_numbers_;
    // The folder last looked up: the sources of a batch mostly share one.
    mutable std::uint32_t last_folder_ = kNone;
    // The last line of each name, and of each source.
    Table by_name_;
    Table by_source_{{}, 0, true};
};

// A line's source field: backslash, tab, newline and the other control
// characters as \\, \t, \n and \xNN, so that every source is one line.
std::string EscapedField(std::string_view text);
std::string UnescapedField(std::string_view text);

}  // namespace icondeck::subcommand
