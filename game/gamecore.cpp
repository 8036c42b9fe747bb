/*
 * Ties the board, the gem generator and the score counter into one game. Input asks the generator
 * for a gem event, Update feeds that event to the board and turns the board's result into points
 * and flag bits, and Animate advances turns and line clearing. The board never calls the
 * generator: it asks for it to be switched on or off through the enable and disable bytes, which
 * are acted on here.
 */
#include "game/gamecore.h"

#include "game/gyinput.h"

int32_t CGameCore::Init(EngineServices* services, uint32_t level, CSoundPlayer* soundPlayer, CAssetMngr* assets,
                        uint8_t resume) {
    services_ = services;
    soundPlayer_ = soundPlayer;
    assets_ = assets;
    level_ = level;
    pendingEvent_ = NewGemEvent{};
    scoreCounter_.Init(services);
    disc_.Init(services, soundPlayer, assets);
    // The board must be set up first, because the generator takes its count of special gems. Load
    // comes last so that a resumed game replaces the fresh state.
    generator_.Init(services, level, disc_.GetSpecialCount());
    if (resume) Load();
    return 0;
}

void CGameCore::Release() {
    scoreCounter_.OnRelease();
    disc_.ReleaseSounds();
}

void CGameCore::SetFrameTime(uint32_t ms) {
    frameTime_ = ms;
    scoreCounter_.OnSetFrameTime(ms);
    generator_.SetFrameTime(ms);
    disc_.SetFrameTime(ms);
}

void CGameCore::HandleInput(const GameActions* actions) {
    scoreCounter_.OnHandleInput();
    // Cleared on every input, so a gem event from an earlier round is not dropped again. actions
    // is read directly here and must not be null.
    pendingEvent_ = NewGemEvent{};
    generator_.Update(&pendingEvent_, level_, disc_.GetSpecialCount(), actions->dropGem);
    disc_.HandleInput(actions);
}

uint32_t CGameCore::Update() {
    scoreCounter_.OnUpdate();
    generator_.OnUpdate();
    uint32_t points = 0;
    uint8_t enable = 0;
    uint8_t disable = 0;
    const eDiscUpdateResultT result = disc_.Update(frameTime_, level_, &pendingEvent_, &points, &enable, &disable);
    // Both in one update: switching on wins.
    if (enable) {
        generator_.Enable();
    } else if (disable) {
        generator_.Disable();
    }

    switch (result) {
        case DU_LINE:
        case DU_LINE_TIME_STOPPER:
        case DU_LINE_EXPLOSIVE:
        case DU_LINE_MEGA_SCORE: {
            scoreCounter_.AddPoints(points);
            scoreCounter_.AddLine();
            // Off until the time stop ends and the board switches it on.
            if (result == DU_LINE_TIME_STOPPER) generator_.Disable();
            uint32_t bits = result == DU_LINE_MEGA_SCORE ? uint32_t(CORE_MEGA_SCORE) : 0u;
            // The target grows with the level: level 2 is complete at 3 * kLinesPerLevel lines.
            if (scoreCounter_.GetLines() == (level_ + 1) * kLinesPerLevel) bits |= CORE_LEVEL_COMPLETE;
            if (disc_.GetGemsInPlay() == 0) {
                scoreCounter_.AddPoints(kPointsPerEmptyBoard);
                bits |= CORE_BOARD_EMPTY;
            }
            return bits;
        }
        case DU_BOARD_FULL:
            return CORE_GAME_OVER;
        case DU_MULTI_LINE:
            scoreCounter_.AddPoints(kPointsPerCombo);
            return CORE_COMBO;
        default:
            return 0;
    }
}

// Finished line clearing is reported here and not in Update, so enable has to be handled in both.
void CGameCore::Animate() {
    scoreCounter_.OnAnimate();
    generator_.OnAnimate();
    uint8_t enable = 0;
    disc_.UpdateRotation(&enable);
    if (enable) generator_.Enable();
}

int32_t CGameCore::Render(CDrawHelper* drawHelper, CAssetMngr* assets) {
    // Reduces the board's answer to -1 for a failed drawing and 0 otherwise.
    return disc_.Render(drawHelper, assets, level_) == -1 ? -1 : 0;
}
