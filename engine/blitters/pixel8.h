// The 8-bit pixel kernel of the straight and stepped 8-bit families: one
// effect type per slot (column and group fixed at compile time). A pixel is
// a palette index, so only the colour key, the fill colour, the saturating
// add and the floored subtract change what is drawn: every opacity (constant
// or shortcut) is ignored, and the tint and colourise columns draw the source
// byte as the copy and key columns do.
#pragma once

#include <cstdint>

#include "engine/blitters/blitters.h"
#include "engine/blitters/pixeltraits.h"

namespace pixel8 {

// What a group does with the processed source: replace the destination,
// add to it saturating at 255, or subtract from it with a floor of 0.
enum class Kind { kReplace, kAdd, kSubtract };

constexpr Kind GroupKind(uint32_t group) {
    switch (group) {
        case BLITTER_GROUP_ADD:
        case BLITTER_GROUP_ADD_OPACITY:
        case BLITTER_GROUP_ADD_OPACITY_HIGH:
        case BLITTER_GROUP_ADD_OPACITY_LOW:
            return Kind::kAdd;
        case BLITTER_GROUP_SUB:
        case BLITTER_GROUP_SUB_OPACITY:
        case BLITTER_GROUP_SUB_OPACITY_HIGH:
        case BLITTER_GROUP_SUB_OPACITY_LOW:
            return Kind::kSubtract;
        default:
            return Kind::kReplace;
    }
}

// One slot's pixel operation.
template <uint32_t kSlot>
class Effect {
public:
    static constexpr intptr_t kBytes = 1;
    static constexpr uint32_t kColumn = kSlot % BLITTER_COLUMNS;
    static constexpr uint32_t kGroup = kSlot / BLITTER_COLUMNS;
    static_assert(kSlot < BLITTER_TEMPLATE_SLOTS && kColumn != BLITTER_COLUMN_FILL);

    Effect(uint32_t key, uint32_t color, uint32_t /*opacity*/) : key_(key), color_(color) {}

    static uint32_t Load(const uint8_t* p) { return F::Load(p); }

    void Draw(uint8_t* destination, uint32_t s) const {
        if constexpr (kKeyed) {
            if (s == key_) return;  // the whole key: one of 256 or more matches no byte
        }
        if constexpr (kKind == Kind::kReplace) {
            *destination = static_cast<uint8_t>(kFill ? color_ : s);
        } else if constexpr (kKind == Kind::kAdd) {
            *destination = static_cast<uint8_t>(F::Add<kOperand>(*destination, kFill ? color_ : s));
        } else {
            *destination = static_cast<uint8_t>(F::Sub<kOperand>(*destination, kFill ? color_ : s));
        }
    }

private:
    static constexpr bool kKeyed = (kColumn & 1) != 0;
    static constexpr bool kFill = kColumn == BLITTER_COLUMN_KEYFILL;
    static constexpr Kind kKind = GroupKind(kGroup);
    // The fill colour is added and subtracted as the whole word it is.
    using F = pixeltraits::Format8;
    static constexpr pixeltraits::Operand kOperand = pixeltraits::Operand::kWord;

    uint32_t key_;
    uint32_t color_;
};

}  // namespace pixel8
