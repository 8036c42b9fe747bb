/*
 * Both states work through the session and stack they share: start-game tests and sets
 * gameInProgress and hands the stack its successor, while exit does its whole work in its
 * constructor.
 */
#include "game/gmststartgame.h"

#include <new>

#include "game/gamesession.h"
#include "game/gmstdisplayscreen.h"
#include "game/gmstgameloop.h"

CGYGmStStartGame::CGYGmStStartGame(uint8_t resume, CGYGameSession* session, CGYGameStateStack* stack,
                                   std::string language, std::string variant)
    : CGYGmStBase(session, stack, std::move(language), std::move(variant)), resume_(resume) {}

int32_t CGYGmStStartGame::Update(uint32_t, uint32_t) {
    if (session_->gameInProgress) {
        stack_->ChangeState(new (std::nothrow) CGYGmStDisplayScreen(session_, stack_, language_, variant_,
                                                                    DISPLAY_MODE_END_GAME, -1));
    } else {
        // Set before the loop is built, so another start-game update that finds it still set asks
        // the end-game question instead of starting a second loop.
        session_->gameInProgress = 1;
        stack_->ChangeState(new (std::nothrow) CGYGmStGameLoop(resume_, session_, stack_, language_, variant_));
    }
    return 0;
}

CGYGmStExit::CGYGmStExit(CGYGameSession* session, CGYGameStateStack* stack, std::string language,
                         std::string variant)
    : CGYGmStBase(session, stack, std::move(language), std::move(variant)) {
    session_->running = 0;
}
