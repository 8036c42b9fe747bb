// The board scenes the game's benchmarks draw, laid out field by field
// (no rule of play reaches them: no disc turns while a line clears, and the
// board turns one disc at a time).
#pragma once

#include <cstdint>

#include "game/disc.h"

// Lays out the benchmark's boards.
struct CDiscTestAccess {
    // 40 settled gems on the five discs, no line standing; with explode, the
    // line of slot 0 exploding. Five discs between their slots, disc 3
    // turning right: each call takes it 0.01 rad further into its turn,
    // over 16 calls, as a turning disc is never drawn twice at one angle
    // (the four at rest are).
    static void Arrange(CDisc& disc, bool explode) {
        static uint32_t calls = 0;
        const float turned = 0.01f * float(calls++ % 16);
        for (auto& row : disc.grid_) {
            for (int32_t& cell : row) cell = -1;
        }
        for (uint32_t& count : disc.kindCounts_) count = 0;
        disc.specialCount_ = 0;
        disc.gemCount_ = 0;
        for (int32_t ring = 0; ring < kBoardDiscs; ++ring) {
            for (int32_t slot = 0; slot < GEMS_PER_DISC; ++slot) {
                const int32_t index = ring * GEMS_PER_DISC + slot;
                GemRecord& gem = disc.gems_[index];
                ClearGemRecord(&gem);
                gem.ring = ring;
                gem.slot = slot;
                gem.radius = 26.0f + 16.0f * float(ring);
                const bool exploding = explode && slot == 0;
                gem.kind = exploding ? int32_t(BLUE_GEM) : (ring + slot) % 5;
                gem.state = exploding ? int32_t(GEM_EXPLODING) : int32_t(GEM_SETTLED);
                if (exploding && ring <= 2) {
                    gem.explosionStarted = 1;
                    gem.animationStep = 2 * (3 - ring);
                }
                disc.grid_[ring][slot] = index;
                disc.AddGem(static_cast<uint32_t>(gem.kind));
            }
        }
        for (int32_t i = kBoardDiscs * GEMS_PER_DISC; i < kGemRecords; ++i) ClearGemRecord(&disc.gems_[i]);

        disc.sinking_ = disc.ringClear_ = 0;
        disc.resultPending_ = 0;
        if (explode) {
            disc.lineExplosion_ = 1;
            disc.lineSlot_ = 0;
            disc.lineResult_ = DU_LINE;
            disc.linePoints_ = 10;
            disc.explosionTimer_ = 300;
            disc.explosionStep_ = 2;
        } else {
            disc.lineExplosion_ = 0;
            disc.lineResult_ = DU_NONE;
            disc.explosionTimer_ = 0;
            disc.explosionStep_ = 0;
        }

        const float angles[kBoardDiscs] = {0.3f, 1.1f, 2.0f, 4.4f, 5.5f};
        for (int32_t d = 0; d < kBoardDiscs; ++d) disc.discAngles_[d] = angles[d];
        disc.discAngles_[3] -= turned;
        disc.selectedDisc_ = 3;
        disc.rotating_ = 1;
        disc.rotatingDisc_ = 3;
        disc.turningRight_ = 1;
        disc.turningLeft_ = 0;
        disc.stepDone_ = 0;
        disc.stepAngle_ = disc.accumulatedAngle_ = 0.4f + turned;
    }
    // Every empty cell (the entry ring's too) taken by a settled gem.
    static void Fill(CDisc& disc) {
        for (int32_t cell = 0; cell < kGemRecords; ++cell) {
            const int32_t ring = cell / GEMS_PER_DISC;
            const int32_t slot = cell % GEMS_PER_DISC;
            if (disc.grid_[ring][slot] != -1) continue;
            for (int32_t i = 0; i < kGemRecords; ++i) {
                GemRecord& gem = disc.gems_[i];
                if (gem.state != GEM_FREE) continue;
                ClearGemRecord(&gem);
                gem.ring = ring;
                gem.slot = slot;
                gem.kind = (ring + slot) % 4;
                gem.state = GEM_SETTLED;
                gem.radius = 26.0f + 16.0f * float(ring);
                disc.grid_[ring][slot] = i;
                disc.AddGem(static_cast<uint32_t>(gem.kind));
                break;
            }
        }
    }
};
