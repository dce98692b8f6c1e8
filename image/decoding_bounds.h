// The bounds one picture's decoding runs within. Decoders of pictures that
// come from anywhere (librsvg and gdk-pixbuf above all) can be asked for
// gigabytes or hours by a few kilobytes, so the tools decode in worker
// processes of their own, each held to an address space, a processor time
// per picture and a wall-clock time per picture: a picture that passes one
// ends its worker, and the batch goes on without it.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace icondeck::image {

// The most a worker may map: the largest picture admitted (64 MB decoded)
// and its source (64 MB) several times over, with the decoders' libraries.
constexpr std::size_t kDecodingAddressSpaceBytes = std::size_t{1} << 30;
// Processor time one picture may take; a real icon takes milliseconds.
constexpr int kDecodingCpuSeconds = 5;
// Wall-clock time one picture may take, for a decoder that waits rather
// than works, on a machine busy with other things.
constexpr std::chrono::milliseconds kDecodingWallClock{15000};

// Holds the calling process (a worker) to the address-space bound and to
// one decoding thread with one malloc arena, so the bound counts pictures
// rather than per-thread reservations. A build with the address sanitizer,
// whose shadow memory alone is larger than any bound, keeps no address
// bound; the processor and wall-clock bounds still hold there.
void BoundThisWorker();

// Gives the calling worker kDecodingCpuSeconds of processor time from now,
// for the next picture; past it the system ends the worker (SIGXCPU).
void BoundProcessorTimeOfNextPicture();

// Whether an address bound is kept (false in sanitizer builds).
bool AddressSpaceBounded();

// Why a worker ended while it decoded a picture, in words, from its wait
// status and what it wrote on its stderr; stopped_for_time when the tools
// stopped it at the wall-clock bound.
std::string WorkerEndInWords(int wait_status, bool stopped_for_time, std::string_view own_words);

// The words of a picture that needed more memory than the bound.
std::string MemoryBoundWords();

}  // namespace icondeck::image
