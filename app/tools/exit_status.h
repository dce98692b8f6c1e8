// The statuses a tool's run ends with.
#pragma once

namespace icondeck::subcommand {

constexpr int kAllDone = 0;
constexpr int kSomeFailed = 1;
constexpr int kUsageError = 2;

}  // namespace icondeck::subcommand
