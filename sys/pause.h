#pragma once

#include <cstdint>

namespace icondeck {

// Waits the given seconds in timer ticks (18 per second plus the fifth-second
// corrections), or until a key goes down; the key stays for the next poll.
// 0, negative or 131072 and more wait for a key without limit.
void Pause(std::int32_t seconds);

// The number of ticks Pause waits for a number of seconds (0 for no limit).
std::uint32_t PauseTicks(std::int32_t seconds);

}  // namespace icondeck
