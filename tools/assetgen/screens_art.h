// The look shared by the game's screens: the night-sky backdrop, the title,
// buttons, labels, panels and the bitmap fonts, all drawn by code.
#pragma once

#include <string>
#include <vector>

#include "tools/assetgen/image.h"
#include "tools/assetgen/text.h"

namespace assetgen::screens {

// Palette.
inline Color TextColor() { return Hex(0xF2F4FF); }
inline Color CaptionColor() { return Hex(0x9AA8D6); }
inline Color Cyan() { return Hex(0x35D6FF); }
inline Color Amber() { return Hex(0xFFB23E); }
inline Color Gold() { return Hex(0xFFD54A); }

// The form a control is drawn in.
enum class Look {
    On,        // highlighted: glows cyan
    Off,       // normal
    Disabled,  // greyed at half contrast
};

// The opaque 240 x 320 backdrop of every screen: a deep blue gradient, a soft
// glow, faint rings around (cx, cy) and a sparse star field.
Image Backdrop(float cx, float cy, uint32_t seed);
// The game's title, "GYRELL", 200 x 64.
Image Title();
// The full-screen logo of the intro: opaque, fading to black at its edges.
Image IntroLogo();

// A rounded button with a label centred on it.
Image Button(int width, int height, const std::string& label, Look look, int pixelSize = 15);
// A line of text on a transparent ground, as a label of a control.
Image Label(int width, int height, const std::string& text, Look look, int pixelSize = 14,
            Align align = Align::Left);
// A rounded rectangle filled with a vertical gradient, its edge smoothed by
// its distance from each pixel (a quick form for large areas).
void FillRoundRectFast(Image& image, float x0, float y0, float x1, float y1, float radius, Color top, Color bottom);
// An annulus of one colour, its edges smoothed by distance.
void FillRingFast(Image& image, float cx, float cy, float inner, float outer, Color c);
// A translucent rounded panel over the whole image.
void DrawPanel(Image& image, float x0, float y0, float x1, float y1, float opacity = 0.72f);
// A line of text filled with a vertical gradient from top to bottom colour
// over the cap height, with a dark outline.
void DrawGradientText(Image& image, float x, float baselineY, const std::string& text, const TextStyle& style,
                      Color top, Color bottom, Align align = Align::Center);
// A soft glow of the given colour around everything drawn so far.
void AddGlow(Image& image, int radius, Color tint);

// The 69 characters of the name entry, in their stepping order.
const std::string& NameOrder();
// A bitmap font laid out for the scan mode: glyph i of chars in its own
// cell, a run of opaque marker pixels over each cell in row 0, row 1 left
// empty and a transparent column between cells. cellWidth 0 gives each
// glyph its own advance; height includes the two marker rows.
Image MarkerFont(const std::string& chars, const TextStyle& style, int cellWidth, int height, int baselineY,
                 Color top, Color bottom, Color glow = {});

// The instruction and credit pages.
constexpr int kInstructionPages = 11;
constexpr int kCreditPages = 4;
Image InstructionPage(int page, int width, int height);  // page 1..11
Image CreditPage(int page, int width, int height);       // page 0..3
// The message screen's texts.
// The title and body start below top px left free for an emblem.
Image MessageCard(int width, int height, const std::string& title, const std::string& body, Color titleTop,
                  Color titleBottom, int top = 0);
// The high scores' trophy, 15 x 15 px times scale.
Image Trophy(float scale);
// The board in small around (cx, cy), about 100 px across times scale: five
// rings and one complete spoke; or every slot full, in warning red.
void DrawBoardSketch(Image& image, float cx, float cy, float scale);
void DrawFullBoard(Image& image, float cx, float cy, float scale);

}  // namespace assetgen::screens
