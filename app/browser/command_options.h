// The browser's options, -h/--help and -V/--version, and what they print:
// read the same way by the browser program and by the icondeck command,
// which answers them itself rather than start the browser program for them.
#pragma once

namespace icondeck {

// The name in every complaint, whatever path the program was started by.
inline constexpr char kProgramName[] = "icondeck";

// The exit status of a command line that cannot be followed.
inline constexpr int kUsageStatus = 2;

// getopt names the program by argv[0] in its complaints, so a copy carries
// the plain name; getopt may reorder the copy, never the caller's array.
class OptionArguments {
  public:
    OptionArguments(int argc, char** argv);
    ~OptionArguments();
    OptionArguments(const OptionArguments&) = delete;
    OptionArguments& operator=(const OptionArguments&) = delete;

    char** Args() const { return args_; }
    int Count() const { return count_; }

    // --integer-scale was given: the window keeps to whole multiples.
    bool integer_scale = false;

  private:
    char** args_ = nullptr;
    int count_ = 0;
};

// What the options ask for before the operands are looked at.
enum class Asked { Help, Version, Unknown, Browse };

// Help, version and an unknown option decide the command line alone, so the
// first of them read is the answer; --integer-scale is noted in arguments
// and the reading goes on. getopt says nothing itself. Once the options are
// read, optind is left at the first operand.
Asked ReadOptions(OptionArguments& arguments);

// The keys of the window, as the help lists them and F1 shows them.
extern const char kWindowKeysText[];

// Prints the help or the version on stdout: 0, or 1 with a line on stderr
// when stdout cannot take it (a closed pipe, a full disk).
int Answer(Asked asked);

// "Try 'icondeck --help'." on stderr; answers kUsageStatus.
int Complain();

// Only help and version, for a command that answers them itself and hands
// every other command line on: what the browser prints and answers for
// them, or -1 (nothing said) for anything else, an option it does not
// know included.
int AnswerHelpOrVersion(int argc, char** argv);

}  // namespace icondeck
