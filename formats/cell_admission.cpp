/*
 * Admits only lengths of exactly 766 or 671 bytes.
 */
#include "formats/cell_admission.h"

#include "formats/bax_file.h"
#include "formats/ico_file.h"

namespace icondeck {

bool AdmittedLength(std::int32_t length) {
    // The casts keep both comparisons signed.
    return length == static_cast<std::int32_t>(kIcoFileBytes) ||
           length == static_cast<std::int32_t>(kBaxFileBytes);
}

}  // namespace icondeck
