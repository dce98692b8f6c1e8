// Each picture is decoded, reduced to a 16-colour 32 x 32 icon and written
// as a standard single-image icon file under its source's name made an 8.3
// name. An icon of that name already in the directory, as the file services
// find it (case ignored), is kept unless --force is given.
#include "app/import_command.h"

#include <fcntl.h>
#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/icon_reduction.h"
#include "app/subcommand_support.h"
#include "formats/ico_file.h"
#include "platform/image/image_codec.h"
#include "platform/image/picture_file.h"
#include "sys/file_services.h"

namespace icondeck {

namespace {

using namespace subcommand;

constexpr char kCommand[] = "import";
// Compared with >, so a file of exactly 67108864 bytes is still read.
constexpr off_t kLargestSource = 64 << 20;  // bytes
constexpr char kHelp[] =
    "Usage: icondeck import [-o OUTDIR] [--force] IMAGE...\n"
    "Writes NAME.ICO, a 766-byte 32 x 32, 16-colour icon, of each PNG, BMP, GIF, SVG,\n"
    ".ico or .cur picture: scaled to fit 32 x 32, pixels under half opacity made\n"
    "transparent, the rest dithered to the deck's 16 colours. NAME is the picture's\n"
    "base name made an 8.3 name: upper case, other characters as '_', at most 8.\n"
    "\n"
    "  -o, --output OUTDIR  write into OUTDIR (default: each picture's own directory)\n"
    "  -f, --force          replace an existing NAME.ICO (default: keep it, report it)\n"
    "  -h, --help           show this help\n"
    "\n"
    "Exit status: 0 all imported, 1 any file failed or was kept, 2 usage error.\n";

// Owns an open file descriptor and closes it on every way out of the scope, a thrown Refusal
// included. Copying is deleted because two owners would close the same number twice. A negative
// value stands for a failed open and is not closed.
class Descriptor {
  public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return fd_; }

  private:
    int fd_;
};

std::vector<std::uint8_t> ReadSource(const std::string& path) {
    // Not blocking on a FIFO; a link is followed, as any reader would.
    Descriptor fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.Get() < 0) throw Refusal{std::strerror(errno)};
    struct stat st;
    // The checks look at the open descriptor and not at the path, so they describe the very file
    // that is read below, even if the path is changed meanwhile.
    if (fstat(fd.Get(), &st) != 0) throw Refusal{std::strerror(errno)};
    if (S_ISDIR(st.st_mode)) throw Refusal{std::strerror(EISDIR)};
    if (!S_ISREG(st.st_mode)) throw Refusal{"not a plain file"};
    // Has to come before the buffer is made, since the file's size decides how much memory is
    // asked for.
    if (st.st_size > kLargestSource) throw Refusal{"file too large for a picture"};
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(st.st_size));
    std::size_t done = 0;
    // One read may deliver less than was asked for, so reading goes on from done until the buffer
    // is full. A call interrupted by a signal is repeated. If the file has shrunk since fstat,
    // read returns 0 and the resize below cuts off the unread tail; bytes added since then are not
    // read.
    while (done < bytes.size()) {
        const ssize_t n = read(fd.Get(), bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw Refusal{std::strerror(errno)};
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    bytes.resize(done);
    return bytes;
}

// Keeps the slash, so that a name can be appended directly: "pics/duck.png" gives "pics/",
// "/duck.png" gives "/", and "duck.png" gives "", the current directory.
std::string DirectoryOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

// out_dir: absolute, or "" for the picture's own directory.
void ImportOne(const std::string& path, const std::string& out_option, bool force) {
    // The picture is read, decoded and reduced completely before the target is looked at, so a bad
    // picture leaves an existing icon alone even with --force.
    const std::vector<std::uint8_t> bytes = ReadSource(path);
    image::RgbaImage picture;
    std::string error;
    if (!image::DecodeImage(bytes, kIconSide, picture, error)) throw Refusal{error};
    const auto icon = IcoFileBytes(ReduceToIcon(picture));

    // Unlike DirectoryOf's result, the option's directory may lack its final slash; it is added
    // here because names are appended directly below.
    const std::string directory = out_option.empty()
                                      ? DirectoryOf(path)
                                      : (out_option.back() == '/' ? out_option : out_option + "/");
    const std::string shown = DosBaseName(path) + ".ICO";
    // The file services' view decides what counts as the same name: case is
    // ignored, so duck.ico is the DUCK.ICO that this would make.
    const bool exists = FileExists(directory + shown);
    if (exists && !force) throw Refusal{directory + shown + " exists; kept (--force replaces it)"};
    const std::string name = StoredName(directory, shown);
    // Without --force the write itself is also told to keep an existing file. The FileExists test
    // above cannot cover a file that appears between the test and the write, and that case comes
    // back as Exists.
    const auto result = image::WriteFileWhole(
        directory, name, icon, force ? image::Existing::Replace : image::Existing::Keep, error);
    if (result == image::WriteResult::Exists) {
        throw Refusal{directory + name + " exists; kept (--force replaces it)"};
    }
    if (result == image::WriteResult::Failed) throw Refusal{directory + name + ": " + error};
}

}  // namespace

int ImportCommand(int argc, char** argv) {
    static const option kOptions[] = {
        {"output", required_argument, nullptr, 'o'},
        {"force", no_argument, nullptr, 'f'},
        {"help", no_argument, nullptr, 'h'},
        {nullptr, 0, nullptr, 0},
    };
    std::string out_dir;
    bool force = false;
    // optind 0 restarts the C library's option scan from the beginning, and opterr 0 silences its
    // own messages in favour of UsageError.
    optind = 0;
    opterr = 0;
    for (int c; (c = getopt_long(argc, argv, ":o:fh", kOptions, nullptr)) != -1;) {
        switch (c) {
            case 'o':
                out_dir = optarg;
                break;
            case 'f':
                force = true;
                break;
            case 'h':
                std::fputs(kHelp, stdout);
                return kAllDone;
            // The ':' that opens the option string separates a missing directory from an unknown
            // option. The option is then the last word, which argv[optind - 1] names.
            case ':':
                return UsageError(
                    kCommand, std::string("option '") + argv[optind - 1] + "' needs a directory");
            default:
                return UsageError(kCommand,
                                  std::string("unknown option '") + argv[optind - 1] + "'");
        }
    }
    if (optind >= argc) return UsageError(kCommand, "no picture given");
    std::string out_absolute;
    if (!AbsoluteOutputDirectory(out_dir, out_absolute)) return kUsageError;

    int status = kAllDone;
    // Pictures are handled in the order given, and two may come to the same name: duck.png and
    // duck.gif both make DUCK.ICO. In one directory the second is then reported as kept, or with
    // --force replaces the first.
    for (int i = optind; i < argc; ++i) {
        try {
            ImportOne(argv[i], out_absolute, force);
        } catch (...) {
            // A kept icon arrives here as a Refusal too, so it counts as a failure in the exit
            // status.
            ReportFailure(argv[i], CurrentFailureReason());
            status = kSomeFailed;
        }
    }
    return status;
}

}  // namespace icondeck
