// The screenshot key's file writer, a module of its own: it holds the PNG
// encoder, and the window's program opens it only when a screenshot is
// taken, so that the program maps no picture codec while it shows icons.
// Its one entry point has C linkage, to be found by name once opened.
#pragma once

#include <cstddef>
#include <cstdint>

namespace icondeck::screenshot {

// The module's file name, beside the program that opens it.
inline constexpr char kModuleFile[] = "icondeck-screenshot.so";
inline constexpr char kWriteEntry[] = "icondeck_write_screenshot";

// Answers of the entry point.
enum WriteAnswer : int { kWritten = 0, kFailed = 1 };

}  // namespace icondeck::screenshot

extern "C" {

// Writes width x height palette indices of the display's palette, rows top
// first, as a 16-colour palette PNG named STEM.png in the current directory, or
// STEM-1.png, STEM-2.png, ... when the name is taken, never over a file.
// On kWritten the name used is in `written`; on kFailed the reason is.
// Both are cut to fit `size` bytes, the terminating zero included.
int icondeck_write_screenshot(const std::uint8_t* indices, int width, int height, const char* stem,
                              char* written, std::size_t size);
using IcondeckWriteScreenshot = int (*)(const std::uint8_t*, int, int, const char*, char*,
                                        std::size_t);
}
