// Text for the generated images: glyphs rendered anti-aliased by FreeType from
// the DejaVu fonts, blended onto a canvas in any colour.
#pragma once

#include <string>

#include "tools/assetgen/image.h"

namespace assetgen {

enum class Face {
    Sans,
    SansBold,
    SansCondensedBold,
};

enum class Align {
    Left,
    Center,
    Right,
};

struct TextStyle {
    Face face = Face::SansBold;
    int pixelSize = 16;  // the em size in pixels
    Color color = Hex(0xF2F4FF);
    bool shadow = true;  // a 1 px dark shadow down and right
    Color shadowColor = Hex(0x05060F, 0.85f);
};

// Width in pixels of a line of text (UTF-8), as DrawText would set it.
int MeasureText(const std::string& text, const TextStyle& style);
// The distance from the top of a line to its baseline, and a line's height.
int Ascent(const TextStyle& style);
int LineHeight(const TextStyle& style);

// Draws one line with its baseline at y; x is the left edge, the centre or the
// right edge as align says. Answers the width drawn.
int DrawText(Image& image, float x, float baselineY, const std::string& text, const TextStyle& style,
             Align align = Align::Left);

// Breaks text into lines no wider than width (at blanks; "\n" forces a break)
// and draws them from top y down; answers the y below the last line.
int DrawParagraph(Image& image, float x, float topY, int width, const std::string& text, const TextStyle& style,
                  Align align = Align::Left, int extraLeading = 0);

}  // namespace assetgen
