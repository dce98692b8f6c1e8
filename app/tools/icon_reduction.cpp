#include "app/tools/icon_reduction.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <span>
#include <vector>

#include "formats/ico_cell.h"
#include "formats/page_layout.h"
#include "gfx/display_palette.h"
#include "gfx/palette.h"

namespace icondeck {

namespace {

struct Linear {
    float r = 0, g = 0, b = 0;
};

float SrgbToLinear(float c) {
    return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

// The linear light that rounds to an 8-bit sRGB level: from halfway below it
// up to (not including) halfway above it.
struct LevelSpan {
    float from, to;
};
LevelSpan SpanOfLevel(int level) {
    return {SrgbToLinear((static_cast<float>(level) - 0.5f) / 255.0f),
            SrgbToLinear((static_cast<float>(level) + 0.5f) / 255.0f)};
}
bool Within(float c, LevelSpan span) {
    return c >= span.from && c < span.to;
}

const std::array<float, 256>& LinearLevels() {
    static const std::array<float, 256> levels = [] {
        std::array<float, 256> t{};
        for (int i = 0; i < 256; ++i) t[i] = SrgbToLinear(static_cast<float>(i) / 255.0f);
        return t;
    }();
    return levels;
}

// One source pixel's share of one target pixel along an axis.
struct Share {
    int target;
    int source;
    float weight;
};

// The part of each source pixel that each target pixel covers, when
// source_size pixels are spread over target_size; the shares of one target
// add up to 1.
std::vector<Share> AxisShares(int source_size, int target_size) {
    std::vector<Share> shares;
    const double step = static_cast<double>(source_size) / target_size;
    for (int t = 0; t < target_size; ++t) {
        const double start = t * step;
        const double end = (t + 1) * step;
        const int first = static_cast<int>(std::floor(start));
        const int last = std::min(source_size - 1, static_cast<int>(std::ceil(end)) - 1);
        for (int s = first; s <= last; ++s) {
            const double covered = std::min(end, s + 1.0) - std::max(start, static_cast<double>(s));
            if (covered > 0) shares.push_back({t, s, static_cast<float>(covered / step)});
        }
    }
    return shares;
}

// Premultiplied linear light with coverage, one target pixel.
struct Accumulated {
    float r = 0, g = 0, b = 0, a = 0;
};

// Area average of the picture into target_w x target_h pixels, row by row
// so that only one source row is ever held in linear form.
std::vector<Accumulated> AreaAverage(const image::RgbaImage& picture, int target_w, int target_h) {
    const auto& lin = LinearLevels();
    const std::vector<Share> across = AxisShares(picture.width, target_w);
    const std::vector<Share> down = AxisShares(picture.height, target_h);
    std::vector<Accumulated> out(static_cast<std::size_t>(target_w) * target_h);
    std::vector<Accumulated> source_row(static_cast<std::size_t>(picture.width));
    std::vector<Accumulated> narrowed(static_cast<std::size_t>(target_w));
    std::size_t next_down = 0;
    for (int y = 0; y < picture.height; ++y) {
        const std::uint8_t* p = &picture.pixels[static_cast<std::size_t>(y) * picture.width * 4];
        for (int x = 0; x < picture.width; ++x, p += 4) {
            const float a = static_cast<float>(p[3]) / 255.0f;
            source_row[x] = {lin[p[0]] * a, lin[p[1]] * a, lin[p[2]] * a, a};
        }
        std::fill(narrowed.begin(), narrowed.end(), Accumulated{});
        for (const Share& s : across) {
            const Accumulated& from = source_row[s.source];
            Accumulated& to = narrowed[s.target];
            to.r += from.r * s.weight;
            to.g += from.g * s.weight;
            to.b += from.b * s.weight;
            to.a += from.a * s.weight;
        }
        // The shares of this source row, which come in order of source rows.
        while (next_down < down.size() && down[next_down].source < y) ++next_down;
        for (std::size_t k = next_down; k < down.size() && down[k].source == y; ++k) {
            Accumulated* row = &out[static_cast<std::size_t>(down[k].target) * target_w];
            for (int x = 0; x < target_w; ++x) {
                row[x].r += narrowed[x].r * down[k].weight;
                row[x].g += narrowed[x].g * down[k].weight;
                row[x].b += narrowed[x].b * down[k].weight;
                row[x].a += narrowed[x].a * down[k].weight;
            }
        }
    }
    return out;
}

std::array<Linear, kPaletteSize> ShownColours() {
    const auto& lin = LinearLevels();
    std::array<Linear, kPaletteSize> shown{};
    const auto& rgb = kDisplayPalette;
    for (int i = 0; i < kPaletteSize; ++i) {
        shown[i] = {lin[rgb[i].red], lin[rgb[i].green], lin[rgb[i].blue]};
    }
    return shown;
}

// Linear light back to the eye's roughly even steps, for judging which
// colour is nearest.
float Perceived(float linear) {
    return std::sqrt(std::max(0.0f, linear));
}

// Among the colours allowed (all but the grid's grey when grey_allowed is
// false), the one nearest to c.
int NearestShown(const Linear& c, const std::array<Linear, kPaletteSize>& shown,
                 bool grey_allowed = true) {
    const float r = Perceived(c.r), g = Perceived(c.g), b = Perceived(c.b);
    int best = -1;
    float best_cost = 0;
    for (int i = 0; i < kPaletteSize; ++i) {
        if (!grey_allowed && i == kGridColour) continue;
        const float dr = r - Perceived(shown[i].r);
        const float dg = g - Perceived(shown[i].g);
        const float db = b - Perceived(shown[i].b);
        // The three channels weigh alike: a weight for green, as the eye's
        // sensitivity would suggest, makes far colours win where a flat area
        // lies outside the palette's colours, and they show as specks (the
        // measure in tests/app/tools/import_quality.py).
        const float cost = dr * dr + dg * dg + db * db;
        if (best < 0 || cost < best_cost) {
            best = i;
            best_cost = cost;
        }
    }
    return best;
}

// The 8-bit level of a linear light.
int Level(float linear) {
    const float c = std::clamp(linear, 0.0f, 1.0f);
    const float srgb = c <= 0.0031308f ? c * 12.92f : 1.055f * std::pow(c, 1 / 2.4f) - 0.055f;
    return static_cast<int>(std::lround(srgb * 255.0f));
}

// Whether a colour is the grid's grey itself, to the level.
bool IsGridGrey(const Linear& c) {
    const Rgb grey = kDisplayPalette[kGridColour];
    return Level(c.r) == grey.red && Level(c.g) == grey.green && Level(c.b) == grey.blue;
}

// What the deck is to show of each icon pixel: the picture over the grid's
// grey, and whether anything is there at all.
struct Wanted {
    std::array<Linear, kIconPixels> colour{};
    std::array<bool, kIconPixels> opaque{};
    std::array<bool, kIconPixels> drawn{};  // at least half covered
    std::array<float, kIconPixels> coverage{};
    // The picture's own colour, before it is laid over the grey, in 8-bit
    // levels: the same for every pixel of a one-colour shape, edges and all.
    std::array<std::array<int, 3>, kIconPixels> own{};
};

// A pixel at least this much covered is drawn: the deck must show it.
constexpr float kDrawnCoverage = 0.5f;

Wanted WantedPixels(const image::RgbaImage& picture) {
    const bool wide = picture.width >= picture.height;
    const int target_w =
        wide ? kIconSide
             : std::max(1, static_cast<int>(std::lround(static_cast<double>(kIconSide) *
                                                        picture.width / picture.height)));
    const int target_h =
        wide ? std::max(1, static_cast<int>(std::lround(static_cast<double>(kIconSide) *
                                                        picture.height / picture.width)))
             : kIconSide;
    const int left = (kIconSide - target_w) / 2;
    const int top = (kIconSide - target_h) / 2;
    const std::vector<Accumulated> averaged = AreaAverage(picture, target_w, target_h);

    const auto shown = ShownColours();
    const Linear grey = shown[kGridColour];
    const Rgb grey_level = kDisplayPalette[kGridColour];
    const LevelSpan grey_red = SpanOfLevel(grey_level.red);
    const LevelSpan grey_green = SpanOfLevel(grey_level.green);
    const LevelSpan grey_blue = SpanOfLevel(grey_level.blue);
    // Where the picture over the grey is the grey itself (nothing there, or
    // too faint to change a level) the pixel is transparent; everything
    // else is painted.
    Wanted wanted;
    for (int y = 0; y < target_h; ++y) {
        for (int x = 0; x < target_w; ++x) {
            const Accumulated& a = averaged[static_cast<std::size_t>(y) * target_w + x];
            const std::size_t p = static_cast<std::size_t>((top + y) * kIconSide + left + x);
            const float coverage = std::clamp(a.a, 0.0f, 1.0f);
            const float rest = 1.0f - coverage;
            const Linear over{a.r + rest * grey.r, a.g + rest * grey.g, a.b + rest * grey.b};
            const bool shows_grey = coverage < 1.0f && Within(over.r, grey_red) &&
                                    Within(over.g, grey_green) && Within(over.b, grey_blue);
            if (shows_grey) continue;
            wanted.opaque[p] = true;
            wanted.drawn[p] = coverage >= kDrawnCoverage;
            wanted.coverage[p] = coverage;
            wanted.colour[p] = over;
            if (a.a > 0) wanted.own[p] = {Level(a.r / a.a), Level(a.g / a.a), Level(a.b / a.a)};
        }
    }
    return wanted;
}

// A neighbour this little covered has an own colour of little certainty
// (a few source pixels' edges): it neither makes nor breaks a flat area.
constexpr float kCertainCoverage = 1.0f / 16;
// Levels the own colours of one area may differ by: the smoothing of an
// edge leaves its own colour a level or two off.
constexpr int kSameLevels = 2;

bool OwnColoursMatch(const Wanted& wanted, std::size_t p, std::size_t q) {
    for (int c = 0; c < 3; ++c) {
        if (std::abs(wanted.own[p][c] - wanted.own[q][c]) > kSameLevels) return false;
    }
    return true;
}

bool SameOwnColour(const Wanted& wanted, std::size_t p, std::size_t q) {
    if (wanted.coverage[q] < kCertainCoverage || wanted.coverage[p] < kCertainCoverage) return true;
    return OwnColoursMatch(wanted, p, q);
}

constexpr int kAround[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};

// The 4-neighbour of (x, y) in direction d, or -1 outside the icon.
long Neighbour(int x, int y, const int (&d)[2]) {
    const int nx = x + d[0], ny = y + d[1];
    if (nx < 0 || ny < 0 || nx >= kIconSide || ny >= kIconSide) return -1;
    return static_cast<long>(ny) * kIconSide + nx;
}

// The pixels of flat areas: the picture's own colour (its coverage aside)
// is that of every painted neighbour. A one-colour shape is flat to its
// edge, however its edge is smoothed, and so is a line of one colour; a
// gradient and the boundary between two colours are not.
std::array<bool, kIconPixels> FlatAreas(const Wanted& wanted) {
    std::array<bool, kIconPixels> flat{};
    for (int y = 0; y < kIconSide; ++y) {
        for (int x = 0; x < kIconSide; ++x) {
            const std::size_t p = static_cast<std::size_t>(y * kIconSide + x);
            if (!wanted.opaque[p]) continue;
            bool same = true;
            for (const auto& d : kAround) {
                const int nx = x + d[0], ny = y + d[1];
                if (nx < 0 || ny < 0 || nx >= kIconSide || ny >= kIconSide) continue;
                const std::size_t q = static_cast<std::size_t>(ny * kIconSide + nx);
                if (wanted.opaque[q] && !SameOwnColour(wanted, p, q)) same = false;
            }
            flat[p] = same;
        }
    }
    return flat;
}

// The perceived distance of a colour from its nearest display colour.
float DistanceToNearest(const Linear& c, const std::array<Linear, kPaletteSize>& shown) {
    const Linear& n = shown[static_cast<std::size_t>(NearestShown(c, shown))];
    const float dr = Perceived(c.r) - Perceived(n.r);
    const float dg = Perceived(c.g) - Perceived(n.g);
    const float db = Perceived(c.b) - Perceived(n.b);
    return std::sqrt(dr * dr + dg * dg + db * db);
}

// For each flat pixel, how many pixels its flat patch has: the flat
// pixels it reaches through flat neighbours of its own colour.
std::array<int, kIconPixels> FlatPatchSizes(const Wanted& wanted,
                                            const std::array<bool, kIconPixels>& flat) {
    std::array<int, kIconPixels> size{};
    std::array<bool, kIconPixels> met{};
    std::vector<std::size_t> todo;
    std::vector<std::size_t> patch;
    for (std::size_t start = 0; start < kIconPixels; ++start) {
        if (!flat[start] || met[start]) continue;
        met[start] = true;
        todo.assign(1, start);
        patch.clear();
        while (!todo.empty()) {
            const std::size_t p = todo.back();
            todo.pop_back();
            patch.push_back(p);
            const int x = static_cast<int>(p % kIconSide), y = static_cast<int>(p / kIconSide);
            for (const auto& d : kAround) {
                const long n = Neighbour(x, y, d);
                if (n < 0) continue;
                const auto q = static_cast<std::size_t>(n);
                if (!flat[q] || met[q] || !SameOwnColour(wanted, p, q)) continue;
                met[q] = true;
                todo.push_back(q);
            }
        }
        for (const std::size_t p : patch) size[p] = static_cast<int>(patch.size());
    }
    return size;
}

// A pixel at least this much covered is as good as whole where a shape's
// edge is concerned; one at least kWholeCoverage covered is whole.
constexpr float kNearlyWhole = 0.9f;
constexpr float kWholeCoverage = 0.999f;

// Whether the pixel is the outermost solid pixel of a shape or of its
// outline: nearly whole, beside a less covered neighbour of its own colour,
// which is its own smoothed edge. Kept one colour, such pixels keep an
// icon's outline whole where dithering would break it into dots, even
// where the outline meets a fill of another colour on its inner side.
bool BesideItsOwnEdge(const Wanted& wanted, int x, int y) {
    const std::size_t p = static_cast<std::size_t>(y * kIconSide + x);
    if (!wanted.opaque[p] || wanted.coverage[p] < kNearlyWhole) return false;
    for (const auto& d : kAround) {
        const long n = Neighbour(x, y, d);
        if (n < 0) continue;
        const auto q = static_cast<std::size_t>(n);
        const float c = wanted.coverage[q];
        if (wanted.opaque[q] && c >= kCertainCoverage && c < kWholeCoverage &&
            c < wanted.coverage[p] && OwnColoursMatch(wanted, p, q)) {
            return true;
        }
    }
    return false;
}

// A picture is gradient-rich when more than this share of its painted
// pixels lies outside flat areas: shaded artwork rather than flat shapes
// and lines.
constexpr float kGradientRichShare = 0.3f;
// In a gradient-rich picture a flat area stays one colour when a display
// colour is this near (perceived); one farther off is shading that one
// colour would show too far off, and is dithered with the rest.
constexpr float kNearEnoughForOneColour = 0.08f;
// ... unless its patch has fewer pixels than this: too small for a dither
// pattern to show a tone, dithering would only speck it.
constexpr int kSmallestDitheredPatch = 8;

// Whether a flat pixel of gradient-rich artwork stays one colour. Only a
// whole pixel can: over the grey a partly covered one is a blend of its
// colour and the grey, shading of its own, and it is dithered with the
// shading around it.
bool KeptInShading(const Wanted& wanted, std::size_t p, int patch_size,
                   const std::array<Linear, kPaletteSize>& shown) {
    if (wanted.coverage[p] < kWholeCoverage) return false;
    return patch_size < kSmallestDitheredPatch ||
           DistanceToNearest(wanted.colour[p], shown) <= kNearEnoughForOneColour;
}

// The pixels auto dithers.
std::array<bool, kIconPixels> DiffusedPixels(const Wanted& wanted,
                                             const std::array<Linear, kPaletteSize>& shown) {
    const auto flat = FlatAreas(wanted);
    std::size_t painted = 0, shaded = 0;
    for (std::size_t p = 0; p < kIconPixels; ++p) {
        painted += wanted.opaque[p] ? 1 : 0;
        shaded += wanted.opaque[p] && !flat[p] ? 1 : 0;
    }
    const bool rich = static_cast<float>(shaded) > kGradientRichShare * static_cast<float>(painted);
    const auto patch_sizes = FlatPatchSizes(wanted, flat);
    std::array<bool, kIconPixels> diffused{};
    for (int y = 0; y < kIconSide; ++y) {
        for (int x = 0; x < kIconSide; ++x) {
            const std::size_t p = static_cast<std::size_t>(y * kIconSide + x);
            if (!wanted.opaque[p] || BesideItsOwnEdge(wanted, x, y)) continue;
            diffused[p] = !flat[p] || (rich && !KeptInShading(wanted, p, patch_sizes[p], shown));
        }
    }
    return diffused;
}

// One share of a pixel's error for a pixel after it, dx along the row in
// the direction of travel.
struct Tap {
    int dx, dy;
    float share;
};
// Floyd-Steinberg's filter, for --dither diffusion: the reduction import
// has always made there, byte for byte.
constexpr Tap kFloydSteinberg[] = {
    {1, 0, 7.0f / 16}, {-1, 1, 3.0f / 16}, {0, 1, 5.0f / 16}, {1, 1, 1.0f / 16}};
// Sierra's two-row lite filter, for auto. On 32 x 32 icons its three taps
// give tone closer to the picture than Floyd-Steinberg's four (with every
// pixel dithered, blurred mean squared error 45.3 against 46.5 on the
// gradient icons of tests/app/tools/import_sets), and that leaves room for
// the flat areas and outlines auto keeps one colour.
constexpr Tap kSierraLite[] = {{1, 0, 2.0f / 4}, {-1, 1, 1.0f / 4}, {0, 1, 1.0f / 4}};

}  // namespace

IconImage ReduceToIcon(const image::RgbaImage& picture, Dither dither) {
    const Wanted wanted = WantedPixels(picture);
    const auto shown = ShownColours();
    // Which pixels are dithered; the others take their nearest colour, and
    // a drawn one never the grid's grey, which would show it as nothing.
    std::array<bool, kIconPixels> diffused{};
    if (dither == Dither::Diffusion) diffused = wanted.opaque;
    if (dither == Dither::Auto) diffused = DiffusedPixels(wanted, shown);
    const bool grey_for_drawn = dither != Dither::Auto;
    const std::span<const Tap> taps =
        dither == Dither::Auto ? std::span<const Tap>(kSierraLite) : kFloydSteinberg;

    // Error diffusion in linear light, serpentine, among the dithered pixels
    // only: the grey around them and the flat areas and lines beside them
    // take no error. A pixel kept one colour hands its own error on, the
    // whole of it, to those of the pixels after it that are dithered, so
    // that the shading around a flat area or a line keeps its tone.
    IconImage icon;
    std::array<Linear, kIconPixels> error{};
    const auto dithered = [&](int x, int y) {
        return x >= 0 && x < kIconSide && y < kIconSide &&
               diffused[static_cast<std::size_t>(y * kIconSide + x)];
    };
    const auto spread = [&](int x, int y, int dir, const Linear& e, bool kept) {
        float scale = 1;
        if (kept) {
            float taken = 0;
            for (const Tap& t : taps) taken += dithered(x + t.dx * dir, y + t.dy) ? t.share : 0;
            if (taken == 0) return;
            scale = 1.0f / taken;
        }
        for (const Tap& t : taps) {
            const int tx = x + t.dx * dir, ty = y + t.dy;
            if (!dithered(tx, ty)) continue;
            const float share = kept ? t.share * scale : t.share;
            const std::size_t p = static_cast<std::size_t>(ty * kIconSide + tx);
            error[p].r += e.r * share;
            error[p].g += e.g * share;
            error[p].b += e.b * share;
        }
    };
    for (int y = 0; y < kIconSide; ++y) {
        const bool rightwards = y % 2 == 0;
        const int dir = rightwards ? 1 : -1;
        for (int i = 0; i < kIconSide; ++i) {
            const int x = rightwards ? i : kIconSide - 1 - i;
            const std::size_t p = static_cast<std::size_t>(y * kIconSide + x);
            if (!wanted.opaque[p]) {
                icon.transparent[p] = true;
                icon.indices[p] = IcoColourRemap[kGridColour];
                continue;
            }
            if (!diffused[p]) {
                const bool grey_allowed =
                    grey_for_drawn || !wanted.drawn[p] || IsGridGrey(wanted.colour[p]);
                const int chosen = NearestShown(wanted.colour[p], shown, grey_allowed);
                // Display colour to icon index: the remap is its own inverse.
                icon.indices[p] = IcoColourRemap[chosen];
                const Linear& c = wanted.colour[p];
                spread(x, y, dir,
                       {c.r - shown[chosen].r, c.g - shown[chosen].g, c.b - shown[chosen].b}, true);
                continue;
            }
            const Linear v{std::clamp(wanted.colour[p].r + error[p].r, 0.0f, 1.0f),
                           std::clamp(wanted.colour[p].g + error[p].g, 0.0f, 1.0f),
                           std::clamp(wanted.colour[p].b + error[p].b, 0.0f, 1.0f)};
            const int chosen = NearestShown(v, shown);
            icon.indices[p] = IcoColourRemap[chosen];
            spread(x, y, dir, {v.r - shown[chosen].r, v.g - shown[chosen].g, v.b - shown[chosen].b},
                   false);
        }
    }
    return icon;
}

}  // namespace icondeck
