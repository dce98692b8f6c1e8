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
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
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
    std::size_t Size() const { return by_name_.size(); }

  private:
    void Take(const std::string& name, const std::string& source);
    void TakeLines(std::string_view text);
    void ReadWhole(const OutputDirectory& directory);

    bool usable_ = true;
    bool changed_ = false;
    // The file as far as it has been read; open for adding lines where it
    // may be written.
    int fd_ = -1;
    bool appendable_ = false;
    dev_t dev_ = 0;
    ino_t ino_ = 0;
    off_t read_to_ = 0;
    // The lines of this run, and those of them that could not be added to
    // the file: they still hold, and the rewrite puts them in.
    std::vector<std::pair<std::string, std::string>> mine_;
    std::vector<std::pair<std::string, std::string>> unwritten_;
    std::map<std::string, std::string> by_name_;
    std::map<std::string, std::string> by_source_;
};

// A line's source field: backslash, tab, newline and the other control
// characters as \\, \t, \n and \xNN, so that every source is one line.
std::string EscapedField(std::string_view text);
std::string UnescapedField(std::string_view text);

}  // namespace icondeck::subcommand
