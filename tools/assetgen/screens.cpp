// The screens' images: the intro, the main menu, options, instructions,
// credits, high scores, the name entry and the message screen. Positions are
// where the states draw each image; every form of one control shares one
// rectangle, because the hit tests use one form and the drawing another.
#include <cmath>
#include <string>

#include "tools/assetgen/content.h"
#include "tools/assetgen/credits.h"
#include "tools/assetgen/screens_art.h"

namespace assetgen {

namespace {

using screens::Look;

// The title picture is 200 px wide, so x 20 centres it on the 240 px screen. The menu, common and
// message lists all place it here, which keeps it still from screen to screen.
constexpr int kTitleX = 20, kTitleY = 16;

// Rectangles shared by the lists.
constexpr int kItemX = 45, kItemY = 110, kItemPitch = 28, kItemW = 150, kItemH = 24;
constexpr int kAnswerW = 80, kAnswerH = 28;  // every yes / no button
// (240 - 100) / 2 = 70 centres the OK button across the screen. Options and name entry both use
// this rectangle at y 266, so a change here moves both.
constexpr int kOkX = 70, kOkW = 100, kOkH = 30;
// An instruction page runs from y 90 to 280 and so ends 6 px above the paging buttons at y 286; a
// taller page would run into them.
constexpr int kPageX = 10, kPageY = 90, kPageW = 220, kPageH = 190;

// Disabled also comes out as "OFF", so the name of a disabled form has to be written out by the
// caller, as AddMenu does.
const char* LookSuffix(Look look) { return look == Look::On ? "ON" : "OFF"; }

// IntroLogo returns a full-screen picture with its alpha set to 1 throughout, so it goes in at (0,
// 0) with no background of its own.
void AddIntro(AssetSet& set) { set.AddKeyed(List::Intro, "LOGO", 0, 0, screens::IntroLogo()); }

void AddMenu(AssetSet& set, const Image& title) {
    const Image clean = screens::Backdrop(120, 205, 0x3E7A);
    set.AddKeyed(List::Menu, "BACKGROUND_CLEAN", 0, 0, clean);
    // The copy is taken before the panel is painted, so outside the panel's rectangle both
    // backgrounds start from the same pixels.
    Image full = clean;
    // The panel reaches 12 px past the items at the sides and 10 px above and below. The last of
    // the seven items starts at 110 + 6 * 28 = 278 and ends at 302, so the panel spans y 100 to
    // 312 of the 320.
    screens::DrawPanel(full, kItemX - 12, kItemY - 10, kItemX + kItemW + 12, kItemY + 6 * kItemPitch + kItemH + 10,
                       0.55f);
    set.AddAlpha(List::Menu, "BACKGROUND", 0, 0, full);
    set.AddAlpha(List::Menu, "GYRELL_LOGO", kTitleX, kTitleY, title);
    struct Item {
        const char* prefix;
        const char* label;
    };
    // An entry's index is its row on the screen, and the test for i == 5 below counts on RESUME
    // GAME being the sixth entry. Moving entries means changing that test too.
    const Item items[7] = {{"NEW_GAME_LABEL_ITEM_", "NEW GAME"}, {"INSTRUCTIONS_LABEL_ITEM_", "INSTRUCTIONS"},
                           {"OPTIONS_LABEL_ITEM_", "OPTIONS"},   {"HIGH_SCORES_LABEL_ITEM_", "HIGH SCORES"},
                           {"CREDITS_LABEL_ITEM_", "CREDITS"},   {"RESUME_GAME_LABEL_ITEM_", "RESUME GAME"},
                           {"EXIT_LABEL_ITEM_", "EXIT"}};
    for (int i = 0; i < 7; ++i) {
        const int y = kItemY + i * kItemPitch;
        for (Look look : {Look::On, Look::Off}) {
            set.AddAlpha(List::Menu, std::string(items[i].prefix) + LookSuffix(look), kItemX, y,
                         screens::Button(kItemW, kItemH, items[i].label, look, 14));
        }
        // The third form takes the same rectangle as the other two, so whichever is drawn covers
        // the same place.
        if (i == 5) {
            set.AddAlpha(List::Menu, "RESUME_GAME_LABEL_ITEM_DISABLED", kItemX, y,
                         screens::Button(kItemW, kItemH, items[i].label, Look::Disabled, 14));
        }
    }
}

// The groove a volume bar runs in.
Image Holder(int width, int height, Look look) {
    // The groove is two pills laid one over the other: the rim colour fills the whole shape, then
    // a dark pill 1 px smaller on every side leaves just the rim showing. With a height of 18 the
    // radii are 9 and 8, which keeps the rim even around the ends.
    Image image(width, height);
    const float h = static_cast<float>(height);
    const Color rim = look == Look::On ? Hex(0x7FE6FF, 0.9f) : Hex(0x5A6AA8, 0.8f);
    screens::FillRoundRectFast(image, 0, 0, static_cast<float>(width), h, h / 2, rim, rim);
    screens::FillRoundRectFast(image, 1, 1, width - 1.0f, h - 1, h / 2 - 1, Hex(0x05081A), Hex(0x1A2250));
    for (int k = 1; k < 10; ++k) {  // tick marks every tenth
        // The division is by a float, so marks don't snap to whole pixels when the width isn't a
        // multiple of ten. At width 200 the first mark is centred on x 20 and covers half of
        // columns 19 and 20.
        const float x = width * k / 10.0f;
        image.FillRect(x - 0.5f, h - 4, x + 0.5f, h - 2, Hex(0x8FA6FF, 0.35f));
    }
    return image;
}

// The filled part of a volume bar, drawn cut to the volume.
Image Bar(int width, int height, Color from, Color to) {
    Image image(width, height);
    for (int y = 0; y < height; ++y) {
        // Rows darken from 1.15 times the colour at the top to 0.70 at the bottom, for a rounded
        // look. The max keeps a one-row bar from dividing by zero; the width has no such guard
        // below and must be at least 2.
        const float shade = 1.15f - 0.45f * y / std::max(1, height - 1);
        for (int x = 0; x < width; ++x) {
            // The colour depends on the place along the full width, so cutting the bar short hides
            // the end of the gradient rather than squeezing it.
            Color c = Scale(Mix(from, to, static_cast<float>(x) / (width - 1)), shade);
            c.a = 1;
            image.At(x, y) = c;
        }
    }
    image.FillRect(0, 0, static_cast<float>(width), 1, Hex(0xFFFFFF, 0.45f));
    return image;
}

// The knob at the end of a volume bar.
Image Handle(int width, int height, Look look) {
    Image image(width, height);
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    // The knob gets an image of its own because the glow is made from everything that image holds.
    // Its shape stays 2 px inside the edges, which leaves room for the glow's radius of 2.
    Image knob(width, height);
    knob.FillRoundRect(2, 2, w - 2, h - 2, 4, Solid(Hex(0x10152E)));
    knob.FillRoundRect(3, 3, w - 3, h - 3, 3,
                       Vertical(3, look == Look::On ? Hex(0xE8FBFF) : Hex(0xC9D0E6), h - 3,
                                look == Look::On ? Hex(0x4FA9D6) : Hex(0x6A7392)));
    for (int k = -1; k <= 1; ++k)
        knob.FillRect(4, h / 2 + 3 * k - 0.5f, w - 4, h / 2 + 3 * k + 0.5f, Hex(0x10152E, 0.5f));
    if (look == Look::On) screens::AddGlow(knob, 2, Hex(0x35D6FF, 0.9f));
    image.Draw(knob, 0, 0);
    return image;
}

// Adds the pictures of one volume control, stacked down from y: the label, then the groove at y +
// 26 with the handle and the bar placed against it. The prefix starts each name, so it must differ
// between the rows. Two rows 56 px apart don't overlap, as the lowest picture, the handle, ends at
// y + 48.
void AddVolumeRow(AssetSet& set, const std::string& prefix, const std::string& label, int y, Color from, Color to) {
    constexpr int kX = 20, kW = 200, kHolderH = 18, kHandleW = 14, kHandleH = 26;
    for (Look look : {Look::On, Look::Off}) {
        // The normal form carries no suffix here, as in MUSIC_HOLDER beside MUSIC_HOLDER_ON,
        // unlike the menu's "OFF".
        const std::string suffix = look == Look::On ? "_ON" : "";
        set.AddAlpha(List::Common, prefix + suffix, kX, y, screens::Label(kW, 22, label, look, 14));
        set.AddAlpha(List::Common, prefix + "_HOLDER" + suffix, kX, y + 26, Holder(kW, kHolderH, look));
        // At volume zero the handle is centred on the groove's left end: x is 20 - 7 = 13, and y
        // is 26 + 9 - 13 = 22 below the row's top.
        set.AddAlpha(List::Common, prefix + "_HANDLER" + suffix, kX - kHandleW / 2,
                     y + 26 + kHolderH / 2 - kHandleH / 2, Handle(kHandleW, kHandleH, look));
    }
    // The bar lies inside the groove, from its left end: the handle, moved by
    // the bar's drawn width, sits where the stylus set the volume.
    set.AddAlpha(List::Common, prefix + "_BAR", kX, y + 26 + 4, Bar(kW, kHolderH - 8, from, to));
}

// Options, instructions, credits and high scores share this one list, so names have to be unique
// across all four groups.
void AddCommon(AssetSet& set, const Image& title, const Image& background) {
    set.AddKeyed(List::Common, "BACKGROUND", 0, 0, background);
    set.AddAlpha(List::Common, "GYRELL_LOGO", kTitleX, kTitleY, title);

    // Options.
    AddVolumeRow(set, "MUSIC", "MUSIC", 92, Hex(0x2F6BFF), Hex(0x35D6FF));
    AddVolumeRow(set, "SOUNDS", "SOUND EFFECTS", 148, Hex(0xE5304F), Hex(0xFFB23E));
    constexpr int kSoftY = 212;
    set.AddAlpha(List::Common, "SOFT_BUTTONS_ON", 20, kSoftY,
                 screens::Label(126, kAnswerH, "SOFT BUTTONS", Look::On, 14));
    set.AddAlpha(List::Common, "SOFT_BUTTONS", 20, kSoftY,
                 screens::Label(126, kAnswerH, "SOFT BUTTONS", Look::Off, 14));
    // YES and NO share one rectangle here, so one can take the other's place as the setting's
    // value. On the message screen they stand side by side instead.
    for (const char* answer : {"YES", "NO"}) {
        set.AddAlpha(List::Common, std::string(answer) + "_ON", 148, kSoftY,
                     screens::Button(kAnswerW, kAnswerH, answer, Look::On));
        set.AddAlpha(List::Common, answer, 148, kSoftY, screens::Button(kAnswerW, kAnswerH, answer, Look::Off));
    }
    set.AddAlpha(List::Common, "OK_ON", kOkX, 266, screens::Button(kOkW, kOkH, "OK", Look::On, 16));
    set.AddAlpha(List::Common, "OK", kOkX, 266, screens::Button(kOkW, kOkH, "OK", Look::Off, 16));

    // Instructions.
    for (int page = 1; page <= screens::kInstructionPages; ++page) {
        // Instruction pages are numbered from 1 in their names, while the credit pages below are
        // numbered from 0.
        set.AddAlpha(List::Common, "INSTRUCTIONS_" + std::to_string(page), kPageX, kPageY,
                     screens::InstructionPage(page, kPageW, kPageH));
    }
    constexpr int kButtonY = 286, kButtonW = 100, kButtonH = 28;
    struct Turn {
        const char* prefix;
        const char* label;
        int x;
    };
    // NEXT and DONE share x 130, so DONE can replace NEXT without the button moving. With BACK at
    // x 10, both sides of the screen keep a 10 px margin.
    for (const Turn& turn :
         {Turn{"PREV_", "< BACK", 10}, Turn{"NEXT_", "NEXT >", 130}, Turn{"QUIT_", "DONE", 130}}) {
        set.AddAlpha(List::Common, std::string(turn.prefix) + "ON", turn.x, kButtonY,
                     screens::Button(kButtonW, kButtonH, turn.label, Look::On));
        set.AddAlpha(List::Common, std::string(turn.prefix) + "NORMAL", turn.x, kButtonY,
                     screens::Button(kButtonW, kButtonH, turn.label, Look::Off));
    }

    // Credits, and the notices the credited libraries ask for beside the program.
    for (int page = 0; page < screens::kCreditPages; ++page) {
        set.AddAlpha(List::Common, "Credits_" + std::to_string(page), kPageX, kPageY + 4,
                     screens::CreditPage(page, kPageW, kPageH + 16));
    }
    set.AddTextFile(kNoticesFile, NoticesText());

    // High scores: the table's panel with its column heads and row stripes;
    // rows are 17 px apart from y 128, names at x 38, lines and scores
    // right-aligned at 160 and 220.
    constexpr int kPanelX = 6, kPanelY = 96;
    // The panel is drawn in its own coordinates, so screen positions below have kPanelX and
    // kPanelY taken off: the SCORE column's right edge at screen x 220 becomes 214 here.
    Image panel(228, 210);
    screens::DrawPanel(panel, 0, 0, 228, 210);
    TextStyle head;
    head.face = Face::SansBold;
    head.pixelSize = 11;
    head.color = screens::Cyan();
    DrawText(panel, 38 - kPanelX, 124 - kPanelY - 3, "NAME", head, Align::Left);
    DrawText(panel, 160 - kPanelX, 124 - kPanelY - 3, "LINES", head, Align::Right);
    DrawText(panel, 220 - kPanelX, 124 - kPanelY - 3, "SCORE", head, Align::Right);
    TextStyle rank = head;
    rank.face = Face::Sans;
    rank.pixelSize = 10;
    rank.color = screens::CaptionColor();
    for (int k = 0; k < 10; ++k) {
        // Row 0 starts at 128 - 96 - 1 = 31 in the panel, and row 9 ends at 31 + 170 = 201, inside
        // the height of 210. A change of row pitch has to keep that last row on the panel.
        const float top = 128.0f + 17 * k - kPanelY - 1;
        if (k % 2 == 0)
            screens::FillRoundRectFast(panel, 4, top, 224, top + 17, 3, Hex(0x8FA6FF, 0.08f), Hex(0x8FA6FF, 0.08f));
        // Right alignment keeps the units of 1 to 9 under one another and in line with the 0 of
        // 10.
        DrawText(panel, 20 - kPanelX, top + 13, std::to_string(k + 1), rank, Align::Right);
    }
    set.AddAlpha(List::Common, "PANEL", kPanelX, kPanelY, panel);
    // Sits on the first row, in the gap between the ranks, which end at x 20, and the names at x
    // 38.
    set.AddAlpha(List::Common, "TROPHY", 22, 128, screens::Trophy(1));
    TextStyle table;
    table.face = Face::SansBold;
    table.pixelSize = 12;
    set.AddAlpha(List::Common, "HIGH_SCORES_FONT", 0, 0,
                 screens::MarkerFont(screens::NameOrder(), table, 0, 16, 11, Hex(0xFFFFFF), Hex(0xC9D3F5)));
}

// An 18 px cursor under slots 20 px apart leaves a gap between neighbours. Placed at x 42, its
// centre is x 51, the middle of the first slot.
Image Cursor(Look look) {
    Image image(18, 4);
    image.FillRoundRect(1, 0.5f, 17, 3.5f, 1.5f, Solid(look == Look::On ? screens::Cyan() : Hex(0x5A6AA8, 0.8f)));
    return image;
}

// One arrowhead pointing right is turned about the button's centre (14, 14). As y grows downwards,
// a positive angle turns clockwise: a quarter turn moves the tip from (19, 14) to (14, 19), which
// points down.
Image Arrow(float angle, Look look) {
    Image image(28, 28);
    Image body(28, 28);
    body.FillCircle(14, 14, 12, Solid(Hex(0x5A6AA8, 0.9f)));
    body.FillCircle(14, 14, 11, Vertical(3, Hex(0x27336E), 25, Hex(0x141C44)));
    std::vector<Point> tip = {{19, 14}, {11, 8}, {11, 20}};
    for (Point& p : tip) {
        // Both offsets are read before p is overwritten, because each new coordinate needs both
        // old ones.
        const float x = p.x - 14, y = p.y - 14;
        p = {14 + x * std::cos(angle) - y * std::sin(angle), 14 + x * std::sin(angle) + y * std::cos(angle)};
    }
    body.FillPolygon(tip, Solid(look == Look::On ? Hex(0xFFFFFF) : Hex(0xD8DEF5)));
    image.Draw(body, 0, 0);
    return image;
}

void AddNameEntry(AssetSet& set, const Image& background) {
    constexpr List kList = List::EnteringHighScore;
    set.AddKeyed(kList, "BACKGROUND", 0, 0, background);
    Image yourScore(200, 26);
    TextStyle label;
    label.face = Face::SansBold;
    label.pixelSize = 15;
    screens::DrawGradientText(yourScore, 100, 19, "YOUR SCORE", label, Hex(0xE6FBFF), screens::Cyan());
    set.AddAlpha(kList, "YOUR_SCORE", 20, 22, yourScore);
    // The name's label with the eight recessed slots the characters sit in
    // (characters at x 42 + 20 i, y 178; cursors at y 205).
    constexpr int kBoxX = 14, kBoxY = 134;
    // Heading and slots are one picture placed at (14, 134), so slot positions are screen
    // positions less kBoxX and kBoxY.
    Image name(212, 80);
    screens::DrawGradientText(name, 106, 19, "ENTER YOUR NAME", label, Hex(0xE6FBFF), screens::Cyan());
    for (int i = 0; i < 8; ++i) {
        // The slot starts 1 px left of its character to make room for the rim: slot 0 is at 27 in
        // the picture, screen x 41, and the last ends at screen x 201. Slots run from y 175 to
        // 211, so the cursors at y 205 lie inside them.
        const float x = 42.0f + 20 * i - kBoxX - 1, y = 175.0f - kBoxY;
        screens::FillRoundRectFast(name, x, y, x + 20, y + 36, 4, Hex(0x5A6AA8, 0.5f), Hex(0x5A6AA8, 0.5f));
        screens::FillRoundRectFast(name, x + 1, y + 1, x + 19, y + 35, 3, Hex(0x05081A, 0.9f), Hex(0x1A2250, 0.9f));
    }
    set.AddAlpha(kList, "ENTER_YOUR_NAME", kBoxX, kBoxY, name);
    set.AddAlpha(kList, "CURSOR_ON", 42, 205, Cursor(Look::On));
    set.AddAlpha(kList, "CURSOR_OFF", 42, 205, Cursor(Look::Off));
    constexpr float kPi = 3.14159265f;
    // Left and right stand 8 px from the screen's edges, outside the row of slots; up and down are
    // 78 px from the edges, below it.
    set.AddAlpha(kList, "ARROW_LEFT", 8, 176, Arrow(kPi, Look::Off));
    set.AddAlpha(kList, "ARROW_RIGHT", 204, 176, Arrow(0, Look::Off));
    set.AddAlpha(kList, "ARROW_UP", 78, 222, Arrow(-kPi / 2, Look::Off));
    set.AddAlpha(kList, "ARROW_DOWN", 134, 222, Arrow(kPi / 2, Look::Off));
    set.AddAlpha(kList, "OK_ON", kOkX, 266, screens::Button(kOkW, kOkH, "OK", Look::On, 16));
    set.AddAlpha(kList, "OK", kOkX, 266, screens::Button(kOkW, kOkH, "OK", Look::Off, 16));

    TextStyle digits;
    digits.face = Face::SansBold;
    digits.pixelSize = 30;
    digits.shadowColor = Hex(0x2A1400, 0.9f);
    // The characters are passed with a space first and 0 after 9, so a digit's place in the string
    // is not its value.
    set.AddAlpha(kList, "SCORES_FONT", 0, 0,
                 screens::MarkerFont(" 1234567890", digits, 21, 36, 29, Hex(0xFFF3B0), screens::Amber(),
                                     Hex(0xFF9A1E, 0.45f)));
    TextStyle letters;
    letters.face = Face::SansCondensedBold;
    letters.pixelSize = 19;
    set.AddAlpha(kList, "NAME_FONT_ON", 0, 0,
                 screens::MarkerFont(screens::NameOrder(), letters, 18, 26, 20, Hex(0xFFFFFF), Hex(0x9FEBFF),
                                     Hex(0x35D6FF, 0.8f)),
                 Storage::Chunk);
    // Order, style and cell numbers match NAME_FONT_ON, so a character can change its look without
    // changing its place. Change both calls together.
    set.AddAlpha(kList, "NAME_FONT_OFF", 0, 0,
                 screens::MarkerFont(screens::NameOrder(), letters, 18, 26, 20, Hex(0xE4E8F8), Hex(0x9AA8D6)),
                 Storage::Chunk);
}

void AddMessageScreen(AssetSet& set, const Image& title, const Image& background) {
    constexpr List kList = List::DisplayScreen;
    set.AddKeyed(kList, "BACKGROUND", 0, 0, background);
    set.AddAlpha(kList, "GYRELL_LOGO", kTitleX, kTitleY, title);
    // The two questions sit below the title, above their answers; the two
    // results and the farewell card have the screen to themselves.
    set.AddAlpha(kList, "TEXT_END_GAME", 14, 100,
                 screens::MessageCard(212, 124, "NEW GAME?",
                                      "A game is in progress. Start a new one and leave it unfinished?",
                                      Hex(0xFFF0C8), screens::Amber()));
    set.AddAlpha(kList, "TEXT_EXIT_GAME", 14, 100,
                 screens::MessageCard(212, 124, "LEAVE GYRELL?", "Do you really want to stop playing?",
                                      Hex(0xFFF0C8), screens::Amber()));
    // Passed by the three cards that get a picture centred at (106, 40) afterwards; the two
    // questions have none and leave it out.
    constexpr int kEmblem = 64;
    Image loses = screens::MessageCard(212, 230, "GAME OVER",
                                       "The rings are full: no room for one more gem.\n\nTap the screen or press "
                                       "the action key to go on.",
                                       Hex(0xFFD0D8), Hex(0xE5304F), kEmblem);
    // Drawn onto the finished card, since drawing it first would put it under the card's own
    // painting.
    screens::DrawFullBoard(loses, 106, 40, 0.62f);
    set.AddAlpha(kList, "TEXT_PLAYER_LOSES", 14, 46, loses);
    Image master = screens::MessageCard(212, 230, "GYRELL MASTER",
                                        "All ten levels cleared! Your name earns a trophy in the high scores."
                                        "\n\nTap the screen or press the action key to go on.",
                                        Hex(0xFFF6C0), screens::Gold(), kEmblem);
    Image cup = screens::Trophy(3.6f);
    // The glow goes on while the cup is still alone in its image; after it is drawn on the card,
    // the whole card would glow.
    screens::AddGlow(cup, 4, Hex(0xFFB23E, 0.6f));
    master.Draw(cup, 106 - cup.Width() / 2, 40 - cup.Height() / 2);
    set.AddAlpha(kList, "TEXT_GY_MASTER", 14, 46, master);
    Image farewell = screens::MessageCard(212, 230, "THANK YOU",
                                          "Thank you for playing Gyrell.\n\nMore rings and gems are waiting for "
                                          "you next time.",
                                          Hex(0xE6FBFF), screens::Cyan(), kEmblem);
    screens::DrawBoardSketch(farewell, 106, 40, 0.62f);
    set.AddAlpha(kList, "TEXT_ADVERTISEMENT", 14, 46, farewell);
    constexpr int kAnswerY = 246;
    for (Look look : {Look::On, Look::Off}) {
        const std::string suffix = look == Look::On ? "ON" : "NORMAL";
        // YES spans x 28 to 108 and NO 132 to 212, which leaves 28 px at either side of the
        // screen.
        set.AddAlpha(kList, "YES_" + suffix, 28, kAnswerY, screens::Button(kAnswerW, kAnswerH, "YES", look));
        set.AddAlpha(kList, "NO_" + suffix, 132, kAnswerY, screens::Button(kAnswerW, kAnswerH, "NO", look));
    }
}

}  // namespace

// Fills the set with the pictures of all five lists of screens; main calls it before the set is
// written.
void AddScreenImages(AssetSet& set) {
    // One title and one backdrop serve every list that shows them (the
    // lists share their files, so the images must be the same).
    const Image title = screens::Title();
    // The menu isn't given this backdrop: it makes its own, with the rings centred lower, at y
    // 205, and other stars.
    const Image background = screens::Backdrop(120, 178, 0x5EED);
    AddIntro(set);
    AddMenu(set, title);
    AddCommon(set, title, background);
    AddNameEntry(set, background);
    AddMessageScreen(set, title, background);
}

}  // namespace assetgen
