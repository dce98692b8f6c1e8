#include "app/tools/thumbnail_command.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "app/tools/export_command.h"
#include "app/tools/failure_report.h"
#include "app/tools/input_bytes.h"
#include "app/tools/tool_cell.h"
#include "app/tools/tool_options.h"
#include "file_io/file_modes.h"
#include "file_io/file_writes.h"
#include "file_io/owned_descriptor.h"
#include "sys/dos_files/dos_names.h"

namespace icondeck {

using namespace subcommand;

const char kThumbnailHelp[] =
    "Usage: icondeck thumbnail --size N FILE OUT.png\n"
    "Writes OUT.png, FILE as the deck shows it, in the display's colours: a .ICO\n"
    "file as the icon view shows it, any other file as the .BAX view shows its\n"
    "block. The picture is enlarged by the largest whole number that keeps it\n"
    "within N x N pixels, and a block larger than that is shrunk until its longer\n"
    "side is N. A file the view refuses gives no picture, and the reason is said.\n"
    "OUT.png is written in place, so that a file manager reading it through a\n"
    "descriptor it keeps open sees the picture. This is the command a file\n"
    "manager's thumbnailer runs; - stands for standard input or output.\n"
    "\n"
    "  -s, --size N   the largest width and height wanted, 1 to 4096\n"
    "  -h, --help     show this help\n"
    "  -V, --version  show the version\n"
    "\n"
    "Exit status: 0 written, 1 the file gave no picture, 2 usage error.\n";

namespace {

bool NamesAnIcon(const std::string& path) {
    constexpr std::string_view kIconExtension = ".ICO";
    return path.size() > kIconExtension.size() &&
           dos_names::UpperCase(std::string_view(path).substr(
               path.size() - kIconExtension.size())) == kIconExtension;
}

// A picture with a side longer than size, shrunk so that its longer side is
// size: each pixel kept is the one that lands on it, so the display's
// colours stay as they are.
CellPicture Shrunk(CellPicture picture, int size) {
    const int longer = std::max(picture.width, picture.height);
    if (longer <= size) return picture;
    CellPicture out;
    out.width = std::max(1, picture.width * size / longer);
    out.height = std::max(1, picture.height * size / longer);
    out.indices.resize(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height));
    std::size_t at = 0;
    for (int y = 0; y < out.height; ++y) {
        const std::size_t row = static_cast<std::size_t>(y * picture.height / out.height) *
                                static_cast<std::size_t>(picture.width);
        for (int x = 0; x < out.width; ++x) {
            out.indices[at++] =
                picture.indices[row + static_cast<std::size_t>(x * picture.width / out.width)];
        }
    }
    return out;
}

// All of the bytes through the one write loop; a Refusal naming shown.
void WriteAll(int fd, const std::vector<std::uint8_t>& bytes, const std::string& shown) {
    if (const int error = file_io::WriteAll(fd, bytes.data(), bytes.size())) {
        throw Refusal{shown + ": " + std::strerror(error)};
    }
}

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

Output ThumbnailFile(const std::string& path, int size) {
    const InputBytes input = ReadInput(path, LargestAdmitted());
    AdmitInput(input);
    // A desktop hands its thumbnailer files of any name: whatever is not
    // called .ICO is shown as the .BAX view shows it.
    const bool icon = path != kStandardStream && NamesAnIcon(path);
    CellPicture painted = Shrunk(ToolCellPicture(input.bytes, !icon), size);
    const int scale = std::max(1, std::min(size / painted.width, size / painted.height));
    Output output;
    output.bytes = PaintedPng(std::move(painted), scale);
    return output;
}

void WriteThumbnail(const std::string& source, const std::string& out,
                    const std::vector<std::uint8_t>& png) {
    if (out == kStandardStream) return WriteAll(STDOUT_FILENO, png, "standard output");
    // Made when missing; never through a link, and only a plain file is
    // written, emptied first. Not blocking on a FIFO before it is seen to be
    // one.
    const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                        file_io::kNewFileMode);
    if (fd < 0) throw Refusal{out + ": " + std::strerror(errno)};
    const OwnedDescriptor owned(fd);
    struct stat written;
    if (fstat(fd, &written) != 0) throw Refusal{out + ": " + std::strerror(errno)};
    if (!S_ISREG(written.st_mode)) throw Refusal{out + ": not a plain file"};
    struct stat read;
    if (source != kStandardStream && stat(source.c_str(), &read) == 0 && SameFile(read, written)) {
        throw Refusal{out + ": is the file shown; not replaced"};
    }
    // An empty file, as a client hands it over, is not truncated: on ext4 a
    // truncation to nothing also makes the close push the new data out to
    // the disk at once (as for a file rewritten in place), which the
    // thumbnail, rewritten whenever asked, has no need of.
    if (written.st_size != 0 && ftruncate(fd, 0) != 0) {
        throw Refusal{out + ": " + std::strerror(errno)};
    }
    WriteAll(fd, png, out);
}

}  // namespace icondeck
