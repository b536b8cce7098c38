/*
 * Reduces a captured game to one 64-bit number. Objects are sorted by id, and references to them
 * in fights, globals, commands and kills become ranks. The player's view is then blanked, and the
 * encoded bytes are hashed after the tick and generator state.
 */
#include "halvo/save/FullHash.h"

#include <algorithm>
#include <glm/mat4x4.hpp>
#include <span>

#include "halvo/save/SaveGame.h"
#include "halvo/sim/StateHash.h"

namespace halvo {

namespace {

// Recurses because a value's elements may themselves hold objects.
template <class RankOf>
void rankValue(SavedValue& value, const RankOf& rank) {
    if (value.kind == SavedValue::Kind::Object) value.object = uint32_t(rank(value.object));
    for (SavedValue& element : value.elements) rankValue(element, rank);
}

}  // namespace

uint64_t fullHash(uint64_t tick, const SimRandom::State& random, SavedGame saved) {
    // captureGame lists objects in the world's dense slot order, which must not affect the bytes.
    std::sort(saved.objects.begin(), saved.objects.end(),
              [](const SavedObject& a, const SavedObject& b) { return a.id < b.id; });
    const auto rank = [&](uint32_t id) {
        return rankOf(id, saved.objects, [](const SavedObject& object) { return object.id; });
    };
    // Targets first: their ranks are found by the ids, which are ranked last.
    for (SavedObject& object : saved.objects) object.fight.target = uint32_t(rank(object.fight.target));
    for (SavedGlobal& global : saved.globals) rankValue(global.value, rank);
    for (SavedCommand& command : saved.commands) {
        for (uint32_t& id : command.units) id = uint32_t(rank(id));
        command.target = uint32_t(rank(command.target));
    }
    for (SavedKill& kill : saved.kills) {
        kill.victim = uint32_t(rank(kill.victim));
        kill.killer = uint32_t(rank(kill.killer));
    }
    // With ids 12, 7 and 30, the sorted objects 7, 12 and 30 become 1, 2 and 3.
    for (size_t i = 0; i < saved.objects.size(); ++i) saved.objects[i].id = uint32_t(i + 1);
    // The player's view is not simulation.
    saved.camera = glm::mat4(1.0f);
    saved.selected = 0;
    saved.squad.clear();

    StateHasher hasher;
    hasher.add(tick);
    hasher.add(random);
    // The encoded vector is a temporary that lives only until this call ends.
    hasher.add(std::span<const uint8_t>(encodeSavedGame(saved)));
    return hasher.value();
}

}  // namespace halvo
