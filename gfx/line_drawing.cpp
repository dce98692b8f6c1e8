// Pixels, lines and rectangles. A line picks one of six dedicated loops once,
// so that inside a loop the only tests are the sign of the decision term, the
// byte boundary and the count. Every loop reads and writes each byte it
// touches in a row exactly once, so every pixel meets the function once.
#include <bit>
#include <cstdint>
#include <cstdlib>

#include "gfx/planar_screen.h"
#include "gfx/primitives.h"

namespace icondeck {

namespace {

constexpr int kRowBytes = PlanarScreen::kBytesPerRow;

// What every line loop is given: where it starts, how many pixels it lights,
// how a row step moves the offset, and the decision term with its two
// increments.
struct LineWalk {
    std::uint16_t offset;
    unsigned bit;  // the start pixel's bit in its byte
    int count;     // pixels to light
    int row_step;  // +80 or -80 bytes
    int e;
    int straight;  // added to e on a step along the major axis only
    int diagonal;  // added to e on a step along both axes
};

// Loads the latches from the byte and writes the pixels in bits with the
// Set/Reset colour through the function; every other pixel keeps its colour.
inline void WriteBits(PlanarScreen& screen, std::uint16_t offset, unsigned bits) {
    screen.SetBitMask(static_cast<std::uint8_t>(bits));
    screen.ReadByte(offset);
    screen.WriteByte(offset, 0xFF);
}

inline std::uint16_t Step(std::uint16_t offset, int bytes) {
    return static_cast<std::uint16_t>(offset + bytes);
}

void XMajorRightward(PlanarScreen& screen, LineWalk w) {
    unsigned gathered = 0;
    for (;;) {
        gathered |= w.bit;
        if (--w.count == 0) break;
        w.bit >>= 1;
        if (w.e >= 0) {
            w.e += w.diagonal;
            WriteBits(screen, w.offset, gathered);
            gathered = 0;
            w.offset = Step(w.offset, w.row_step);
            if (w.bit == 0) {
                w.bit = 0x80;
                w.offset = Step(w.offset, 1);
            }
        } else {
            w.e += w.straight;
            if (w.bit == 0) {
                WriteBits(screen, w.offset, gathered);
                gathered = 0;
                w.bit = 0x80;
                w.offset = Step(w.offset, 1);
            }
        }
    }
    WriteBits(screen, w.offset, gathered);
}

void XMajorLeftward(PlanarScreen& screen, LineWalk w) {
    unsigned gathered = 0;
    for (;;) {
        gathered |= w.bit;
        if (--w.count == 0) break;
        w.bit <<= 1;
        if (w.e >= 0) {
            w.e += w.diagonal;
            WriteBits(screen, w.offset, gathered);
            gathered = 0;
            w.offset = Step(w.offset, w.row_step);
            if (w.bit == 0x100) {
                w.bit = 0x01;
                w.offset = Step(w.offset, -1);
            }
        } else {
            w.e += w.straight;
            if (w.bit == 0x100) {
                WriteBits(screen, w.offset, gathered);
                gathered = 0;
                w.bit = 0x01;
                w.offset = Step(w.offset, -1);
            }
        }
    }
    WriteBits(screen, w.offset, gathered);
}

void YMajorRightward(PlanarScreen& screen, LineWalk w) {
    for (;;) {
        WriteBits(screen, w.offset, w.bit);
        if (--w.count == 0) break;
        if (w.e >= 0) {
            w.e += w.diagonal;
            w.bit >>= 1;
            if (w.bit == 0) {
                w.bit = 0x80;
                w.offset = Step(w.offset, 1);
            }
        } else {
            w.e += w.straight;
        }
        w.offset = Step(w.offset, w.row_step);
    }
}

void YMajorLeftward(PlanarScreen& screen, LineWalk w) {
    for (;;) {
        WriteBits(screen, w.offset, w.bit);
        if (--w.count == 0) break;
        if (w.e >= 0) {
            w.e += w.diagonal;
            w.bit <<= 1;
            if (w.bit == 0x100) {
                w.bit = 0x01;
                w.offset = Step(w.offset, -1);
            }
        } else {
            w.e += w.straight;
        }
        w.offset = Step(w.offset, w.row_step);
    }
}

// Leading pixels of the first byte, whole bytes with Bit Mask 0xFF, then the
// pixels of the last byte.
void HorizontalSpan(PlanarScreen& screen, LineWalk w) {
    // Position of the start pixel in its byte, 0 = leftmost.
    const int lead = std::countl_zero(static_cast<std::uint8_t>(w.bit));
    if (lead + w.count <= 8) {
        WriteBits(screen, w.offset, (0xFFu >> lead) & ~(0xFFu >> (lead + w.count)));
        return;
    }
    WriteBits(screen, w.offset, 0xFFu >> lead);
    w.offset = Step(w.offset, 1);
    int remaining = w.count - (8 - lead);
    if (remaining >= 8) {
        const int whole = remaining / 8;
        screen.SetBitMask(0xFF);
        screen.ReadWriteRun(w.offset, whole, 1, 0xFF);
        w.offset = Step(w.offset, whole);
        remaining -= 8 * whole;
    }
    if (remaining > 0) WriteBits(screen, w.offset, ~(0xFFu >> remaining) & 0xFFu);
}

void VerticalRun(PlanarScreen& screen, LineWalk w) {
    screen.SetBitMask(static_cast<std::uint8_t>(w.bit));
    screen.ReadWriteRun(w.offset, w.count, w.row_step, 0xFF);
}

// The six loops that draw lines; a line's loop is chosen once.
enum class LineLoop {
    XMajorRightward,
    XMajorLeftward,
    YMajorRightward,
    YMajorLeftward,
    HorizontalSpan,
    VerticalRun,
};

// A horizontal line (a single point too) is a span and a vertical one a run.
// A sloped line is x-major when |dx| >= |dy|, so a 45-degree line is x-major,
// and walks rightward or leftward by the sign of dx.
LineLoop LoopFor(int dx, int dy) {
    if (dy == 0) return LineLoop::HorizontalSpan;
    if (dx == 0) return LineLoop::VerticalRun;
    if (std::abs(dx) >= std::abs(dy)) {
        return dx > 0 ? LineLoop::XMajorRightward : LineLoop::XMajorLeftward;
    }
    return dx > 0 ? LineLoop::YMajorRightward : LineLoop::YMajorLeftward;
}

}  // namespace

void SetPixel(std::int16_t x, std::int16_t y, std::uint16_t colour) {
    PlanarScreen& screen = Screen();
    const auto offset = static_cast<std::uint16_t>(y * kRowBytes + (x >> 3));
    const auto writes = screen.ColourWrites();
    screen.SetBitMask(static_cast<std::uint8_t>(0x80u >> (x & 7)));
    screen.ReadByte(offset);
    screen.WriteByte(offset, static_cast<std::uint8_t>(colour));
}

void DrawLine(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2, DrawColour c) {
    PlanarScreen& screen = Screen();
    // Set/Reset keeps the line's colour afterwards; it has no effect at rest.
    const auto fills =
        screen.SetResetFills(static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(c >> 8));

    const int dx = x2 - x1;
    const int dy = y2 - y1;
    const LineLoop loop = LoopFor(dx, dy);
    // A span is drawn from its left end; every other line from (x1, y1).
    const int xs = loop == LineLoop::HorizontalSpan && dx < 0 ? x2 : x1;
    const int major = std::abs(dx) >= std::abs(dy) ? std::abs(dx) : std::abs(dy);
    const int minor = std::abs(dx) >= std::abs(dy) ? std::abs(dy) : std::abs(dx);

    LineWalk walk;
    walk.offset = static_cast<std::uint16_t>(y1 * kRowBytes + (xs >> 3));
    walk.bit = 0x80u >> (xs & 7);
    walk.count = major + 1;
    walk.row_step = dy > 0 ? kRowBytes : -kRowBytes;  // a span never steps a row
    walk.e = 2 * minor - major;
    walk.straight = 2 * minor;
    walk.diagonal = 2 * (minor - major);

    switch (loop) {
        case LineLoop::XMajorRightward:
            XMajorRightward(screen, walk);
            break;
        case LineLoop::XMajorLeftward:
            XMajorLeftward(screen, walk);
            break;
        case LineLoop::YMajorRightward:
            YMajorRightward(screen, walk);
            break;
        case LineLoop::YMajorLeftward:
            YMajorLeftward(screen, walk);
            break;
        case LineLoop::HorizontalSpan:
            HorizontalSpan(screen, walk);
            break;
        case LineLoop::VerticalRun:
            VerticalRun(screen, walk);
            break;
    }
}

void DrawBox(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2, DrawColour c) {
    DrawLine(x1, y1, x2, y1, c);
    DrawLine(x1, y2, x2, y2, c);
    DrawLine(x1, y1, x1, y2, c);
    DrawLine(x2, y1, x2, y2, c);
}

void FillBox(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2, DrawColour c) {
    const int top = y1 < y2 ? y1 : y2;
    const int rows = std::abs(y2 - y1) + 1;
    for (int y = top; y < top + rows; ++y) {
        DrawLine(x1, static_cast<std::int16_t>(y), x2, static_cast<std::int16_t>(y), c);
    }
}

}  // namespace icondeck
