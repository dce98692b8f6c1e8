// The B command: a cell number typed into a box in the footer becomes the
// cell's .BAX file, and the cell's labels turn blue.
#pragma once

#include "app/browser/listing.h"

namespace icondeck {

// On the page shown. Before a digit is typed, a left click on one of the
// page's cells types that cell's number and ENTER, as if typed.
void ConvertDialog(const ShownPage& page);

}  // namespace icondeck
