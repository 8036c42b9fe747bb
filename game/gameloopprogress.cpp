#include "game/gameloopprogress.h"

void SaveGameLoopProgress(const GameLoopProgress&) {}

bool LoadGameLoopProgress(GameLoopProgress*) { return false; }

void DeleteGameLoopProgress() {}
