// What the game keeps across its screens: the running flag that ends the
// program, the game-in-progress flag, the game core, the input mapper, the
// draw helper, the sound player, the high-score table and the two modes of
// "Settings.dat"; and the full paths of the game's files.
#pragma once

#include <cstdint>
#include <string>

#include "engine/runtime/application.h"
#include "engine/runtime/classstring.h"
#include "game/drawhelper.h"
#include "game/gamecore.h"
#include "game/gyinput.h"
#include "game/highscores.h"
#include "game/soundplayer.h"

class CGYGameStateStack;

class CGYGameSession {
public:
    // Loads "HS.dat" (creating it first when missing) and opens the sound output.
    CGYGameSession(EngineServices* services, std::string language);
    virtual ~CGYGameSession() = default;
    CGYGameSession(const CGYGameSession&) = delete;
    CGYGameSession& operator=(const CGYGameSession&) = delete;

    // Hooks around each frame's update and drawing; they do nothing.
    virtual int32_t BeginFrame(CGYGameStateStack* stack) { return (void)stack, 0; }
    virtual int32_t EndFrame() { return 0; }

    // The program folder followed by the name; out's text.
    const WCHAR* BuildPath(const char* name, ClassString& out) const;
    const WCHAR* BuildPathW(const WCHAR* name, ClassString& out) const;
    // The same in 8 bits (the folder's low bytes, a '\' added when it has
    // none at its end), cut to fit size bytes; the buffer.
    char* BuildPathA(const char* name, char* buffer, uint32_t size) const;

    EngineServices* GetServices() const { return services_; }
    CGameCore& GetGameCore() { return gameCore_; }
    CGYInput& GetInput() { return input_; }
    CDrawHelper& GetDrawHelper() { return drawHelper_; }
    CSoundPlayer& GetSoundPlayer() { return soundPlayer_; }
    CGYHighScores& GetHighScores() { return highScores_; }
    const std::string& GetLanguage() const { return language_; }

    uint8_t running = 1;
    uint8_t gameInProgress = 0;
    int32_t fullscreenMode = 0;
    int32_t softButtonsMode = 0;
    // The music volume the open pause panel has quartered, given back when
    // it closes; -1 while nothing is quartered. "Settings.dat" keeps it.
    int32_t pausedMusicVolume = -1;
    // Set by tests only: the level (0..9) a new game starts at, with the
    // lines of the levels before it counted as done. The program never sets
    // it; every game starts at level 0.
    uint32_t startLevel = 0;

private:
    // The program folder of the start information, ending in a separator.
    const WCHAR* ProgramFolder() const;

    EngineServices* services_;
    CGameCore gameCore_;
    CGYInput input_;
    CDrawHelper drawHelper_;
    CSoundPlayer soundPlayer_;
    CGYHighScores highScores_;
    std::string language_;
};
