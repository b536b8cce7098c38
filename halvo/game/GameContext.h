#pragma once

// The game's top-level object: tells the resource managers where the game's data lives, owns the game
// world, the simulation that advances it (with the running mission), the camera, the cursor and the
// selection rectangle, and once a frame turns the mouse and keys into the player's actions: a left click
// selects the unit under the cursor, a Shift + left drag (any left drag, where the player's settings
// say so) selects the squad of units inside the rectangle, a right click on the terrain orders the
// selected unit or squad there, a right click on an enemy orders them to attack it; a click on the
// minimap is the minimap's, not the world's. Selection, camera and control groups are the player's
// view; orders are commands of the player's side (kPlayerFaction) for the next tick, which the
// simulation refuses for units of the other side: an enemy may be selected, to see its health, but not
// ordered. P and Pause pause the game, - and + slow it down and speed it up; every key is the one the
// player's settings bind. Dead units leave the selection. Application thread only.

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "halvo/ecs/EntityManager.h"
#include "halvo/view/ControlGroups.h"
#include "halvo/view/MessageFeed.h"
#include "halvo/view/Notice.h"
#include "halvo/view/PlayerActions.h"
#include "halvo/view/PlayerSettings.h"
#include "halvo/view/ScreenOverlay.h"
#include "orvel/render/Renderer.h"

namespace orvel {
struct AppState;
}  // namespace orvel

namespace halvo {

struct Ray;
struct RaycastHit;
class EngineContext;
class CameraFreeMove;
class GameWorld;
class Minimap;
class Mission;
class ObjectLooks;
class WorldDrawing;
class Simulation;
class DrawnPoses;
class Unit;
struct Command;

class GameContext {
public:
    static constexpr const char* kDefaultMission = "default";
    static constexpr const char* kDefaultTerrain = "terrains/default/default.hff";
    static constexpr const char* kCursorTexture = "gui/mouseCursor";
    // Over a living enemy the cursor shows an attack: a ring whose middle points.
    static constexpr const char* kAttackCursorTexture = "gui/attackCursor";
    static constexpr PixelPosition kAttackCursorHotSpot{16, 16};
    static constexpr float kCameraFovyDegrees = 30.0f;
    static constexpr float kCameraNear = 0.1f;
    static constexpr float kCameraFar = 1000.0f;
    // Length of the ray cast from the camera through the cursor.
    static constexpr float kPickRayLength = 1000.0f;
    // The move order's marker: a yellow (ABGR) line from the hit point one unit up.
    static constexpr uint32_t kMarkerColor = 0xFFFFFF00;
    static constexpr float kMarkerHeight = 1.0f;
    // While the right button stays down, the selection is ordered again only when the point under the
    // cursor has moved this far.
    static constexpr float kReorderDistance = 0.1f;
    // A Shift + left press released within this many pixels of where it went down is a click, which adds
    // the soldier under the cursor to the selection or takes it out; further, it is a squad's drag.
    static constexpr int32_t kClickSlop = 4;

    explicit GameContext(EngineContext* engine);
    ~GameContext();
    GameContext(const GameContext&) = delete;
    GameContext& operator=(const GameContext&) = delete;

    // Clears the world and starts the named mission (a name in missions/ or an .as file's path).
    void loadMission(const std::string& name);
    // The mission last started ("Reload mission" starts it again).
    const std::string& missionName() const { return missionName_; }
    // Once a frame before the ticks: the player's input; `frameNumber` is what the renderer's render
    // returned last frame (0 at first).
    void update(orvel::AppState& input, uint32_t frameNumber);
    // Once a frame after the ticks: what the frame shows over the world (paths, markers, health bars,
    // the minimap, the mission's end, the game's speed).
    void draw(const orvel::AppState& input);

    const glm::mat4& viewMatrix() const;
    const glm::mat4& projectionMatrix() const;

