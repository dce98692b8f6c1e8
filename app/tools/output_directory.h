// A directory a run writes into, kept from one file of the run to the next:
// its descriptor, its identity and its name map, so a batch looks the
// directory up once rather than once a file. It follows its path: when the
// map says the directory has moved or gone, the path is looked up again,
// and a new directory found there takes the old one's place. It tells the
// writer what lies at the name an output is to take, which the writer then
// need not look up again. Runs that write into one directory at the same
// time take turns (Turn) where a choice of theirs rests on what the other
// may have just written.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>

#include <compare>
#include <memory>
#include <string>

#include "file_io/file_replacement.h"
#include "sys/dos_files/directory_names.h"

namespace icondeck::subcommand {

// A file or directory as the system knows it, whatever the name it is
// reached by.
struct FileIdentity {
    dev_t dev = 0;
    ino_t ino = 0;
    auto operator<=>(const FileIdentity&) const = default;
};

// What lies at the name an output is to be written under.
struct OutputTarget {
    std::string name;                       // as stored, or to be made
    bool known = false;                     // status below is what is there now
    file_replacement::TargetStatus status;  // of the name itself, not followed
    FileIdentity identity;                  // of a file that is there
    timespec modified{};                    // when a file there was last changed
    int error = 0;                          // why the name could not be looked at
    bool Plain() const { return known && status.exists && S_ISREG(status.mode); }
};

class OutputDirectory {
  public:
    // path: "" for the current directory, else with its trailing '/'.
    explicit OutputDirectory(std::string path);
    ~OutputDirectory();
    OutputDirectory(const OutputDirectory&) = delete;
    OutputDirectory& operator=(const OutputDirectory&) = delete;

    // Takes in what has changed since the last file, and follows the path
    // to the directory that is there now. 0, or the errno value of a path
    // that leads to no directory.
    int Refresh();

    const std::string& Path() const { return path_; }
    int Descriptor() const { return fd_; }
    FileIdentity Identity() const { return identity_; }

    // A deck file (.ICO, .BAX) named name replaces only the file stored
    // under that very name in upper case (duck.ico for DUCK.ICO), never one
    // that name is only the alias of: that one keeps its data, and the new
    // file is made under name.
    OutputTarget DeckTarget(const std::string& name);
    // A file outside the deck (export's PNG): case counts, as on Linux.
    OutputTarget ExactTarget(const std::string& name);
    // Whether the deck shows some file under name, its own or an alias.
    bool Shown(const std::string& name) const;

    // Takes in a plain file the run has just written under name.
    void Written(const std::string& name);

    // While a run holds its turn, every other run that asks for one waits
    // (an advisory lock on the directory, between the processes that take
    // it); where the file system has no such locks, the runs go on without
    // one, as they would without turns. Within a turn a name is looked at
    // on the disk itself: the map hears of another run's last file only at
    // the next step of the batch.
    class Turn {
      public:
        explicit Turn(OutputDirectory& directory);
        ~Turn();
        Turn(const Turn&) = delete;
        Turn& operator=(const Turn&) = delete;

      private:
        OutputDirectory& directory_;
        int locked_fd_ = -1;  // the descriptor the lock is on, -1 for none
    };

  private:
    int Reopen();
    OutputTarget Look(std::string name) const;

    std::string path_;
    int fd_ = -1;
    FileIdentity identity_;
    bool in_turn_ = false;
    std::shared_ptr<directory_names::Directory> map_;  // null where it cannot be read
};

}  // namespace icondeck::subcommand
