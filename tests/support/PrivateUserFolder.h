#pragma once

// While it lives, the game writes into a fresh folder of this object's own (gameFolders().user), removed
// with everything in it at destruction; the data folder stays as it was. Tests run at once from one
// working folder, so what one test's engine writes there (the developer window's layout) would otherwise
// be read and written by the others while it runs. Header-only.

#include <filesystem>

#include "orvel/core/GameFolders.h"
#include "support/TempDir.h"

namespace testsupport {

class PrivateUserFolder {
public:
    PrivateUserFolder() : previous_(orvel::gameFolders()) {
        orvel::GameFolders folders = previous_;
        folders.user = folder_.path();
        orvel::setGameFolders(folders);
    }
    ~PrivateUserFolder() { orvel::setGameFolders(previous_); }
    PrivateUserFolder(const PrivateUserFolder&) = delete;
    PrivateUserFolder& operator=(const PrivateUserFolder&) = delete;

    const std::filesystem::path& path() const { return folder_.path(); }

private:
    orvel::GameFolders previous_;
    TempDir folder_;
};

}  // namespace testsupport
