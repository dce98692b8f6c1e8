// Each picture is decoded, reduced to a 16-colour 32 x 32 icon and made a
// standard single-image icon file named after its source, made an 8.3 name.
#include "app/tools/import_command.h"

#include <algorithm>
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/tools/failure_report.h"
#include "app/tools/input_bytes.h"
#include "app/tools/path_directory.h"
#include "app/tools/picture_import.h"
#include "app/tools/picture_workers.h"
#include "app/tools/progress_line.h"
#include "app/tools/short_names.h"
#include "app/tools/tool_options.h"
#include "sys/dos_files/directory_names.h"

namespace icondeck {

using namespace subcommand;

namespace {

// Pictures under way at once, per worker: enough that the workers keep
// going while the tools write a run of quick pictures (a folder of small
// PNGs writes slower than eight workers decode it) or wait in source order
// behind one slow picture, so that they are well into the pictures after;
// few enough that a batch of any length holds little (about 1 KB each).
// However many workers, at most kMostPicturesAhead: about a megabyte, so
// that a batch of 100,000 stays within 20 MB; eight workers then have 128
// each, which keeps them as busy as more would.
constexpr std::size_t kPicturesAheadPerWorker = 256;
constexpr std::size_t kMostPicturesAhead = 1024;

// Where a source's icon goes and what it is called, before any reading.
Output OutputOf(const std::string& path) {
    Output output;
    output.directory = DirectoryOf(path);
    output.base = DosBaseName(path);
    output.extension = "ICO";
    output.recorded = true;
    return output;
}

// A source of the batch on its way: its output's place, and whether it was
// found kept before it was read.
struct Pending {
    std::string path;
    Output output;
    std::string key;
    bool kept = false;    // found kept: not read
    std::string refused;  // standard input that could not be read
};

int WorkerCount(const ToolOptions& options, std::size_t files) {
    const int wanted = options.jobs > 0 ? options.jobs : workers::ProcessorCount();
    return static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(wanted), files));
}

}  // namespace

const char kImportHelp[] =
    "Usage: icondeck import [OPTION]... IMAGE...\n"
    "Writes NAME.ICO, a 766-byte 32 x 32, 16-colour icon, of each PNG, SVG, SVGZ,\n"
    "BMP, GIF, .ico or .cur picture (known by content): scaled to fit 32 x 32, laid\n"
    "over the grid's grey as the deck shows it and reduced to the deck's 16 colours;\n"
    "transparent only where it shows the grey itself. NAME is the picture's\n"
    "base name made an 8.3 name: kept whole when it fits (upper case, other\n"
    "characters as '_'), else a letter of each word and the rest for the last ones\n"
    "(media-playback-start: MPLSTART). A name taken by another file gets the next\n"
    "alias (NAME~1.ICO, ...). icondeck-sources.txt in the folder records each icon's\n"
    "picture: an icon is replaced only by a new import of the same picture, every\n"
    "other file is kept. IMAGE - reads standard input. Pictures are decoded in\n"
    "worker processes, each within 1,024 MB, 5 s of processor time and 15 s; one\n"
    "that needs more fails alone.\n"
    "\n"
    "  -o, --output OUTDIR  write into OUTDIR, made if missing (default: each\n"
    "                       picture's own directory)\n"
    "  -o, --output FILE    with one picture: write FILE (ending in .ICO); - for\n"
    "                       standard output\n"
    "  -n, --no-clobber     keep the picture's icon from before instead of\n"
    "                       replacing it (the picture is not read)\n"
    "  -u, --update         replace it only when the picture is newer\n"
    "  -f, --force          replace an existing file (the default)\n"
    "      --dither WHEN    none: each pixel its nearest colour; diffusion: error\n"
    "                       diffusion everywhere; auto (the default): diffusion\n"
    "                       where the picture is a gradient, flat areas and lines\n"
    "                       kept one colour\n"
    "  -j, --jobs N         decode in N worker processes (default: one a processor)\n"
    "      --dry-run        read and decode, write nothing; list what would be\n"
    "                       written or kept\n" ICONDECK_BATCH_OPTIONS_HELP
    "\n"
    "Exit status: 0 all imported (or kept), 1 any file failed, 2 usage error.\n";

void ImportPictures(FileOperands files, const ToolOptions& options, RunOutputs& outputs,
                    ProgressLine& progress, std::size_t& failed) {
    const int worker_count = WorkerCount(options, files.size());
    workers::Start(worker_count, options.dither);
    const std::size_t most_ahead = std::min(
        kMostPicturesAhead, kPicturesAheadPerWorker * static_cast<std::size_t>(worker_count));
    std::deque<Pending> window;
    // The keys of the sources under way, so that a source's output is
    // foreseen only when no source ahead of it may still take its name.
    std::unordered_map<std::string, std::size_t> wanted_ahead;
    std::size_t next = 0;
    for (std::size_t done = 0; done < files.size(); ++done) {
        while (next < files.size() && window.size() < most_ahead) {
            Pending pending{files[next], OutputOf(files[next]), "", false, ""};
            pending.key = outputs.ForesightKey(pending.path, pending.output);
            try {
                pending.kept = outputs.Foresee(pending.path, pending.output,
                                               wanted_ahead[pending.key] > 0) == Foresight::Kept;
            } catch (...) {
                // Whatever went wrong is met again and told on the source's own
                // turn, by Write.
            }
            if (!pending.kept && pending.path == kStandardStream) {
                // Standard input is the tools' own: read here, decoded there.
                try {
                    InputBytes input = ReadInput(pending.path, kLargestPictureFile);
                    if (input.too_large) throw Refusal{"file too large for a picture"};
                    workers::Submit(pending.path, std::move(input.bytes));
                } catch (...) {
                    pending.refused = CurrentFailureReason();
                }
            } else if (!pending.kept) {
                workers::Submit(pending.path);
            }
            ++wanted_ahead[pending.key];
            window.push_back(std::move(pending));
            ++next;
        }
        Pending pending = std::move(window.front());
        window.pop_front();
        const directory_names::BatchStep one_look_for_this_file;
        try {
            // A source read but not made is kept all the same where its
            // output is kept, as one found kept before it was read: which
            // sources the window foresaw never shows.
            if (!pending.refused.empty()) {
                outputs.Keep(pending.path, pending.output, pending.refused);
            } else if (pending.kept) {
                outputs.Keep(pending.path, pending.output, "");
            } else {
                workers::Reduced reduced = workers::TakeNext();
                if (!reduced.made) {
                    outputs.Keep(pending.path, pending.output, reduced.reason);
                } else {
                    pending.output.bytes = std::move(reduced.bytes);
                    outputs.Write(pending.path, pending.output);
                }
            }
        } catch (const BrokenPipe&) {
            workers::Stop();
            throw;
        } catch (...) {
            ReportFailure(progress, pending.path, CurrentFailureReason());
            ++failed;
        }
        if (--wanted_ahead[pending.key] == 0) wanted_ahead.erase(pending.key);
        progress.Advance(done + 1);
    }
    workers::Stop();
}

}  // namespace icondeck
