// The import's record of what it made in a folder, looked up both ways: the
// name of a picture's icon and the picture of a name, with later lines
// holding over earlier ones, escaped sources, many lines, a rewrite or
// removal by another run and the record's own rewrite in name order.
#include "app/tools/source_record.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/tools/output_directory.h"
#include "tests/app/tools/tool_run.h"
#include "tests/support/temp_dir.h"

namespace icondeck::testing {
namespace {

using subcommand::OutputDirectory;
using subcommand::SourceRecord;

constexpr char kHeader[] = "# icondeck import: each icon's name and the picture it was made from\n";

struct Lookup {
    const char* name;
    std::optional<std::string> source_of_name;
    const char* source;
    std::optional<std::string> name_of_source;
};

void ExpectLookups(const SourceRecord& record, const std::vector<Lookup>& rows) {
    for (const Lookup& row : rows) {
        SCOPED_TRACE(std::string(row.name) + " / " + row.source);
        EXPECT_EQ(record.SourceOf(row.name), row.source_of_name);
        EXPECT_EQ(record.NameOf(row.source), row.name_of_source);
    }
}

// Replaces the record as another run's rewrite does: a new file renamed
// over the old one.
void Rewrite(const TempDir& dir, const std::string& text) {
    dir.Write("new-record", std::string_view(text));
    std::filesystem::rename(dir.Path() / "new-record", dir.Path() / "icondeck-sources.txt");
}

// Catches the record up with the file, in the directory's turn, as a run
// does before it looks.
void CatchUpInTurn(SourceRecord& record, OutputDirectory& directory) {
    const OutputDirectory::Turn turn(directory);
    record.CatchUp(directory);
}

// While it lives, no file of the process grows past size: a write beyond
// fails (EFBIG) instead of ending the process.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t size) {
        getrlimit(RLIMIT_FSIZE, &before_);
        ignored_before_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = before_;
        limit.rlim_cur = size;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &before_);
        std::signal(SIGXFSZ, ignored_before_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  private:
    rlimit before_{};
    void (*ignored_before_)(int) = SIG_DFL;
};

TEST(SourceRecord, ANameAndASourceAreLookedUpByTheirLastLines) {
    TempDir dir;
    Rewrite(dir, std::string(kHeader) +
                     "A.ICO\t/p/a.png\n"
                     "B.ICO\t/p/b.png\n"
                     "A.ICO\t/p/c.png\n"  // A's picture is another now
                     "E.ICO\t/p/e.png\n"
                     "F.ICO\t/p/e.png\n"  // the same picture under a newer name
                     "T.ICO\t/p/a\\tb\\\\c\\x01.png\n"
                     "R.ICO\trelative.png\n"
                     "S.ICO\t/p/\n"
                     "no tab on this line\n"
                     "\t/p/no-name.png\n"
                     "H.ICO\t/p/half");  // still being written
    OutputDirectory directory("");
    ASSERT_EQ(directory.Refresh(), 0);
    SourceRecord record;
    CatchUpInTurn(record, directory);
    ASSERT_TRUE(record.Usable());
    EXPECT_EQ(record.Size(), 7u);
    ExpectLookups(record, {
                              {"A.ICO", "/p/c.png", "/p/a.png", std::nullopt},
                              {"A.ICO", "/p/c.png", "/p/c.png", "A.ICO"},
                              {"B.ICO", "/p/b.png", "/p/b.png", "B.ICO"},
                              {"E.ICO", "/p/e.png", "/p/e.png", "F.ICO"},
                              {"F.ICO", "/p/e.png", "/p/e.png", "F.ICO"},
                              {"T.ICO", "/p/a\tb\\c\x01.png", "/p/a\tb\\c\x01.png", "T.ICO"},
                              {"R.ICO", "relative.png", "relative.png", "R.ICO"},
                              {"S.ICO", "/p/", "/p/", "S.ICO"},
                              {"R.ICO", "relative.png", "/relative.png", std::nullopt},
                              {"B.ICO", "/p/b.png", "/q/b.png", std::nullopt},
                              {"H.ICO", std::nullopt, "/p/half", std::nullopt},
                              {"a.ico", std::nullopt, "/p/A.png", std::nullopt},
                              {"", std::nullopt, "/p/no-name.png", std::nullopt},
                          });

    // This run's own lines, then another run's rewrite that holds them
    // with its own: both are known afterwards, the rewrite's over older ones.
    {
        const OutputDirectory::Turn turn(directory);
        record.CatchUp(directory);
        record.Record(directory, "B.ICO", "/q/b.png");
        record.Record(directory, "N.ICO", "/q/n.png");
    }
    ExpectLookups(record, {
                              {"B.ICO", "/q/b.png", "/p/b.png", std::nullopt},
                              {"N.ICO", "/q/n.png", "/q/n.png", "N.ICO"},
                          });
    Rewrite(dir, std::string(kHeader) + "B.ICO\t/q/b.png\nN.ICO\t/q/n.png\nO.ICO\t/r/o.png\n");
    CatchUpInTurn(record, directory);
    EXPECT_EQ(record.Size(), 3u);
    ExpectLookups(record, {
                              {"A.ICO", std::nullopt, "/p/c.png", std::nullopt},
                              {"B.ICO", "/q/b.png", "/q/b.png", "B.ICO"},
                              {"N.ICO", "/q/n.png", "/q/n.png", "N.ICO"},
                              {"O.ICO", "/r/o.png", "/r/o.png", "O.ICO"},
                          });

    // The record removed: what this run made is all there is.
    std::filesystem::remove(dir.Path() / "icondeck-sources.txt");
    CatchUpInTurn(record, directory);
    EXPECT_EQ(record.Size(), 2u);
    ExpectLookups(record, {
                              {"B.ICO", "/q/b.png", "/q/b.png", "B.ICO"},
                              {"N.ICO", "/q/n.png", "/q/n.png", "N.ICO"},
                              {"O.ICO", std::nullopt, "/r/o.png", std::nullopt},
                          });
}

// A line the file could not take (a full disk) still holds, through
// another run's rewrite that does not have it, and the record's own
// rewrite puts it in.
TEST(SourceRecord, ALineTheFileCouldNotTakeStillHoldsAndTheRewritePutsItIn) {
    TempDir dir;
    const std::string before = std::string(kHeader) + "A.ICO\t/p/a.png\n";
    Rewrite(dir, before);
    for (const char* icon : {"A.ICO", "N.ICO", "O.ICO"}) dir.Write(icon, std::string_view("icon"));
    OutputDirectory directory("");
    ASSERT_EQ(directory.Refresh(), 0);
    SourceRecord record;
    {
        const FileSizeLimit full(before.size());
        const OutputDirectory::Turn turn(directory);
        record.CatchUp(directory);
        record.Record(directory, "N.ICO", "/q/n.png");
    }
    EXPECT_EQ(ReadText(dir.Path() / "icondeck-sources.txt"), before);
    ExpectLookups(record, {{"N.ICO", "/q/n.png", "/q/n.png", "N.ICO"}});

    Rewrite(dir, before + "O.ICO\t/r/o.png\n");
    CatchUpInTurn(record, directory);
    EXPECT_EQ(record.Size(), 3u);
    ExpectLookups(record, {
                              {"A.ICO", "/p/a.png", "/p/a.png", "A.ICO"},
                              {"N.ICO", "/q/n.png", "/q/n.png", "N.ICO"},
                              {"O.ICO", "/r/o.png", "/r/o.png", "O.ICO"},
                          });
    std::size_t icons = 0;
    {
        const OutputDirectory::Turn turn(directory);
        EXPECT_EQ(record.Save(directory, icons), "");
    }
    EXPECT_EQ(icons, 3u);
    EXPECT_EQ(ReadText(dir.Path() / "icondeck-sources.txt"),
              before + "N.ICO\t/q/n.png\nO.ICO\t/r/o.png\n");
}

// Thousands of lines, far past the first tables: every one is found both
// ways, one replaced name follows its newest line, and the rewrite keeps
// in name order only the icons still there.
TEST(SourceRecord, ManyLinesAreFoundAndTheRewriteKeepsTheIconsThatAreThere) {
    TempDir dir;
    OutputDirectory directory("");
    ASSERT_EQ(directory.Refresh(), 0);
    constexpr int kIcons = 6000;
    const auto name_of = [](int i) {
        char name[16];
        std::snprintf(name, sizeof name, "I%05d.ICO", i);
        return std::string(name);
    };
    // Three folders, one with a tab in its name, which the file escapes.
    const auto folder_of = [](int i, bool escaped) -> std::string {
        if (i % 3 == 2) return escaped ? "/pictures/tab\\there/" : "/pictures/tab\there/";
        return "/pictures/theme/" + std::to_string(i % 3) + "/";
    };
    const auto source_of = [&](int i) {
        return folder_of(i, false) + "place-" + std::to_string(i) + ".svg";
    };
    SourceRecord record;
    {
        const OutputDirectory::Turn turn(directory);
        record.CatchUp(directory);
        for (int i = 0; i < kIcons; ++i) {
            record.Record(directory, name_of(i), source_of(i));
            if (i % 2 == 0) dir.Write(name_of(i), std::string_view("icon"));
        }
        record.Record(directory, name_of(7), "/pictures/another.svg");
    }
    ASSERT_TRUE(record.Changed());
    EXPECT_EQ(record.Size(), static_cast<std::size_t>(kIcons));
    for (int i = 0; i < kIcons; ++i) {
        SCOPED_TRACE(i);
        const std::string source = i == 7 ? "/pictures/another.svg" : source_of(i);
        ASSERT_EQ(record.SourceOf(name_of(i)), source);
        ASSERT_EQ(record.NameOf(source), name_of(i));
    }
    EXPECT_EQ(record.NameOf(source_of(7)), std::nullopt);
    EXPECT_EQ(record.NameOf(source_of(kIcons)), std::nullopt);

    std::string error;
    std::size_t icons = 0;
    {
        const OutputDirectory::Turn turn(directory);
        ASSERT_EQ(directory.Refresh(), 0);
        error = record.Save(directory, icons);
    }
    EXPECT_EQ(error, "");
    EXPECT_EQ(icons, static_cast<std::size_t>(kIcons / 2));
    std::string expected = kHeader;
    for (int i = 0; i < kIcons; i += 2) {
        expected +=
            name_of(i) + '\t' + folder_of(i, true) + "place-" + std::to_string(i) + ".svg\n";
    }
    EXPECT_EQ(ReadText(dir.Path() / "icondeck-sources.txt"), expected);
    // The record as the next look finds it: what was written.
    CatchUpInTurn(record, directory);
    EXPECT_EQ(record.Size(), static_cast<std::size_t>(kIcons / 2));
    EXPECT_EQ(record.SourceOf(name_of(4)), source_of(4));
    EXPECT_EQ(record.NameOf(source_of(4)), name_of(4));
    EXPECT_EQ(record.SourceOf(name_of(5)), std::nullopt);
}

}  // namespace
}  // namespace icondeck::testing
