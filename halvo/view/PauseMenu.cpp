/*
 * Shows the pause menu and carries out what the player picks in it. Drawing and acting are split:
 * render() draws the current page and only notes a choice to resume, load a mission or quit, and
 * the next update() carries it out. Edits to the settings are made on a copy and go through
 * change(), which stores them and marks them unsaved; save() writes them later, when the menu
 * closes, the settings page is left or the menu is destroyed. While a key is being rebound,
 * update() gives the key presses to the binding and not to the menu key.
 */
#include "halvo/view/PauseMenu.h"

#include <imgui.h>

#include <algorithm>
#include <system_error>

#include "halvo/game/EngineContext.h"
#include "halvo/game/GameContext.h"
#include "halvo/sim/Simulation.h"
#include "halvo/view/GameSounds.h"
#include "halvo/view/PlayerSettings.h"
#include "orvel/platform/Platform.h"

namespace halvo {

namespace {

// The missions of the data's missions/ folder (the working directory's).
constexpr const char* kMissionFolder = "missions";
constexpr const char* kMissionExtension = ".as";
constexpr uint32_t kRefusedColour = 0xFF5050FF;  // ABGR
constexpr float kKeyButtonWidth = 90.0f;
constexpr const char* kMultisampleLabels[] = {"Automatic", "Off", "2x", "4x", "8x"};
// Runs in step with kMultisampleLabels: the index the combo returns picks from both, so they must
// change together. No value means automatic, which differs from 0, off.
constexpr std::optional<uint32_t> kMultisampleChoices[] = {std::nullopt, 0u, 2u, 4u, 8u};
constexpr ImGuiWindowFlags kMenuFlags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                        ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse |
                                        ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoScrollbar;

// `rows` is the page's whole number of rows, needed because the frame is centred and its top moves
// with its height. The width passed is 0, as the top doesn't depend on it.
float rowTop(int row, int rows, float height) {
    return PauseMenu::frame(rows, 0.0f, height)[1] + PauseMenu::kPadding + PauseMenu::kHeadingHeight +
           float(row) * (PauseMenu::kRowHeight + PauseMenu::kRowGap);
}

float rowLeft(float width) { return (width - PauseMenu::kWidth) * 0.5f + PauseMenu::kPadding; }

constexpr float rowWidth() { return PauseMenu::kWidth - 2.0f * PauseMenu::kPadding; }

// Places the next item on the row, its frame centred in the row's height (`x` in from the row's left).
void placeOnRow(int row, int rows, float width, float height, float x = 0.0f) {
    // A row of 40 with a frame of 24 gives an inset of 8.
    const float inset = (PauseMenu::kRowHeight - ImGui::GetFrameHeight()) * 0.5f;
    ImGui::SetCursorScreenPos(ImVec2(rowLeft(width) + x, rowTop(row, rows, height) + inset));
}

bool rowButton(const char* label, int row, int rows, float width, float height) {
    ImGui::SetCursorScreenPos(ImVec2(rowLeft(width), rowTop(row, rows, height)));
    return ImGui::Button(label, ImVec2(rowWidth(), PauseMenu::kRowHeight));
}

// A label on the row's left, and the next item on its right half.
void labelled(const char* label, int row, int rows, float width, float height) {
    placeOnRow(row, rows, width, height);
    // Lowers the plain text to the baseline of the framed item that follows on the same row.
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(label);
    placeOnRow(row, rows, width, height, rowWidth() * 0.5f);
    ImGui::SetNextItemWidth(rowWidth() * 0.5f);
}

void heading(const char* text, int rows, float width, float height) {
    ImGui::SetCursorScreenPos(ImVec2(rowLeft(width), PauseMenu::frame(rows, width, height)[1] + PauseMenu::kPadding));
    ImGui::TextUnformatted(text);
}

// Begins the menu's window, framed for a page of `rows` rows.
void beginWindow(int rows, float width, float height) {
    const std::array<float, 4> f = PauseMenu::frame(rows, width, height);
    // Set on every frame, so the menu stays centred when the display's size changes. Each page
    // that calls this must end the window itself.
    ImGui::SetNextWindowPos(ImVec2(f[0], f[1]), ImGuiCond_Always);
    ImGui::SetNextWindowSize(ImVec2(f[2] - f[0], f[3] - f[1]), ImGuiCond_Always);
    ImGui::SetNextWindowFocus();
    ImGui::Begin("Pause menu", nullptr, kMenuFlags);
}

}  // namespace

// Returns left, top, right and bottom. Three rows take three row heights and two gaps; the max
// keeps a page of no rows from counting a negative gap.
std::array<float, 4> PauseMenu::frame(int rows, float width, float height) {
    const float inner = kHeadingHeight + float(rows) * kRowHeight + float(std::max(rows - 1, 0)) * kRowGap;
    const float outer = inner + 2.0f * kPadding;
    const float left = (width - kWidth) * 0.5f, top = (height - outer) * 0.5f;
    return {left, top, left + kWidth, top + outer};
}

// Built from the same rowLeft and rowTop that place the rows, so the point follows any change to
// the layout.
glm::vec2 PauseMenu::rowClickPoint(int row, int rows, float width, float height) {
    return {rowLeft(width) + kClickInset, rowTop(row, rows, height) + kRowHeight * 0.5f};
}

// An empty `settingsFile` means the player settings are never written from here, and an empty
// `applyDisplay` is skipped.
PauseMenu::PauseMenu(GameContext& game, GameSounds& sounds, std::filesystem::path settingsFile,
                     std::function<void(const PlayerSettings&)> applyDisplay)
    : game_(game),
      sounds_(sounds),
      settingsFile_(std::move(settingsFile)),
      applyDisplay_(std::move(applyDisplay)),
      renderCallback_(game.engine().renderer(), this) {}

PauseMenu::~PauseMenu() { save(); }

void PauseMenu::openMenu() {
    // A second opening would record the menu's own pause in wasPaused_, and closing would then
    // leave the clock stopped.
    if (open_) return;
    open_ = true;
    page_ = Page::Main;
    TickClock& clock = game_.simulation().clock();
    // Kept so that a clock paused before the menu opened stays paused after it closes.
    wasPaused_ = clock.paused();
    clock.setPaused(true);
    game_.setInputBlocked(true);
}

void PauseMenu::closeMenu() {
    if (!open_) return;
    open_ = false;
    // An unfinished rebinding must not take the first key pressed when the menu next opens.
    binding_.reset();
    refused_.clear();
    game_.simulation().clock().setPaused(wasPaused_);
    game_.setInputBlocked(false);
    save();
}

void PauseMenu::save() {
    // Comes before the early return, because volume changes are saved through sounds_ whether or
    // not unsaved_ is set.
    sounds_.save();
    if (!unsaved_ || settingsFile_.empty()) return;
    unsaved_ = false;
    writePlayerSettings(settingsFile_, game_.settings());
}

void PauseMenu::change(const PlayerSettings& settings, bool display) {
    // The settings pages hand in their copy on every frame they are drawn; an unchanged one stops
    // here, without reaching the display or marking anything to be written.
    if (settings == game_.settings()) return;
    game_.setSettings(settings);
    if (display && applyDisplay_) applyDisplay_(settings);
    unsaved_ = true;
}

std::vector<std::string> PauseMenu::missionNames() const {
    std::vector<std::string> names;
    std::error_code error;
    // A folder that can't be opened gives an empty list, and an error on the way ends the list
    // with the names found so far. The error code keeps both from throwing.
    for (std::filesystem::directory_iterator it(kMissionFolder, error), end; !error && it != end; it.increment(error)) {
        if (it->path().extension() == kMissionExtension) names.push_back(it->path().stem().string());
    }
    // A directory is walked in no specified order.
    std::sort(names.begin(), names.end());
    return names;
}

void PauseMenu::update(const orvel::AppState& input) {
    // Returns before choice_ is taken, so a noted choice waits for an update that has a keyboard.
    if (input.keyboard == nullptr) return;
    const orvel::Keyboard& keys = *input.keyboard;
    if (binding_) {
        for (size_t k = 1; k < size_t(orvel::Key::Count); ++k) {
            const orvel::Key key = orvel::Key(k);
            // A modifier or a pad's button alone binds nothing: the menu waits on.
            if (!bindableKey(key) || !keys.wasPressed(key)) continue;
            // Bound on a copy, so a refused key leaves the stored settings as they were. drawKeys
            // shows whatever text bind left in refused_.
            PlayerSettings settings = game_.settings();
            refused_.clear();
            if (settings.keys.bind(binding_->first, binding_->second, key, refused_)) change(settings, false);
            // One key ends the wait, accepted or refused; to try again the player clicks the slot
            // again.
            binding_.reset();
            break;
        }
    } else if (game_.settings().keys.pressed(keys, KeyAction::Menu)) {
        // Closes the menu from whichever page is shown, without stepping back through them.
        open_ ? closeMenu() : openMenu();
    }
    // Taken and cleared in one step, so a click is carried out once. If the menu key has just
    // closed the menu, the closeMenu calls below do nothing.
    const Choice choice = std::exchange(choice_, Choice::None);
    switch (choice) {
        case Choice::None: break;
        case Choice::Resume: closeMenu(); break;
        case Choice::Restart:
            game_.loadMission(std::string(game_.missionName()));
            closeMenu();
            break;
        case Choice::Mission:
            game_.loadMission(chosenMission_);
            closeMenu();
            break;
        case Choice::Quit:
            // Closing first saves the settings before quit_ is raised.
            closeMenu();
            quit_ = true;
            break;
    }
}

void PauseMenu::render(orvel::RenderPass pass, const glm::mat4&, const glm::mat4&) {
    // ImGui can't be called without a context, so the menu is simply not drawn then.
    if (pass != orvel::RenderPass::DeveloperUi || !open_ || ImGui::GetCurrentContext() == nullptr) return;
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    // A button that changes page_ takes effect on the next frame, since the page to draw is
    // already chosen here.
    switch (page_) {
        case Page::Main: drawMain(display.x, display.y); break;
        case Page::Missions: drawMissions(display.x, display.y); break;
        case Page::Settings: drawSettings(display.x, display.y); break;
        case Page::Keys: drawKeys(display.x, display.y); break;
    }
}

void PauseMenu::drawMain(float width, float height) {
    beginWindow(kMainRows, width, height);
    heading("Paused", kMainRows, width, height);
    if (rowButton("Resume", Resume, kMainRows, width, height)) choice_ = Choice::Resume;
    if (rowButton("Restart the mission", Restart, kMainRows, width, height)) choice_ = Choice::Restart;
    if (rowButton("Choose a mission", ChooseMission, kMainRows, width, height)) {
        // The folder is read once, on entering the page, not on each frame the list is drawn.
        missions_ = missionNames();
        page_ = Page::Missions;
    }
    if (rowButton("Settings", OpenSettings, kMainRows, width, height)) page_ = Page::Settings;
    if (rowButton("Quit", Quit, kMainRows, width, height)) choice_ = Choice::Quit;
    ImGui::End();
}

void PauseMenu::drawMissions(float width, float height) {
    beginWindow(kListPageRows, width, height);
    heading("Choose a mission", kListPageRows, width, height);
    ImGui::SetCursorScreenPos(ImVec2(rowLeft(width), rowTop(0, kListPageRows, height)));
    // Eight list rows would span eight heights and eight gaps between the two tops; taking one gap
    // off ends the list at its last row. The row after it holds the Back button.
    const float listHeight = rowTop(kListRows, kListPageRows, height) - rowTop(0, kListPageRows, height) - kRowGap;
    ImGui::BeginChild("missions", ImVec2(rowWidth(), listHeight));
    for (size_t i = 0; i < missions_.size(); ++i) {
        // Positions are relative to the child window's content, so the buttons move with its
        // scrolling.
        ImGui::SetCursorPosY(float(i) * (kRowHeight + kRowGap));
        // The label is also the button's ImGui id, so names must differ; stems of files in one
        // folder with one extension do. The negative width is measured from the list's right edge.
        if (ImGui::Button(missions_[i].c_str(), ImVec2(-1.0f, kRowHeight))) {
            chosenMission_ = missions_[i];
            choice_ = Choice::Mission;
        }
    }
    if (missions_.empty()) ImGui::TextUnformatted("The game's data holds no mission.");
    ImGui::EndChild();
    if (rowButton("Back", kListRows, kListPageRows, width, height)) page_ = Page::Main;
    ImGui::End();
}

void PauseMenu::drawSettings(float width, float height) {
    constexpr int rows = kSettingsRows;
    beginWindow(rows, width, height);
    heading("Settings", rows, width, height);
    PlayerSettings settings = game_.settings();

    orvel::SoundVolumes volumes = settings.volumes;
    labelled("Master volume", MasterVolume, rows, width, height);
    bool edited = ImGui::SliderFloat("##master", &volumes.master, 0.0f, 1.0f);
    // These queries are about the item submitted last, so they must follow their own slider
    // directly.
    bool held = ImGui::IsItemActive();
    bool released = ImGui::IsItemDeactivatedAfterEdit();
    labelled("Effects volume", EffectsVolume, rows, width, height);
    // The slider stands before the `||` so that it is always called. The other way round, it would
    // vanish on each frame in which the master volume was edited.
    edited =
        ImGui::SliderFloat("##effects", &volumes.category[size_t(orvel::SoundCategory::Effects)], 0.0f, 1.0f) || edited;
    held = held || ImGui::IsItemActive();
    released = released || ImGui::IsItemDeactivatedAfterEdit();
    if (edited) sounds_.setVolumes(volumes, held);
    // Saved when the slider is let go, not on each frame of the drag.
    if (released) sounds_.save();
    // Read back from sounds_, so that change() below stores the volumes it now holds.
    settings.volumes = sounds_.volumes();

    labelled("Multisampling", Multisampling, rows, width, height);
    const auto chosen = std::find(std::begin(kMultisampleChoices), std::end(kMultisampleChoices), settings.multisample);
    // A setting of 4 gives index 3, "4x". One that isn't among the choices gives 5, past the last
    // label: the combo shows no label and the setting stays until the player picks one.
    int sampling = int(chosen - std::begin(kMultisampleChoices));
    if (ImGui::Combo("##multisampling", &sampling, kMultisampleLabels, int(std::size(kMultisampleLabels)))) {
        settings.multisample = kMultisampleChoices[sampling];
    }

    placeOnRow(Fullscreen, rows, width, height);
    ImGui::Checkbox("Full screen", &settings.fullscreen);

    labelled("Window size", WindowSize, rows, width, height);
    // A size that isn't in kWindowSizes still shows as the current one, with no entry of the list
    // marked.
    const std::string current = std::to_string(settings.width) + "x" + std::to_string(settings.height);
    if (ImGui::BeginCombo("##window", current.c_str())) {
        for (const auto& [w, h] : kWindowSizes) {
            const std::string size = std::to_string(w) + "x" + std::to_string(h);
            if (ImGui::Selectable(size.c_str(), size == current)) {
                settings.width = w;
                settings.height = h;
            }
        }
        ImGui::EndCombo();
    }

    labelled("Camera speed", CameraSpeed, rows, width, height);
    // AlwaysClamp also holds a typed value to the range, not just a dragged one.
    ImGui::SliderFloat("##camera", &settings.cameraSpeed, PlayerSettings::kMinimumSpeed,
                       PlayerSettings::kMaximumCameraSpeed, "%.1f", ImGuiSliderFlags_AlwaysClamp);
    labelled("Edge scroll speed", EdgeScrollSpeed, rows, width, height);
    ImGui::SliderFloat("##edge", &settings.edgeScrollSpeed, PlayerSettings::kMinimumSpeed,
                       PlayerSettings::kMaximumEdgeScrollSpeed, "%.1f", ImGuiSliderFlags_AlwaysClamp);

    placeOnRow(SquadDrag, rows, width, height);
    ImGui::Checkbox("A left drag selects a squad", &settings.squadDrag);

    const PlayerSettings& before = game_.settings();
    // Compared before change() replaces the stored settings. Only these four fields reach the
    // display, so moving a speed slider doesn't apply it again.
    const bool display = settings.multisample != before.multisample || settings.fullscreen != before.fullscreen ||
                         settings.width != before.width || settings.height != before.height;
    change(settings, display);

    if (rowButton("Key bindings", KeyBindingsRow, rows, width, height)) page_ = Page::Keys;
    if (rowButton("Back", SettingsBack, rows, width, height)) {
        save();
        page_ = Page::Main;
    }
    ImGui::End();
}

void PauseMenu::drawKeys(float width, float height) {
    beginWindow(kListPageRows, width, height);
    heading("Key bindings", kListPageRows, width, height);
    ImGui::SetCursorScreenPos(ImVec2(rowLeft(width), rowTop(0, kListPageRows, height)));
    const float listHeight = rowTop(kListRows, kListPageRows, height) - rowTop(0, kListPageRows, height) - kRowGap;
    ImGui::BeginChild("keys", ImVec2(rowWidth(), listHeight));
    ImGui::TextWrapped("Click a key, then press the new one; a right click leaves it free.");
    if (!refused_.empty()) ImGui::TextColored(ImColor(ImU32(kRefusedColour)), "%s", refused_.c_str());
    PlayerSettings settings = game_.settings();
    for (size_t a = 0; a < kKeyActionCount; ++a) {
        const KeyAction action = KeyAction(a);
        // Many buttons can carry the same label, such as "-", so the action and the slot together
        // make each id unique.
        ImGui::PushID(int(a));
        ImGui::AlignTextToFramePadding();
        ImGui::TextUnformatted(keyActionLabel(action));
        for (size_t slot = 0; slot < KeyBindings::kKeysPerAction; ++slot) {
            // Columns are counted from the right edge: with two slots, the first starts two
            // button-and-gap widths in from it and the second one.
            ImGui::SameLine(rowWidth() - float(KeyBindings::kKeysPerAction - slot) * (kKeyButtonWidth + kRowGap));
            ImGui::PushID(int(slot));
            const bool waiting = binding_ && binding_->first == action && binding_->second == slot;
            const orvel::Key key = settings.keys.keys(action)[slot];
            const char* label = waiting ? "press a key" : (key == orvel::Key::None ? "-" : keyName(key));
            if (ImGui::Button(label, ImVec2(kKeyButtonWidth, 0.0f))) {
                // Clicking another slot moves the wait there; the key itself is taken in update().
                binding_ = std::make_pair(action, slot);
                refused_.clear();
            }
            if (ImGui::IsItemClicked(ImGuiMouseButton_Right)) {
                refused_.clear();
                // Clears the slot in the copy only; the change() after the loop stores it.
                settings.keys.bind(action, slot, orvel::Key::None, refused_);
                binding_.reset();
            }
            ImGui::PopID();
        }
        ImGui::PopID();
    }
    // Comes before the Defaults button, which starts from the stored settings and so must find
    // this frame's edits there.
    change(settings, false);
    ImGui::EndChild();
    ImGui::SetCursorScreenPos(ImVec2(rowLeft(width), rowTop(kListRows, kListPageRows, height)));
    const float half = (rowWidth() - kRowGap) * 0.5f;
    if (ImGui::Button("Defaults", ImVec2(half, kRowHeight))) {
        PlayerSettings defaults = game_.settings();
        // Only the keys go back to their defaults; the other settings are kept.
        defaults.keys = KeyBindings();
        change(defaults, false);
        binding_.reset();
        refused_.clear();
    }
    ImGui::SameLine(0.0f, kRowGap);
    if (ImGui::Button("Back", ImVec2(half, kRowHeight))) {
        // Otherwise the next key pressed on the settings page would still be bound.
        binding_.reset();
        page_ = Page::Settings;
    }
    ImGui::End();
}

}  // namespace halvo
