// Feeds any byte string to the import path as a decoding worker takes it:
// the format known by content, the size checks of every header, the icon
// directory reader, a GIF's first frame, the SVGZ expansion and the
// document checks (entities, embedded pictures), the decoders behind them
// (linked in here rather than opened as a module), the reduction of what
// they give to a 32 x 32 icon in each dither, and the reply the worker
// sends, read back as the tools read it. The same bytes are also read as a
// reply, which a damaged worker could send. A refusal is an expected
// outcome; a crash, a read or write out of bounds, a leak or a result
// outside the admitted sizes is a fault.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "app/tools/picture_workers.h"
#include "formats/ico_file.h"
#include "image/image_codec.h"
#include "image/picture_headers.h"

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace icondeck;
    namespace workers = subcommand::workers;
    const std::vector<std::uint8_t> bytes(data, data + size);
    // The dither from the last byte, so every one is reached.
    const Dither dither = size == 0 ? Dither::Auto : static_cast<Dither>(data[size - 1] % 3);
    const workers::Reduced reduced = workers::ReduceHere("-", bytes, dither);
    if (reduced.made) {
        Check(reduced.bytes.size() == kIcoFileBytes);
    } else {
        Check(!reduced.reason.empty());
    }
    workers::Reduced back;
    Check(workers::ReadReply(workers::ReplyBytes(reduced), back));
    Check(back.made == reduced.made && back.bytes == reduced.bytes &&
          back.reason == reduced.reason);
    // Whatever a reply holds, it is read or refused, never past its end.
    workers::Reduced any;
    if (workers::ReadReply(bytes, any)) Check(any.made || !any.reason.empty());
    return 0;
}
