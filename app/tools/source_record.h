// The record import keeps in each folder it writes icons into: one line per
// icon, its name and the picture it was made from, in a plain text file a
// user can read ("icondeck-sources.txt"; the browser lists only icons and
// .BAX files, so it never shows it). It is what lets a later import tell
// its own icons from everything else in the folder: an icon is replaced
// only by a new import of the same picture, and every other file is kept.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace icondeck::subcommand {

inline constexpr char kSourceRecordName[] = "icondeck-sources.txt";

class OutputDirectory;

class SourceRecord {
  public:
    SourceRecord() = default;
    ~SourceRecord();
    SourceRecord(const SourceRecord&) = delete;
    SourceRecord& operator=(const SourceRecord&) = delete;

    // Reads the record of the directory, if it has one. A file of that name
    // that is no record of ours is left alone and nothing is recorded.
    void Load(const OutputDirectory& directory);

    // The name the source was last written under; the source of a name
    // (upper case). Sources are absolute paths.
    std::optional<std::string> NameOf(const std::string& source) const;
    std::optional<std::string> SourceOf(const std::string& name) const;

    // Records that name was just written from source: added to the file at
    // once, so a run cut short still knows what it made.
    void Record(const OutputDirectory& directory, const std::string& name,
                const std::string& source);

    // Writes the record whole, without the lines of icons that are gone,
    // when the run changed it. Returns "" or the reason it failed.
    std::string Save(OutputDirectory& directory);

    // Closes the file lines are added to (the run moves on to another
    // directory); the next Record opens it again.
    void Pause();

    bool Usable() const { return usable_; }
    bool Changed() const { return changed_; }
    std::size_t Size() const { return by_name_.size(); }

  private:
    bool usable_ = true;
    bool changed_ = false;
    int append_fd_ = -1;
    std::map<std::string, std::string> by_name_;
    std::map<std::string, std::string> by_source_;
};

// A line's source field: backslash, tab, newline and the other control
// characters as \\, \t, \n and \xNN, so that every source is one line.
std::string EscapedField(std::string_view text);
std::string UnescapedField(std::string_view text);

}  // namespace icondeck::subcommand