    EngineContext& engine() const { return *engine_; }
    GameWorld& world() const { return *world_; }
    CameraFreeMove& camera() const { return *camera_; }
    Minimap& minimap() const { return *minimap_; }
    Mission* mission() const;
    Simulation& simulation() const { return *simulation_; }
    DrawnPoses& drawnPoses() const { return *drawnPoses_; }
    // What draws and picks the world's objects; runGameFrame updates it before the meshes are drawn.
    ObjectLooks& objectLooks() const { return *looks_; }
    // The terrain, the tracers and the world's debug views.
    WorldDrawing& worldDrawing() const { return *worldDrawing_; }
    EntityId selectedEntity() const { return selectedEntity_; }
    // Whether a click still waits for the pick to name what is under it.
    bool clickWaiting() const { return !pendingClicks_.empty(); }
    bool dragging() const { return dragging_; }
    // The units of the last Shift drag, until a plain left press ends the squad.
    const std::vector<EntityId>& squad() const { return squad_; }
    // Orders the player's soldiers of the squad, or else the single selected soldier, to walk to
    // `point` on the ground, and marks the point.
    void orderSelectionTo(const glm::vec3& point);
    // Replaces the selection and the squad (a loaded game's); ids of no object are left out.
    void restoreSelection(EntityId selected, const std::vector<EntityId>& squad);
    ControlGroups& controlGroups() { return groups_; }
    // The selections and orders of this frame's input, for the sound's replies.
    const PlayerActions& playerActions() const { return actions_; }

    // Tells the player, on the screen for a few seconds, what could not be done or what was (see Notice.h).
    // A failure goes into the HUD's feed of messages too.
    void showNotice(std::string text, NoticeKind kind = NoticeKind::Failure);
    // The notice on the screen now; empty when there is none.
    std::string_view notice() const { return notice_.textAt(clockSeconds_); }
    NoticeKind noticeKind() const { return notice_.kind(); }
    // The latest script error (file:line: what happened), on the screen until the next reload; empty
    // when there is none.
    std::string scriptError() const;

    // The player's settings (the pause menu's): the keys, the camera's speeds, the squad drag, the volumes.
    const PlayerSettings& settings() const { return settings_; }
    void setSettings(const PlayerSettings& settings);
    // While the pause menu is open the world takes no key and no click of the player's.
    bool inputBlocked() const { return inputBlocked_; }
    void setInputBlocked(bool blocked) { inputBlocked_ = blocked; }
    // Hears of the game made again from a save's whole file: once saved (`loaded` false) or loaded (true).
    std::function<void(bool loaded, std::span<const uint8_t> save)> saveListener;
    // While a replay is watched, the player gives no commands and neither saves nor loads.
    bool watchingReplay = false;
    // Draws the watched replay's window, once a frame with the developer window.
    std::function<void()> replayWindow;
    // Starts watching the replay of a file (the developer window's "Watch replay" list); none where the
    // game cannot.
    std::function<void(const std::filesystem::path& replay)> watchReplay;
    // The folder replays are recorded into, which the list shows.
    std::filesystem::path replayFolder;
    // Whether the pointer is over a living enemy (the cursor shows an attack).
    bool overEnemy() const { return overEnemy_; }
    const MessageFeed& feed() const { return feed_; }

    // The developer tools' own flags.
    bool showStatistics = false;
    // The HUD's panel and the selection's rings (on unless the frame's benchmark measures without them).
    bool showHud = true;
    bool wireframe = false;
    bool terrainEditing = false;

private:
    // "Soldier lost" into the feed for each of the player's soldiers that died since the last look.
    void feedLostSoldiers();
    // Notes an order to the selection for presentation: the first of the player's units in it replies.
    void noteOrder();
    // What a click does once the pick has named what is under it.
    enum class ClickKind {
        Select,      // a plain click: that soldier alone, or nothing
        SelectSide,  // a double click: every soldier of its side on the screen
        Toggle,      // Shift + click: into the selection or out of it
        Order,       // a right click: an attack on the enemy there, or a move to the ground there
    };
    struct PendingClick {
        ClickKind kind = ClickKind::Select;
        PixelPosition at;
        // The pick read-back that names what is under `at` (0 until the pick points there).
        uint64_t read = 0;
    };
    static constexpr size_t kMaxPendingClicks = 8;

