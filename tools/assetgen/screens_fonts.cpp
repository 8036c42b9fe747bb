/*
 * Gives the name entry its stepping order and packs single glyphs into a one-row strip. MarkerFont
 * renders each glyph into a cell of its own, then lays the cells side by side under their marker
 * runs, so the glyph bounds can be read back from row 0.
 */
#include "tools/assetgen/screens_art.h"

#include <algorithm>

namespace assetgen::screens {

// One space, 26 capitals, 10 digits and 32 signs from four ASCII ranges make the 69; small letters
// are left out.
const std::string& NameOrder() {
    static const std::string order = [] {
        std::string s = " ";
        for (char c = 'A'; c <= 'Z'; ++c) s += c;
        for (char c = '0'; c <= '9'; ++c) s += c;
        for (char c = 0x5B; c <= 0x60; ++c) s += c;
        for (char c = 0x7B; c <= 0x7E; ++c) s += c;
        for (char c = 0x21; c <= 0x2F; ++c) s += c;
        for (char c = 0x3A; c <= 0x40; ++c) s += c;
        return s;
    }();
    return order;
}

Image MarkerFont(const std::string& chars, const TextStyle& style, int cellWidth, int height, int baselineY,
                 Color top, Color bottom, Color glow) {
    // Each glyph is drawn into its own cell first, so nothing of it spills
    // into the separator column or a neighbour.
    std::vector<Image> cells;
    int total = 0;
    for (char ch : chars) {
        const std::string one(1, ch);
        const int width = cellWidth > 0 ? cellWidth : MeasureText(one, style) + (style.shadow ? 1 : 0);
        // Two rows go to the markers, so baselineY counts from the cell's top, not the font's.
        Image cell(std::max(1, width), height - 2);
        if (ch != ' ') {
            DrawGradientText(cell, cell.Width() / 2.0f, static_cast<float>(baselineY), one, style, top, bottom,
                             Align::Center);
            if (glow.a > 0) AddGlow(cell, 2, glow);
        }
        total += cell.Width() + 1;
        cells.push_back(std::move(cell));
    }
    // Each cell added a separator but the last needs none: widths 5 and 7 give 14 - 1 = 13.
    Image font(std::max(1, total - 1), height);
    int x = 0;
    for (const Image& cell : cells) {
        for (int i = 0; i < cell.Width(); ++i) font.At(x + i, 0) = Hex(0xFFFFFF);
        font.Draw(cell, x, 2);
        x += cell.Width() + 1;
    }
    return font;
}

}  // namespace assetgen::screens
