// Makes a 32 x 32, 16-colour icon of a picture of any size: area averaging
// in linear light down (or up) to fit 32 x 32, laid over the grid's grey as
// the deck shows it, semi-transparent parts included, and reduced to the
// display's 16 colours by error diffusion, the colours judged as the window
// shows them. Only where the result is the grid's grey itself is the pixel
// transparent.
#pragma once

#include "formats/ico_file.h"
#include "image/rgba_image.h"

namespace icondeck {

// How the colours between the display's are made: each pixel its nearest
// colour (None), error diffusion everywhere (Diffusion), or diffusion only
// where the picture is a gradient, flat areas and lines kept one colour
// each (Auto).
enum class Dither { None, Diffusion, Auto };

// The picture keeps its proportions: the longer side becomes 32 pixels, the
// shorter one at least 1, centred; what lies outside is transparent.
// Transparent pixels carry the light grey of the grid.
IconImage ReduceToIcon(const image::RgbaImage& picture, Dither dither = Dither::Auto);

}  // namespace icondeck
