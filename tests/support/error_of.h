// The number of the RunTimeError that a call raises, 0 when it returns.
#pragma once

#include "sys/run_time_error.h"

namespace icondeck::testing {

template <typename Call>
int ErrorOf(Call&& call) {
    try {
        call();
    } catch (const RunTimeError& error) {
        return error.Number();
    }
    return 0;
}

}  // namespace icondeck::testing
