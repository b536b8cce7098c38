#pragma once

// The pause menu: the Menu key (Esc) opens it, centred over the game, and again closes it. Its first
// page resumes, starts the mission over, chooses another of the missions the data holds (a mission
// started from here is built as "Reload mission" builds it), opens the settings or quits. Open, it
// pauses the simulation through the game's speed (the clock's pause) and the world takes no key and no
// click; closing it gives back the pause the player had. The settings page sets the master and effects
// volumes, multisampling, full screen, the window's size, the camera's and the edge scroll's speeds and
// whether a left drag selects a squad, and leads to the key bindings, where every action's keys can be
// bound again (a key another action has is refused, and the menu says which). What changes applies at
// once and is saved to the settings file when the menu closes or its settings page is left.
//
// Its rows stand where rowCentre says, so that tests can click them. Application thread only.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <glm/vec2.hpp>
#include <optional>
#include <string>
#include <vector>

#include "halvo/view/KeyBindings.h"
#include "orvel/render/Renderer.h"

namespace orvel {
struct AppState;
}  // namespace orvel

namespace halvo {

class GameContext;
class GameSounds;
struct PlayerSettings;

class PauseMenu {
public:
    enum class Page { Main, Missions, Settings, Keys };
    enum MainRow : int { Resume, Restart, ChooseMission, OpenSettings, Quit, kMainRows };
    enum SettingsRow : int {
        MasterVolume,
        EffectsVolume,
        Multisampling,
        Fullscreen,
        WindowSize,
        CameraSpeed,
        EdgeScrollSpeed,
        SquadDrag,
        KeyBindingsRow,
        SettingsBack,
        kSettingsRows
    };
    static constexpr float kWidth = 420.0f;
    static constexpr float kRowHeight = 30.0f;
    static constexpr float kRowGap = 8.0f;
    static constexpr float kPadding = 16.0f;
    static constexpr float kHeadingHeight = 30.0f;
    // The missions page and the keys page list more than fits: their lists take the first kListRows
    // rows and scroll, their buttons the row below. A mission's button stands on the row of its place
    // in the list (the missions in the order of their names), until the list is scrolled.
    static constexpr int kListRows = 11;
    static constexpr int kListPageRows = kListRows + 1;
    // Where a click lands on a row: this far in from its left edge (on a checkbox's label too), and
    // half way down.
    static constexpr float kClickInset = 40.0f;
    // The window sizes the settings offer, besides the one the game has.
    static constexpr std::array<std::array<uint32_t, 2>, 4> kWindowSizes = {
        {{1024, 576}, {1280, 720}, {1600, 900}, {1920, 1080}}};

    // Where a click on row `row` of a page of `rows` rows lands, in a window `width` by `height`.
    static glm::vec2 rowClickPoint(int row, int rows, float width, float height);
    // The menu's outer rectangle (left, top, right, bottom) for a page of `rows` rows.
    static std::array<float, 4> frame(int rows, float width, float height);

    // `applyDisplay` puts the settings' multisampling, full screen and window size into effect;
    // `settingsFile` is where the settings are saved (nowhere when empty).
    PauseMenu(GameContext& game, GameSounds& sounds, std::filesystem::path settingsFile,
              std::function<void(const PlayerSettings&)> applyDisplay);
    ~PauseMenu();
    PauseMenu(const PauseMenu&) = delete;
    PauseMenu& operator=(const PauseMenu&) = delete;

    // Once a frame after the game's frame: the Menu key, a key to bind, and what a row asked for.
    void update(const orvel::AppState& input);
    bool isOpen() const { return open_; }
    Page page() const { return page_; }
    // Quit was chosen: the game should end.
    bool quitChosen() const { return quit_; }

    void openMenu();
    void closeMenu();

private:
    friend class orvel::RenderCallbackLink<PauseMenu>;
    enum class Choice { None, Resume, Restart, Mission, Quit };
    void render(orvel::RenderPass pass, const glm::mat4& view, const glm::mat4& projection);
    void drawMain(float width, float height);
    void drawMissions(float width, float height);
    void drawSettings(float width, float height);
    void drawKeys(float width, float height);
    void change(const PlayerSettings& settings, bool display);
    void save();
    std::vector<std::string> missionNames() const;

    GameContext& game_;
    GameSounds& sounds_;
    std::filesystem::path settingsFile_;
    std::function<void(const PlayerSettings&)> applyDisplay_;
    bool open_ = false;
    bool quit_ = false;
    bool wasPaused_ = false;
    bool unsaved_ = false;
    Page page_ = Page::Main;
    Choice choice_ = Choice::None;
    std::string chosenMission_;
    std::vector<std::string> missions_;
    // The key being bound: its action and slot.
    std::optional<std::pair<KeyAction, size_t>> binding_;
    // Why the last binding was refused, shown until the next.
    std::string refused_;
    // Last, so that the renderer no longer reaches the menu while its other members go.
    orvel::RenderCallbackLink<PauseMenu> renderCallback_;
};

}  // namespace halvo
