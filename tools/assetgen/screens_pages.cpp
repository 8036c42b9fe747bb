/*
 * Draws the instruction pages, the credit pages, the message cards and the small pictures that go
 * with them. InstructionPage and CreditPage pick an entry from a fixed table, let TextPage lay out
 * panel, heading, rule, body and footer, and then paint sketches or icons over the finished page
 * near its foot. MessageCard follows the same layout with its own sizes and colours. Later shapes
 * cover earlier ones, so the order of the drawing calls matters.
 */
#include "tools/assetgen/screens_art.h"

#include "tools/assetgen/credits.h"

#include <host/desktopkeys.h>

#include <cmath>

namespace assetgen::screens {

namespace {

// Holds bare pointers and owns nothing: whatever text they point to must outlive the Page. The
// tables point to literals, while the page functions below point to local strings that live until
// they return.
struct Page {
    const char* title;
    const char* body;
};

// The eleven pages teach the game as it plays.
const Page kInstructions[kInstructionPages] = {
    {"THE GOAL",
     "Five discs turn around one centre. Line up five gems of one kind on one spoke, from the inner disc "
     "to the outer one, and the line clears."},
    {"FALLING GEMS",
     "New gems appear on the ring outside the discs and move towards the centre until they rest on the gem "
     "below. The NEXT box at the top right shows the gem that comes next.\n\nWhen a new gem finds no room, "
     "the game is over."},
    {"TURNING DISCS",
     "One disc is selected at a time. Turn it one slot to the left or right and its gems ride along, into "
     "the spokes where you need them.\n\nUp and Down: select a disc\nButton 3: turn right\nButton 4: turn left"},
    {"THE STYLUS",
     "Tap a disc to select it.\n\nTurn on the soft buttons in Options and on-screen arrows appear: up and "
     "down select a disc, left and right turn it, the pause button pauses, and a tap on the NEXT box drops "
     "the waiting gem."},
    {"DROPPING GEMS",
     "Gems arrive at their own pace. Button 2 lets the waiting gem in at once: quicker lines, but the "
     "board fills faster too."},
    {"WILD GEMS",
     "Special gems are wild: each stands for any kind in a line. A line may hold only one wild gem.\n\n"
     "Joker, the rainbow star: wild, and nothing more."},
    {"BOOMS AND BONUSES",
     "Explosive, the bomb: its whole disc blows clear before the line goes.\n\nMega score, the gold coin: "
     "its line is worth 100 to 199 points instead of 10."},
    {"TIME AND LOCKS",
     "Time stopper, the clock: no new gems arrive while it ticks.\nBlocker, the padlock: the disc it sat on "
     "is locked for a while.\nThe black gem is an ordinary kind that crumbles when its time runs out."},
    {"SCORING",
     "Line: 10 points\nMega score line: 100 to 199\nSeveral lines at once: 500 more\nA line that empties the "
     "board: 500 more"},
    {"LEVELS",
     "Every ten lines take you to the next level, where the gems come faster and special gems more "
     "often.\n\nClear all ten levels to become a Gyrell Master, with a trophy in the high scores."},
    {"PAUSE AND MENU",
     "Button 1 pauses the game. From the pause panel you may continue or go to the menu, where Resume Game "
     "picks the game up again.\n\nOptions set the music, the sound effects and the soft buttons. Good luck!"},
};

// Indexed from 0 by CreditPage. A null body is replaced there by LibrariesPageText(), and the last
// entry is the one that gets the board sketch, so a new page belongs before it and needs
// kCreditPages raised.
const Page kCredits[kCreditPages] = {
    {"GYRELL",
     "A puzzle of rings and gems for handhelds.\n\nMade by the Gyrell project contributors.\n\nEvery "
     "picture, sound and tune is drawn and composed by code."},
    {"THE ENGINE",
     "Built on Vornlib, the project's own 2D engine: surfaces, blitters, loaders, sound and input.\n\n"
     "On the desktop it runs on the project's own emulation of the handheld."},
    {"LIBRARIES", nullptr},  // from the credits' table
    {"FONTS", "Text is set in the DejaVu fonts.\n\nThank you for playing!"},
};

// Sets no colour, because the headings get theirs from the gradient passed to DrawGradientText.
TextStyle TitleStyle() {
    TextStyle style;
    style.face = Face::SansBold;
    style.pixelSize = 15;
    return style;
}

TextStyle BodyStyle() {
    TextStyle style;
    style.face = Face::Sans;
    style.pixelSize = 12;
    style.color = TextColor();
    return style;
}

}  // namespace

// At scale 1 the discs are 7 px wide and start 8 px apart, which leaves a gap of 1 px between
// them. The outermost ends at 17 + 8 * 4 = 49, so the sketch needs 49 * scale of room on each side
// of its centre.
void DrawBoardSketch(Image& image, float cx, float cy, float scale) {
    for (int n = 0; n < 5; ++n) {
        const float inner = (10.0f + 8 * n) * scale, outer = (17.0f + 8 * n) * scale;
        FillRingFast(image, cx, cy, inner, outer, Hex(n % 2 ? 0x3A4C8C : 0x2E3D76, 0.9f));
        FillRingFast(image, cx, cy, outer - 0.8f, outer, Hex(0x8FA6FF, 0.6f));
    }
    // The eight dividing lines are turned by half a slot (pi / 8), to 22.5, 67.5 degrees and so
    // on. That puts the middle of a slot at straight up, where the full spoke is drawn next.
    for (int k = 0; k < 8; ++k) {
        const float a = 6.28318531f * k / 8 + 0.3926991f;
        image.Line({cx + 10 * scale * std::cos(a), cy + 10 * scale * std::sin(a)},
                   {cx + 49 * scale * std::cos(a), cy + 49 * scale * std::sin(a)}, 0.8f, Hex(0x8FA6FF, 0.5f));
    }
    for (int n = 0; n < 5; ++n) {
        // Half way between the disc's edges at 10 and 17, so the gem sits in the middle of its
        // disc.
        const float r = (13.5f + 8 * n) * scale;
        const float a = -1.5707963f;
        const float x = cx + r * std::cos(a), y = cy + r * std::sin(a);
        // The dark circle goes first and is 0.3 * scale + 0.4 larger, so it remains as a rim. The
        // fixed 0.4 keeps that rim visible at small scales.
        image.FillCircle(x, y, 3.3f * scale + 0.4f, Solid(Hex(0x0A0F28)));
        image.FillCircle(x, y, 3.0f * scale, Radial(x - 1, y - 1, 3.5f * scale, Hex(0xCFF6FF), Hex(0x2F6BFF)));
    }
    image.FillCircle(cx, cy, 8 * scale, Radial(cx - 2, cy - 2, 9 * scale, Hex(0xBFD2FF), Hex(0x23306A)));
}

// Uses the same disc geometry as DrawBoardSketch but draws no dividing lines; here the gems sit at
// 22.5 degrees plus multiples of 45.
void DrawFullBoard(Image& image, float cx, float cy, float scale) {
    const Color kinds[5] = {Hex(0x2F6BFF), Hex(0x22C55E), Hex(0xE5304F), Hex(0xA855F7), Hex(0xF5B700)};
    for (int n = 0; n < 5; ++n) {
        const float inner = (10.0f + 8 * n) * scale, outer = (17.0f + 8 * n) * scale;
        FillRingFast(image, cx, cy, inner, outer, Hex(n % 2 ? 0x5A1E2C : 0x4A1826, 0.9f));
        FillRingFast(image, cx, cy, outer - 0.8f, outer, Hex(0xFF8A9A, 0.6f));
    }
    for (int n = 0; n < 5; ++n) {
        for (int k = 0; k < 8; ++k) {
            const float r = (13.5f + 8 * n) * scale, a = 6.28318531f * (k + 0.5f) / 8;
            const float x = cx + r * std::cos(a), y = cy + r * std::sin(a);
            // One step along a spoke adds 2 and one step round a disc adds 3, both modulo 5, so
            // neighbours differ. Spoke 0 gets kinds 0, 2, 4, 1, 3: all five, so the full board
            // shows no line that would clear. The wrap from k = 7 to k = 0 also changes kind (1 to
            // 0 on the inner disc).
            const Color c = kinds[(k * 3 + n * 2) % 5];
            image.FillCircle(x, y, 3.3f * scale + 0.4f, Solid(Hex(0x0A0F28)));
            image.FillCircle(x, y, 3.0f * scale, Radial(x - 1, y - 1, 3.5f * scale, Mix(c, Hex(0xFFFFFF), 0.5f), c));
        }
    }
    image.FillCircle(cx, cy, 8 * scale, Radial(cx - 2, cy - 2, 9 * scale, Hex(0xFFB0B8), Hex(0x5A1E2C)));
}

Image Trophy(float scale) {
    // Rounded up so that a fractional scale does not cut the edge: 15 * 1.5 = 22.5 gives 23 px.
    const int side = static_cast<int>(std::ceil(15 * scale));
    Image image(side, side);
    const float s = scale;
    // The shapes are placed on a grid of 15 units multiplied by s; the gradient runs over the cup
    // from near its rim down to 13 units.
    auto gold = Vertical(1 * s, Hex(0xFFF0A0), 13 * s, Hex(0xC98A00));
    image.FillRoundRect(2 * s, 0.5f * s, 13 * s, 2 * s, 0.5f * s, Solid(Hex(0x6A4A00)));
    image.FillPolygon({{2.5f * s, 1 * s},
                       {12.5f * s, 1 * s},
                       {11 * s, 7 * s},
                       {8.5f * s, 9 * s},
                       {6.5f * s, 9 * s},
                       {4 * s, 7 * s}},
                      gold);
    image.FillRing(2.8f * s, 4 * s, 1.6f * s, 2.6f * s, Solid(Hex(0xE0A800)));
    image.FillRing(12.2f * s, 4 * s, 1.6f * s, 2.6f * s, Solid(Hex(0xE0A800)));
    image.FillRect(6.5f * s, 9 * s, 8.5f * s, 11.5f * s, Solid(Hex(0xC98A00)));
    image.FillRoundRect(4 * s, 11.5f * s, 11 * s, 14.5f * s, 1 * s,
                        Vertical(11.5f * s, Hex(0xE8B830), 14.5f * s, Hex(0x8A5A00)));
    image.FillRect(5.5f * s, 2 * s, 6.5f * s, 6 * s, Hex(0xFFFFFF, 0.7f));
    // Comes after all the shapes, so that it works on the whole trophy. Its numbers are not
    // multiplied by s, unlike the coordinates above.
    image.AddShadow(1, 1, 0, Hex(0x05060F, 0.8f));
    return image;
}

namespace {

// Small pictures of the special gems, about 20 px across, for the pages
// that explain them.
enum class Icon { Joker, Bomb, Coin, Clock, Padlock, Black };

// The shapes are in fixed pixels around (cx, cy) and do not scale. The bomb reaches highest, its
// spark ending 14.5 px above cy, so a caller has to leave more room above than the 10 px radius of
// the coin suggests.
void DrawIcon(Image& image, Icon icon, float cx, float cy) {
    const Color outline = Hex(0x05060F, 0.9f);
    switch (icon) {
        case Icon::Joker: {
            std::vector<Point> star, rim;
            for (int k = 0; k < 10; ++k) {
                // Ten corners 36 degrees apart, starting straight up and alternating between the
                // tips at 10 and the notches at 4.2. The rim takes the same angles 1.2 px further
                // out, so it shows around the star.
                const float a = -1.5707963f + k * 0.62831853f, r = k % 2 ? 4.2f : 10.0f;
                star.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
                rim.push_back({cx + (r + 1.2f) * std::cos(a), cy + (r + 1.2f) * std::sin(a)});
            }
            image.FillPolygon(rim, Solid(outline));
            // The hue follows x alone. The star stays within 10 px of cx, so the value runs inside
            // 0.08 to 0.92 and does not reach the ends of the range, where red would appear on
            // both sides.
            image.FillPolygon(star, [cx](float x, float) { return Hsv((x - cx) / 24.0f + 0.5f, 0.75f, 1.0f); });
            image.FillCircle(cx - 2, cy - 3, 1.5f, Solid(Hex(0xFFFFFF, 0.8f)));
            break;
        }
        case Icon::Bomb:
            image.FillCircle(cx, cy + 2, 8.5f, Solid(outline));
            image.FillCircle(cx, cy + 2, 7.5f, Radial(cx - 3, cy - 1, 9, Hex(0x8A90A0), Hex(0x2A2E38)));
            image.FillRect(cx + 2, cy - 8, cx + 6, cy - 4, Hex(0x5A5F6C));
            image.Line({cx + 4, cy - 8}, {cx + 7, cy - 11}, 1.2f, Hex(0xC8A060));
            image.FillCircle(cx + 8, cy - 12, 2.5f, Radial(cx + 8, cy - 12, 3, Hex(0xFFF3B0), Hex(0xFF7A1E, 0.6f)));
            break;
        case Icon::Coin:
            image.FillCircle(cx, cy, 10, Solid(outline));
            image.FillCircle(cx, cy, 9, Radial(cx - 3, cy - 3, 12, Hex(0xFFF0A0), Hex(0xC98A00)));
            image.FillRing(cx, cy, 6.5f, 7.3f, Solid(Hex(0x8A5A00, 0.8f)));
            {
                std::vector<Point> star;
                for (int k = 0; k < 10; ++k) {
                    const float a = -1.5707963f + k * 0.62831853f, r = k % 2 ? 2.2f : 5.0f;
                    star.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
                }
                image.FillPolygon(star, Solid(Hex(0xFFF8D0)));
            }
            break;
        case Icon::Clock:
            image.FillCircle(cx, cy, 10, Solid(outline));
            image.FillCircle(cx, cy, 9, Radial(cx - 3, cy - 3, 12, Hex(0xFFFFFF), Hex(0xC9CEDD)));
            // Steps of three hours at 30 degrees each leave four marks, at 3, 6, 9 and 12 o'clock.
            for (int k = 0; k < 12; k += 3) {
                const float a = k * 0.5235988f;
                image.FillCircle(cx + 7 * std::cos(a), cy + 7 * std::sin(a), 0.9f, Solid(Hex(0x20242E)));
            }
            image.Line({cx, cy}, {cx, cy - 6}, 1.4f, Hex(0x20242E));
            image.Line({cx, cy}, {cx + 4, cy + 1}, 1.4f, Hex(0x20242E));
            break;
        case Icon::Padlock:
            // The shackle is a whole ring; the body drawn after it starts at cy - 2 and hides the
            // lower part, leaving an arch.
            image.FillRing(cx, cy - 3, 3.8f, 6.6f, Solid(outline));
            image.FillRing(cx, cy - 3, 4.4f, 6.0f, Solid(Hex(0xB8C0D0)));
            image.FillRoundRect(cx - 8, cy - 2, cx + 8, cy + 10, 2, Solid(outline));
            image.FillRoundRect(cx - 7, cy - 1, cx + 7, cy + 9, 1.5f,
                                Vertical(cy - 1, Hex(0xC9D0E0), cy + 9, Hex(0x6A7388)));
            image.FillCircle(cx, cy + 3, 1.6f, Solid(Hex(0x20242E)));
            image.FillRect(cx - 0.7f, cy + 3, cx + 0.7f, cy + 7, Hex(0x20242E));
            break;
        case Icon::Black:
            // The rim is light here instead of the dark outline the other icons use, so that the
            // nearly black gem keeps a visible edge.
            image.FillRoundRect(cx - 9, cy - 9, cx + 9, cy + 9, 3, Solid(Hex(0xC9D0E0)));
            image.FillRoundRect(cx - 7.5f, cy - 7.5f, cx + 7.5f, cy + 7.5f, 2,
                                Radial(cx - 3, cy - 3, 12, Hex(0x4A5060), Hex(0x14171E)));
            image.Line({cx - 4, cy - 4}, {cx - 1, cy - 4}, 1.2f, Hex(0xFFFFFF, 0.6f));
            break;
    }
}

// Expects a non-null body, since DrawParagraph takes a std::string; CreditPage swaps the null one
// out beforehand. An empty footer draws nothing. The body wraps to the width less 12 px on either
// side, but its height is not limited here.
Image TextPage(const Page& page, int width, int height, const std::string& footer, bool centred) {
    Image image(width, height);
    DrawPanel(image, 0, 0, static_cast<float>(width), static_cast<float>(height));
    TextStyle title = TitleStyle();
    DrawGradientText(image, width / 2.0f, 24, page.title, title, Hex(0xE6FBFF), Cyan(), Align::Center);
    image.Line({width / 2.0f - 40, 31}, {width / 2.0f + 40, 31}, 1, WithAlpha(Cyan(), 0.5f));
    const TextStyle body = BodyStyle();
    DrawParagraph(image, 12, 40, width - 24, page.body, body, centred ? Align::Center : Align::Left, 1);
    if (!footer.empty()) {
        TextStyle small = BodyStyle();
        small.pixelSize = 10;
        small.color = CaptionColor();
        DrawText(image, width - 10.0f, height - 8.0f, footer, small, Align::Right);
    }
    return image;
}

}  // namespace

// Pages count from 1, so page must lie in 1..kInstructionPages; it is not checked before it
// indexes the table.
Image InstructionPage(int page, int width, int height) {
    const Page& source = kInstructions[page - 1];
    // Kept in a named local because text holds just its c_str(); a temporary would be gone before
    // TextPage reads it.
    const std::string body = host::WithDesktopKeys(source.body);
    const Page text{source.title, body.c_str()};
    Image image = TextPage(text, width, height, std::to_string(page) + " / " + std::to_string(kInstructionPages),
                           false);
    // The sketch's radius is 49 * 0.65, about 32 px, which leaves some 8 px below it.
    if (page == 1) DrawBoardSketch(image, width / 2.0f, height - 40.0f, 0.65f);
    // The special gems the page speaks of, in a row along its foot.
    std::vector<Icon> icons;
    // These numbers are tied to the order of kInstructions: moving or inserting a page there means
    // changing them as well.
    if (page == 6) icons = {Icon::Joker};
    if (page == 7) icons = {Icon::Bomb, Icon::Coin};
    if (page == 8) icons = {Icon::Clock, Icon::Padlock, Icon::Black};
    for (size_t i = 0; i < icons.size(); ++i) {
        // Centres the row with 34 px between icons: at width 240, three icons stand at 86, 120 and
        // 154, two at 103 and 137. The unsigned size() - 1 cannot wrap, as the loop does not run
        // for an empty list.
        const float x = width / 2.0f + (static_cast<float>(i) - (icons.size() - 1) / 2.0f) * 34.0f;
        DrawIcon(image, icons[i], x, height - 30.0f);
    }
    return image;
}

// Pages count from 0 here, unlike InstructionPage, and page is not checked. The libraries text is
// built on each call but shown just where the table's body is null; as a local it outlives the
// Page that may point to it.
Image CreditPage(int page, int width, int height) {
    const std::string libraries = LibrariesPageText();
    const Page text{kCredits[page].title, kCredits[page].body != nullptr ? kCredits[page].body : libraries.c_str()};
    Image image = TextPage(text, width, height, "", true);
    if (page == kCreditPages - 1) DrawBoardSketch(image, width / 2.0f, height - 60.0f, 0.9f);
    return image;
}

// The panel covers the whole card whatever top is; the title, its rule and the body all move down
// by top together. With top 0 the title's baseline is at 34, and with top 40 it is at 74 and the
// body starts at 94.
Image MessageCard(int width, int height, const std::string& title, const std::string& body, Color titleTop,
                  Color titleBottom, int top) {
    Image image(width, height);
    DrawPanel(image, 0, 0, static_cast<float>(width), static_cast<float>(height));
    TextStyle style = TitleStyle();
    style.pixelSize = 20;
    const float t = static_cast<float>(top);
    DrawGradientText(image, width / 2.0f, 34 + t, title, style, titleTop, titleBottom, Align::Center);
    image.Line({width / 2.0f - 50, 43 + t}, {width / 2.0f + 50, 43 + t}, 1, WithAlpha(titleBottom, 0.6f));
    TextStyle text = BodyStyle();
    text.pixelSize = 13;
    DrawParagraph(image, 14, 54 + t, width - 28, host::WithDesktopKeys(body), text, Align::Center, 2);
    return image;
}

}  // namespace assetgen::screens
