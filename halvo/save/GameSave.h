#pragma once

// Saving and loading the running game: every game object with its pose, velocity, health and order,
// the selection and the squad, the camera, the mission's clock and end message, the terrain it plays on
// and the mission script's global variables (SaveGame.h holds the format, SavedGlobals.h the globals). F5 saves to
// the quick save, F9 loads it.
//
// A load reads and checks the whole file first; a file that cannot be read, is not a save, is corrupt,
// newer than this game, of another mission or larger than the world leaves the running game exactly as
// it was and logs one line with the file and the reason. Then the world is cleared and made again from
// the save: objects get new entity ids, and everything that named an object by id (the selection, the
// squad, attack targets, the script's handles) is mapped to the new objects; a handle that held an
// object the world had deleted gets a deleted object of the same kind, side and health again, one for
// all the handles that shared it. Walking units compute their paths again from where they stand and
// walk on; "LoadMission" is not called again.
//
// Threading: application thread only, like the game objects.

#include <filesystem>
#include <string>
#include <vector>

#include "halvo/save/SaveGame.h"

namespace orvel {
struct AppState;
}

namespace halvo {

class GameContext;

// `<user folder>/saves/quick.sav`.
std::filesystem::path quickSavePath();

// The running game as saved data.
SavedGame captureGame(const GameContext& game);
// Whether `saved` can replace the running game: the same mission, whose script has loaded, no more
// objects than the world holds and a terrain named as a mission can name one (a save is loaded whole or
// not at all).
orvel::SaveFileStatus checkApplicable(const GameContext& game, const SavedGame& saved);
// Replaces the running game with `saved`, which `checkApplicable` accepted.
void applySavedGame(GameContext& game, const SavedGame& saved);

// Makes the running game again from a save of it, as a save does once written (below), and returns the
// save's whole file: a replay's snapshot, from which a game that loads it plays on as this one does.
std::vector<uint8_t> rebuildFromSave(GameContext& game);

// Writes the game to `path`, whole or not at all (ReplacingFile.h), and says "Game saved." on the screen;
// when it could not, false, one log line and a notice on the screen with the reason, and the file that
// was there stays as it was.
bool saveGame(GameContext& game, const std::filesystem::path& path);
// Loads `path` into the running game and says "Game loaded." on the screen; when it could not, false,
// one log line, a notice on the screen and the game unchanged (a quick save not made yet is said as
// such).
bool loadGame(GameContext& game, const std::filesystem::path& path);

// F5 saves to the quick save, F9 loads it.
void handleQuickSaveKeys(GameContext& game, const orvel::AppState& input);

}  // namespace halvo
