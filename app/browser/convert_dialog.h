// The B command: a cell number typed into a box in the footer becomes the
// cell's .BAX file, and the cell's labels turn blue.
#pragma once

namespace icondeck {

void ConvertDialog();

}  // namespace icondeck
