#include "halvo/view/DeveloperMenu.h"

#include <imgui.h>

#include <algorithm>
#include <cfloat>

#include <chrono>
#include <filesystem>
#include <system_error>
#include <vector>

#include "halvo/game/EngineContext.h"
#include "halvo/game/GameContext.h"
#include "halvo/resources/MaterialManager.h"
#include "halvo/resources/MeshManager.h"
#include "halvo/resources/NavigationMeshManager.h"
#include "halvo/resources/ShaderProgramManager.h"
#include "halvo/resources/TextureManager.h"
#include "halvo/save/GameSave.h"
#include "halvo/script/ScriptManager.h"
#include "halvo/sim/GameWorld.h"
#include "halvo/sim/Simulation.h"
#include "halvo/view/MeshRendererComponentManager.h"
#include "halvo/view/WorldDrawing.h"
#include "kit/kit.h"
#include "orvel/core/GameFolders.h"
#include "orvel/core/Log.h"
#include "orvel/core/ProfilerTrace.h"
#include "orvel/platform/Platform.h"

namespace halvo {

namespace {
// "Save profiler trace" writes here, below the folder the game writes to.
constexpr const char* kTraceFolder = "traces";

constexpr float kFirstUsePosition = 10.0f;

uint64_t gButtonClicks = 0;

// A button whose clicks are counted, for the sound's click.
bool button(const char* label) {
    const bool clicked = ImGui::Button(label);
    gButtonClicks += clicked ? 1 : 0;
    return clicked;
}

// Scripts, navigation meshes and the terrain are what ticks run on: the game goes on from the reloaded
// files, which the same seed and commands played again would not read.
void logSimulationReload(const GameContext& game, const char* what) {
    orvel::logf(orvel::LogLevel::Warning,
                "%s reloaded during a game: from tick %llu on, the game is outside its determinism (its replay and "
                "another run with the same seed and commands may go differently)",
                what, static_cast<unsigned long long>(game.simulation().tick()));
}

// A checkbox over a flag that belongs to someone else: read, shown, written back.
template <class Get, class Set>
void flagCheckbox(const char* label, Get get, Set set) {
    bool value = get();
    ImGui::Checkbox(label, &value);
    set(value);
}

// Application thread only, as every UI call.
bool gDeveloperWindowShown = true;
float gDeveloperWindowRight = 0.0f;
// Where the window's top was last drawn: it may have been moved.
float gDeveloperWindowTop = kFirstUsePosition;
// However little room the window leaves, its title bar and a line or two show.
constexpr float kLeastHeight = 80.0f;

void applyDebugFlags(GameContext& game) {
    uint32_t flags = kit::kDebugNone;
    if (game.wireframe) flags |= kit::kDebugWireframe;
    if (game.showStatistics) flags |= kit::kDebugStats;
    game.engine().appState()->debugFlags = flags;
    kit::setDebug(flags);
}

// The replays of the replays' folder, the latest first; a click starts watching one.
void drawReplayList(GameContext& game) {
    std::vector<std::filesystem::path> replays;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(game.replayFolder, error)) {
        if (entry.path().extension() == ".replay") replays.push_back(entry.path());
    }
    std::sort(replays.rbegin(), replays.rend());
    if (replays.empty()) ImGui::TextUnformatted("No replay recorded yet.");
    for (const std::filesystem::path& replay : replays) {
        if (button(replay.filename().c_str())) game.watchReplay(replay);
    }
}

}  // namespace

