// The worker processes a batch of imports decodes and reduces its pictures
// in: forked from the tools at the start of the batch, each holding the
// picture it decodes and the next over a socket, each held to the decoding
// bounds (image/decoding_bounds.h). The results come back in the order
// the pictures were given, whatever order the workers finish in, so that
// names, files and messages are those a run with one worker gives. Naming
// and writing stay in the tools' own process; a worker only reads, decodes
// and reduces. A worker that passes a bound, or ends in any other way, fails
// its own picture with the reason in words, and a fresh worker takes its
// place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/tools/icon_reduction.h"

namespace icondeck::subcommand::workers {

// What a worker made of one picture: the icon file's bytes, or the reason
// it was not made.
struct Reduced {
    bool made = false;
    std::vector<std::uint8_t> bytes;
    std::string reason;
};

// The number of processors this process may run on, the default count of
// workers.
int ProcessorCount();

// Starts count workers (at least one) that reduce with the given dither.
void Start(int count, Dither dither);

// Queues the picture at path for the workers; the bytes of standard input
// ("-") are read by the caller and handed over in given.
void Submit(const std::string& path, std::vector<std::uint8_t> given = {});

// The result of the oldest picture queued and not yet taken, waited for.
Reduced TakeNext();

// Ends the workers; pictures queued and not taken are dropped.
void Stop();

// What a worker does with one picture, here in the calling process: read,
// decode, reduce. For the fuzzer and the tests of what a worker sends.
Reduced ReduceHere(const std::string& path, const std::vector<std::uint8_t>& given, Dither dither);

// A worker's reply as it travels (the result, framed) and read back; false
// for a reply that is cut short or malformed.
std::vector<std::uint8_t> ReplyBytes(const Reduced& reduced);
bool ReadReply(const std::vector<std::uint8_t>& reply, Reduced& reduced);

}  // namespace icondeck::subcommand::workers
