/*
 * Measures and draws text with FreeType. A line goes through one routine, RenderLine, which
 * decodes the UTF-8, applies kerning and either blends the glyphs into an image or just adds up
 * their advances, so measured and drawn widths agree. DrawText aligns a line by measuring it
 * first, and DrawParagraph wraps words into lines for DrawText. They share a cache of opened faces
 * that lasts until the program ends.
 */
#include "tools/assetgen/text.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <map>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace assetgen {

namespace {

const char* FacePath(Face face) {
    switch (face) {
        case Face::Sans:
            return "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
        case Face::SansBold:
            return "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
        case Face::SansCondensedBold:
            return "/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed-Bold.ttf";
    }
    return "";
}

// Owns the FreeType library and the faces opened through it. Get hands out borrowed handles, which
// callers must not release.
class Library {
public:
    Library() {
        if (FT_Init_FreeType(&library_) != 0) throw std::runtime_error("FreeType does not start");
    }
    ~Library() {
        // The faces go first: FT_Done_FreeType also destroys the faces still open, so releasing
        // them after it would touch freed memory.
        for (auto& [key, face] : faces_) FT_Done_Face(face);
        FT_Done_FreeType(library_);
    }
    FT_Face Get(Face face, int pixelSize) {
        // The size is part of the key because FT_Set_Pixel_Sizes changes the face itself; a face
        // shared between sizes would alter text set in the other one.
        const auto key = std::make_pair(static_cast<int>(face), pixelSize);
        auto it = faces_.find(key);
        if (it != faces_.end()) return it->second;
        FT_Face ft = nullptr;
        if (FT_New_Face(library_, FacePath(face), 0, &ft) != 0) {
            throw std::runtime_error(std::string("cannot open the font ") + FacePath(face));
        }
        FT_Set_Pixel_Sizes(ft, 0, static_cast<FT_UInt>(pixelSize));
        faces_[key] = ft;
        return ft;
    }

private:
    FT_Library library_ = nullptr;
    std::map<std::pair<int, int>, FT_Face> faces_;
};

Library& Fonts() {
    static Library library;
    return library;
}

// Decodes UTF-8 into code points (the texts are our own, so a stray byte
// simply stands for itself).
std::vector<uint32_t> CodePoints(const std::string& text) {
    std::vector<uint32_t> out;
    for (size_t i = 0; i < text.size();) {
        const uint8_t c = static_cast<uint8_t>(text[i]);
        // The lead byte tells how many bytes follow, and the mask strips its length bits. For C3
        // A9, extra is 1, C3 & 1F is 3, and (3 << 6) | 29 gives E9, the letter é.
        int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        uint32_t cp = extra == 0 ? c : c & (0x3F >> extra);
        ++i;
        // Stops at the end of the text, so a sequence cut short yields the bits read so far.
        for (; extra > 0 && i < text.size(); --extra, ++i) cp = (cp << 6) | (static_cast<uint8_t>(text[i]) & 0x3F);
        out.push_back(cp);
    }
    return out;
}

// Lays out and optionally draws one line; answers its advance width.
int RenderLine(Image* image, float x, float baselineY, const std::string& text, const TextStyle& style,
               Color color) {
    FT_Face face = Fonts().Get(style.face, style.pixelSize);
    const bool kerning = FT_HAS_KERNING(face);
    FT_UInt previous = 0;
    long penX = 0;  // 26.6
    for (uint32_t cp : CodePoints(text)) {
        const FT_UInt glyph = FT_Get_Char_Index(face, cp);
        if (kerning && previous && glyph) {
            FT_Vector delta;
            FT_Get_Kerning(face, previous, glyph, FT_KERNING_DEFAULT, &delta);
            penX += delta.x;
        }
        // A glyph that fails to load is skipped: it adds no advance, and previous stays for the
        // next kerning pair.
        if (FT_Load_Glyph(face, glyph, FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT) != 0) continue;
        const FT_GlyphSlot slot = face->glyph;
        if (image) {
            // The pen keeps its 1/64 px fractions and is rounded just for placing, so rounding
            // errors do not build up along the line.
            const int left = static_cast<int>(std::lround(x + penX / 64.0)) + slot->bitmap_left;
            const int top = static_cast<int>(std::lround(baselineY)) - slot->bitmap_top;
            const FT_Bitmap& bitmap = slot->bitmap;
            for (unsigned row = 0; row < bitmap.rows; ++row) {
                for (unsigned col = 0; col < bitmap.width; ++col) {
                    // Rows are pitch bytes apart, which may be more than the width. Each byte is a
                    // coverage from 0 to 255 and becomes the blend's opacity.
                    const uint8_t value = bitmap.buffer[row * bitmap.pitch + col];
                    if (value)
                        image->Blend(left + static_cast<int>(col), top + static_cast<int>(row), color,
                                     value / 255.0f);
                }
            }
        }
        penX += slot->advance.x;
        previous = glyph;
    }
    return static_cast<int>(std::lround(penX / 64.0));
}

}  // namespace

int MeasureText(const std::string& text, const TextStyle& style) {
    return RenderLine(nullptr, 0, 0, text, style, style.color);
}

int Ascent(const TextStyle& style) {
    FT_Face face = Fonts().Get(style.face, style.pixelSize);
    return static_cast<int>(std::lround(face->size->metrics.ascender / 64.0));
}

int LineHeight(const TextStyle& style) {
    FT_Face face = Fonts().Get(style.face, style.pixelSize);
    return static_cast<int>(std::lround(face->size->metrics.height / 64.0));
}

int DrawText(Image& image, float x, float baselineY, const std::string& text, const TextStyle& style, Align align) {
    const int width = MeasureText(text, style);
    float left = x;
    if (align == Align::Center) left = x - width / 2.0f;
    if (align == Align::Right) left = x - width;
    // Rounded once before both passes, so the shadow lies exactly one pixel right and down. It is
    // drawn first to stay beneath the text, and the returned width does not include it.
    left = std::round(left);
    if (style.shadow) RenderLine(&image, left + 1, baselineY + 1, text, style, style.shadowColor);
    RenderLine(&image, left, baselineY, text, style, style.color);
    return width;
}

// Each newline starts a new paragraph, and runs of blanks shrink to one space. Answers the y below
// the last line, or topY rounded when the text is empty.
int DrawParagraph(Image& image, float x, float topY, int width, const std::string& text, const TextStyle& style,
                  Align align, int extraLeading) {
    const int lineHeight = LineHeight(style) + extraLeading;
    float y = topY;
    std::istringstream paragraphs(text);
    std::string paragraph;
    while (std::getline(paragraphs, paragraph, '\n')) {
        std::istringstream words(paragraph);
        std::string word, line;
        auto flush = [&] {
            const float anchor = align == Align::Center ? x + width / 2.0f : align == Align::Right ? x + width : x;
            DrawText(image, anchor, y + Ascent(style), line, style, align);
            y += lineHeight;
            line.clear();
        };
        // Stays false for a paragraph without words, which still flushes once; so two newlines in
        // a row leave one blank line.
        bool any = false;
        while (words >> word) {
            const std::string candidate = line.empty() ? word : line + " " + word;
            // Breaks before the word that would overflow. A single word wider than the width is
            // not split but stands on a line of its own, and the test for an empty line avoids a
            // blank one before it.
            if (!line.empty() && MeasureText(candidate, style) > width) flush();
            line = line.empty() ? word : line + " " + word;
            any = true;
        }
        if (!line.empty() || !any) flush();
    }
    return static_cast<int>(std::lround(y));
}

}  // namespace assetgen