void drawDeveloperMenu(GameContext& game) {
    if (!gDeveloperWindowShown) {
        gDeveloperWindowRight = 0.0f;
        return;
    }
    EngineContext& engine = game.engine();
    GameWorld& world = game.world();
    ImGui::SetNextWindowPos(ImVec2(kFirstUsePosition, kFirstUsePosition), ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSize(ImVec2(0.0f, 0.0f), ImGuiCond_FirstUseEver);
    // Never taller than the room below its top in the window, so that in a small window its lower
    // items are scrolled to rather than cut off at the window's bottom edge.
    const float room = ImGui::GetIO().DisplaySize.y - gDeveloperWindowTop - kFirstUsePosition;
    ImGui::SetNextWindowSizeConstraints(ImVec2(0.0f, 0.0f), ImVec2(FLT_MAX, std::max(room, kLeastHeight)));
    ImGui::Begin("Developer tools", nullptr, 0);
    gDeveloperWindowTop = ImGui::GetWindowPos().y;

    if (ImGui::CollapsingHeader("Game", ImGuiTreeNodeFlags_DefaultOpen)) {
        // A replay watched is played by its own commands alone.
        if (!game.watchingReplay) {
            if (button("Reload mission")) game.loadMission(std::string(game.missionName()));
            if (button("Save game")) saveGame(game, quickSavePath());
            if (button("Load game")) loadGame(game, quickSavePath());
        }
    }

    if (game.watchReplay && ImGui::CollapsingHeader("Watch replay")) drawReplayList(game);

    if (ImGui::CollapsingHeader("Game World", ImGuiTreeNodeFlags_DefaultOpen)) {
        if (button("Rebuild navigation mesh")) world.rebuildNavigationMesh();
        flagCheckbox(
            "Terrain bounding boxes", [&] { return game.worldDrawing().showTerrainBounds(); },
            [&](bool v) { game.worldDrawing().setShowTerrainBounds(v); });
        if (ImGui::Checkbox("Terrain editing mode", &game.terrainEditing)) {
            world.terrain().setEditing(game.terrainEditing);
        }
        flagCheckbox(
            "Navigation mesh", [&] { return game.worldDrawing().showNavigationMesh(); },
            [&](bool v) { game.worldDrawing().setShowNavigationMesh(v); });
        flagCheckbox(
            "Physics debug infos", [&] { return game.worldDrawing().showPhysicsDebug(); },
            [&](bool v) { game.worldDrawing().setShowPhysicsDebug(v); });
    }

    if (ImGui::CollapsingHeader("Orvel", ImGuiTreeNodeFlags_DefaultOpen)) {
        if (ImGui::Checkbox("Wireframe rendering", &game.wireframe)) applyDebugFlags(game);
        if (ImGui::Checkbox("Rendering statistics", &game.showStatistics)) applyDebugFlags(game);
        if (button("Save profiler trace")) {
            orvel::profiler::writeChromeTrace(
                orvel::gameFolders().user / kTraceFolder /
                orvel::timeStampedName("trace", std::chrono::system_clock::now(), ".json"));
        }
    }

    if (ImGui::CollapsingHeader("Mesh Renderer", ImGuiTreeNodeFlags_DefaultOpen)) {
        MeshRendererComponentManager& meshRenderers = *engine.meshRenderers();
        bool showAll = meshRenderers.showAllBounds();
        if (ImGui::Checkbox("RenderMesh bounding boxes", &showAll)) meshRenderers.setShowAllBounds(showAll);
    }

    if (ImGui::CollapsingHeader("Resources", ImGuiTreeNodeFlags_DefaultOpen)) {
        if (button("Reload meshes")) engine.meshManager()->reloadAll();
        if (button("Reload materials")) engine.materialManager()->reloadAll();
        if (button("Reload shaders")) engine.shaderProgramManager()->reloadAll();
        if (button("Reload textures")) engine.textureManager()->reloadAll();
        if (button("Reload navigations meshes")) {
            engine.navigationMeshManager()->reloadAll();
            logSimulationReload(game, "Navigation meshes");
        }
        if (button("Reload scripts")) {
            engine.scriptManager()->reloadAll();
            logSimulationReload(game, "Scripts");
        }
        // Beside a short button, so that the window keeps to the height of a 720-pixel screen.
        ImGui::SameLine();
        if (button("Reload terrain") && world.reloadTerrain()) logSimulationReload(game, "The terrain");
    }

    gDeveloperWindowRight = ImGui::GetWindowPos().x + ImGui::GetWindowSize().x;
    ImGui::End();
}

void setDeveloperWindowShown(bool shown) { gDeveloperWindowShown = shown; }

bool developerWindowShown() { return gDeveloperWindowShown; }

uint64_t developerButtonClicks() { return gButtonClicks; }

float developerWindowRight() { return gDeveloperWindowRight; }

bool developerWindowWantsMouse() {
    return ImGui::GetCurrentContext() != nullptr &&
           (ImGui::GetIO().WantCaptureMouse || ImGui::IsWindowHovered(ImGuiHoveredFlags_AnyWindow));
}

}  // namespace halvo