    void pressLeft(const orvel::AppState& input, PixelPosition at);
    void releaseLeft(PixelPosition at);
    void clickAt(PixelPosition at, ClickKind kind);
    void resolveClick(const orvel::AppState& input, ClickKind kind, PixelPosition at, EntityId picked);
    static glm::vec2 normalizedPosition(const orvel::AppState& input, PixelPosition at);
    // Makes `id` (0 for none) the single selection, its bounds shown.
    void selectSingle(EntityId id);
    // Makes `units` the selection: a single soldier, or a squad of several.
    void select(std::vector<EntityId> units);
    // Makes `units` the squad, however many (a Shift drag's).
    void selectSquad(std::vector<EntityId> units);
    // Adds `id` to the selection, or takes it out when it is in it (Shift + click).
    void toggleInSelection(EntityId id);
    // Control groups, stop and hold, the game's speed.
    void handleKeys(const orvel::AppState& input);
    // A command of the player's side for `units`, for the next tick.
    void give(Command command);
    void clearSquad();
    // The ground under the window pixel `at`, and the ray cast to find it.
    RaycastHit groundUnder(const orvel::AppState& input, PixelPosition at, Ray& ray) const;
    // Orders the selection to the ground under `at`, unless the held right button's order is already near.
    void orderMove(const orvel::AppState& input, PixelPosition at);
    // Shift + right click: a move queued after the selected soldiers' current orders.
    void queueOrder(const orvel::AppState& input, PixelPosition at);
    void drawQueuedMoves();
    void orderAttack(const Unit& enemy);
    // `id`, or 0 when it names a dead unit.
    EntityId livingOrNone(EntityId id) const;
    // The living unit `id` names if it is the player's enemy, or the player's own; null otherwise.
    Unit* enemyOfPlayer(EntityId id) const;
    Unit* playerUnit(EntityId id) const;
    // The selected units that are the player's own.
    std::vector<EntityId> ownSelectedUnits() const;
    // The squad and the single selection.
    std::vector<EntityId> selectedUnits() const;
    void dropDeadFromSelection();
    void drawSelectedPaths();
    friend class orvel::RenderCallbackLink<GameContext>;
    // Draws the cursor and the selection rectangle in the overlay pass.
    void render(orvel::RenderPass pass, const glm::mat4& view, const glm::mat4& projection);

    EngineContext* engine_;
    std::unique_ptr<GameWorld> world_;
    std::unique_ptr<WorldDrawing> worldDrawing_;
    std::unique_ptr<ObjectLooks> looks_;
    std::unique_ptr<Simulation> simulation_;
    std::unique_ptr<DrawnPoses> drawnPoses_;
    std::string missionName_ = kDefaultMission;
    std::unique_ptr<CameraFreeMove> camera_;
    std::unique_ptr<MouseCursor> cursor_;
    std::unique_ptr<MouseCursor> attackCursor_;
    bool overEnemy_ = false;
    std::unique_ptr<SelectionRectangle> selectionRectangle_;
    std::unique_ptr<Minimap> minimap_;
    PixelPosition mousePosition_;
    PixelPosition dragStart_;
    EntityId selectedEntity_ = 0;
    bool dragging_ = false;
    // Whether the current drag selects a squad (it started with Shift held, or the settings make every
    // left drag a squad's), and whether its press was a plain one that selected on its own.
    bool squadDrag_ = false;
    bool plainPress_ = false;
    // The game's own clock (the sum of frame times), which double presses are timed on.
    float clockSeconds_ = 0.0f;
    uint32_t lastWidth_ = 0, lastHeight_ = 0;
    // Clicks waiting for the pick, oldest first.
    std::deque<PendingClick> pendingClicks_;
    ControlGroups groups_;
    Notice notice_;
    MessageFeed feed_;
    // The world's events the feed has looked at.
    uint64_t eventsSeen_ = 0;
    // The number of the scripts' latest print that the notice has shown.
    uint64_t printShown_ = 0;
    DoublePress doubleClick_;
    DoublePress doubleTap_;
    static constexpr int kLeftClick = 0;
    std::vector<EntityId> squad_;
    // The move order of the right button held now, if it has been given, and its point.
    bool ordered_ = false;
    glm::vec3 orderPoint_{0.0f};
    // The single soldier ordered this frame, whose path the frame draws once the tick has it.
    EntityId orderedThisFrame_ = 0;
    PlayerActions actions_;
    PlayerSettings settings_;
    bool inputBlocked_ = false;
    // Last, so that the renderer no longer reaches the context while its other members go.
    orvel::RenderCallbackLink<GameContext> renderCallback_;
};

}  // namespace halvo
