#include "image/decoding_bounds.h"

#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <csignal>
#include <cstdlib>
#include <cstring>

namespace icondeck::image {

namespace {

constexpr std::size_t kBytesPerMegabyte = std::size_t{1} << 20;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitizedAddresses = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitizedAddresses = true;
#else
constexpr bool kSanitizedAddresses = false;
#endif
#else
constexpr bool kSanitizedAddresses = false;
#endif

// What the allocators of the decoders' languages print when an allocation
// fails before they end the process: Rust's "memory allocation of N bytes
// failed", GLib's "failed to allocate N bytes", C++'s std::bad_alloc.
bool ToldOfMemory(std::string_view words) {
    return words.find("memory allocation of") != std::string_view::npos ||
           words.find("failed to allocate") != std::string_view::npos ||
           words.find("bad_alloc") != std::string_view::npos ||
           words.find("out of memory") != std::string_view::npos;
}

}  // namespace

bool AddressSpaceBounded() {
    return !kSanitizedAddresses;
}

void BoundThisWorker() {
    // One decoding thread a worker: the batch runs a worker per core
    // already. Read by the renderer's thread pool when it first starts,
    // which is after this: the worker opens the decoders itself.
    setenv("RAYON_NUM_THREADS", "1", 1);
    mallopt(M_ARENA_MAX, 1);
    if (!AddressSpaceBounded()) return;
    const rlimit bound{kDecodingAddressSpaceBytes, kDecodingAddressSpaceBytes};
    setrlimit(RLIMIT_AS, &bound);
}

void BoundProcessorTimeOfNextPicture() {
    rusage used{};
    getrusage(RUSAGE_SELF, &used);
    const auto seconds = static_cast<rlim_t>(used.ru_utime.tv_sec + used.ru_stime.tv_sec + 1);
    rlimit present{};
    getrlimit(RLIMIT_CPU, &present);
    rlimit bound = present;
    bound.rlim_cur = seconds + kDecodingCpuSeconds;
    if (present.rlim_max != RLIM_INFINITY && bound.rlim_cur > present.rlim_max) {
        bound.rlim_cur = present.rlim_max;
    }
    setrlimit(RLIMIT_CPU, &bound);
}

std::string MemoryBoundWords() {
    return "needs more than the " + std::to_string(kDecodingAddressSpaceBytes / kBytesPerMegabyte) +
           " MB a picture may take to decode; stopped";
}

std::string WorkerEndInWords(int wait_status, bool stopped_for_time, std::string_view own_words) {
    if (stopped_for_time) {
        return "takes longer than the " +
               std::to_string(
                   std::chrono::duration_cast<std::chrono::seconds>(kDecodingWallClock).count()) +
               " s a picture may take to decode; stopped";
    }
    if (WIFSIGNALED(wait_status) && WTERMSIG(wait_status) == SIGXCPU) {
        return "needs more than the " + std::to_string(kDecodingCpuSeconds) +
               " s of processor time a picture may take to decode; stopped";
    }
    if (ToldOfMemory(own_words)) return MemoryBoundWords();
    if (WIFSIGNALED(wait_status)) {
        const int signal_number = WTERMSIG(wait_status);
        const char* name = strsignal(signal_number);
        return std::string("the decoder ended abnormally (") + (name != nullptr ? name : "signal") +
               ", signal " + std::to_string(signal_number) + ")";
    }
    if (WIFEXITED(wait_status)) {
        return "the decoder ended abnormally (exit status " +
               std::to_string(WEXITSTATUS(wait_status)) + ")";
    }
    return "the decoder ended abnormally";
}

}  // namespace icondeck::image
