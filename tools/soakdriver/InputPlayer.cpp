#include "InputPlayer.h"

#include <algorithm>
#include <numeric>
#include <sstream>
#include <thread>

namespace soak {

namespace {

constexpr unsigned kLeft = 1, kMiddle = 2, kRight = 3, kWheelUp = 4, kWheelDown = 5;
constexpr const char* kShift = "Shift_L";
// The free-move camera's keys.
constexpr const char* kCameraKeys[] = {"z", "q", "s", "d", "a", "e"};
// Stop, hold, pause, slower, faster, quick save and quick load.
constexpr const char* kGameKeys[] = {"space", "h", "p", "KP_Subtract", "KP_Add", "F5", "F9"};
// Opens and closes the pause menu; nothing clicks in it, so that its Quit never ends the soak early.
constexpr const char* kMenuKey = "Escape";

constexpr int kFullWidth = 1280;
constexpr int kFullHeight = 720;
constexpr int kSmallestWidth = 640;
constexpr int kSmallestHeight = 300;

constexpr Milliseconds kFirstHold{60};
constexpr Milliseconds kUncalibratedHold{250};
constexpr Milliseconds kLongestHold{4000};
// How long a click's effect may take to reach the screen: a few frames, however slow they are.
constexpr int kFramesToShow = 6;
constexpr Milliseconds kShortestWaitToShow{1500};
constexpr Milliseconds kSettleTime{5000};
constexpr int kMostRepeatedClicks = 3;

// The dark style's frames and buttons are blue over the almost black window background; text is grey
// or white, the game view behind the window grey or green.
bool isUiBlue(Rgb c) { return c.b >= 50 && c.b >= c.r + 25 && c.b >= c.g + 15; }
// The check mark is the style's bright blue; an unchecked square, even hovered or held, is darker.
bool isCheckMark(Rgb c) { return c.b >= 200 && c.r < 150; }
constexpr int kCheckMarkPixels = 12;

}  // namespace

InputPlayer::InputPlayer(XDisplay& display, uint64_t seed, bool developerTools)
    : display_(display), random_(seed), developerTools_(developerTools), hold_(kUncalibratedHold) {
    itemOrder_.resize(kDeveloperToolsItems.size());
    std::iota(itemOrder_.begin(), itemOrder_.end(), size_t(0));
}

int InputPlayer::uniform(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

Milliseconds InputPlayer::between(Milliseconds low, Milliseconds high) {
    return Milliseconds(uniform(int(low.count()), int(high.count())));
}

void InputPlayer::sleep(Milliseconds duration) { std::this_thread::sleep_for(duration); }

bool InputPlayer::fits(const Rect& rect) {
    const Size size = display_.windowSize();
    return rect.x + rect.width <= size.width && rect.y + rect.height <= size.height;
}

bool InputPlayer::looksLikeItem(const DeveloperToolsItem& item) {
    // A strip along the frame's left edge, clear of the rounded corners, the text and the check mark.
    const Rect frame = itemFrame(item);
    const int inset = 5;
    const auto pixels = display_.capture(frame.x + 1, frame.y + inset, 3, frame.height - 2 * inset);
    if (pixels.empty()) {
        return false;
    }
    const auto blue = std::count_if(pixels.begin(), pixels.end(), isUiBlue);
    return blue * 5 >= long(pixels.size()) * 4;
}

bool InputPlayer::isChecked(const DeveloperToolsItem& item) {
    const Rect frame = itemFrame(item);
    const auto pixels = display_.capture(frame.x, frame.y, frame.width, frame.height);
    return std::count_if(pixels.begin(), pixels.end(), isCheckMark) >= kCheckMarkPixels;
}

bool InputPlayer::waitForDeveloperTools(Milliseconds timeout, std::string& missing) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        parkMouse();
        missing.clear();
        for (const DeveloperToolsItem& item : kDeveloperToolsItems) {
            if (!looksLikeItem(item)) {
                missing += (missing.empty() ? "\"" : ", \"") + std::string(item.label) + "\"";
            }
        }
        if (missing.empty()) {
            return true;
        }
        if (Clock::now() >= deadline || !display_.windowAlive()) {
            return false;
        }
        sleep(Milliseconds(500));
    }
}

bool InputPlayer::calibrate() {
    const DeveloperToolsItem& probe = developerToolsItem("Terrain bounding boxes");  // harmless
    const Rect frame = itemFrame(probe);
    auto toggle = [&](bool wanted) {
        click(kLeft, frame.x + frame.width / 2, frame.y + frame.height / 2, hold_);
        parkMouse();
        const auto until = Clock::now() + std::max(kShortestWaitToShow, hold_ * kFramesToShow);
        while (Clock::now() < until) {
            if (isChecked(probe) == wanted) {
                return true;
            }
            sleep(Milliseconds(50));
        }
        return isChecked(probe) == wanted;
    };
    // The first frames load the mission and compile shaders; they are slower than the game's usual ones.
    sleep(kSettleTime);
    parkMouse();
    const bool initially = isChecked(probe);
    for (hold_ = kFirstHold; hold_ <= kLongestHold; hold_ *= 2) {
        // Both ways at the same hold, so that one lucky frame does not decide it.
        const bool state = isChecked(probe);
        if (toggle(!state) && toggle(state)) {
            hold_ = hold_ * 3 / 2;
            if (isChecked(probe) != initially) {
                toggle(initially);
            }
            return true;
        }
    }
    return false;
}

void InputPlayer::parkMouse() {
    const Size size = display_.windowSize();
    display_.moveMouse(std::max(0, size.width - 10), std::max(0, size.height - 10));
    mouseX_ = std::max(0, size.width - 10);
    mouseY_ = std::max(0, size.height - 10);
    sleep(Milliseconds(30));
}

void InputPlayer::gamePoint(int& x, int& y) {
    const Size size = display_.windowSize();
    const Rect keepOut = keepOutArea();
    const int width = std::max(size.width, 1), height = std::max(size.height, 1);
    for (int attempt = 0; attempt < 32; ++attempt) {
        x = uniform(0, width - 1);
        y = uniform(0, height - 1);
        if (!keepOut.contains(x, y)) {
            return;
        }
    }
    // A window so small that the developer window covers it: its bottom right corner.
    x = width - 1;
    y = height - 1;
}

void InputPlayer::pressButton(unsigned button, bool down) {
    display_.button(button, down);
    if (down) {
        heldButtons_.push_back(button);
    } else {
        heldButtons_.erase(std::remove(heldButtons_.begin(), heldButtons_.end(), button), heldButtons_.end());
    }
}

void InputPlayer::pressKey(const std::string& keysym, bool down) { display_.key(keysym, down); }

void InputPlayer::glide(int toX, int toY, int steps, Milliseconds stepDelay) {
    const int fromX = mouseX_, fromY = mouseY_;
    for (int i = 1; i <= steps; ++i) {
        mouseX_ = fromX + (toX - fromX) * i / steps;
        mouseY_ = fromY + (toY - fromY) * i / steps;
        display_.moveMouse(mouseX_, mouseY_);
        sleep(stepDelay);
    }
}

void InputPlayer::click(unsigned button, int x, int y, Milliseconds held) {
    mouseX_ = x;
    mouseY_ = y;
    display_.moveMouse(x, y);
    // The pointer reaches a frame of its own before the press, as a player's hand would.
    sleep(hold_);
    pressButton(button, true);
    sleep(held);
    pressButton(button, false);
    // And stays there until a frame has seen the release: the game samples the mouse once a frame, and
    // the developer tools take a click on the release over the item.
    sleep(hold_);
}

void InputPlayer::drag(unsigned button, Milliseconds atLeast) {
    int x, y;
    gamePoint(x, y);
    glide(x, y, 1, Milliseconds(20));
    pressButton(button, true);
    const Size size = display_.windowSize();
    const int steps = uniform(3, 30);
    const Milliseconds stepDelay = std::max(between(Milliseconds(5), Milliseconds(60)), atLeast / steps);
    // Drags end anywhere in the window, over the developer window too.
    glide(uniform(0, std::max(size.width - 1, 0)), uniform(0, std::max(size.height - 1, 0)), steps, stepDelay);
    sleep(between(Milliseconds(0), hold_));
    pressButton(button, false);
}

void InputPlayer::releaseDueKeys(bool all) {
    const auto now = Clock::now();
    for (auto it = heldKeys_.begin(); it != heldKeys_.end();) {
        if (all || it->release <= now) {
            pressKey(it->keysym, false);
            it = heldKeys_.erase(it);
        } else {
            ++it;
        }
    }
}

void InputPlayer::releaseAll() {
    releaseDueKeys(true);
    while (!heldButtons_.empty()) {
        pressButton(heldButtons_.back(), false);
    }
    if (shiftHeld_) {
        pressKey(kShift, false);
        shiftHeld_ = false;
    }
    display_.flush();
}

void InputPlayer::resizeWindow() {
    int width = kFullWidth, height = kFullHeight;
    const int choice = uniform(0, 9);
    if (choice >= 5) {
        width = uniform(kSmallestWidth, kFullWidth);
        // Mostly the window's own shape; sometimes another one, which the game corrects.
        height = choice >= 8 ? uniform(kSmallestHeight, kFullHeight) : width * kFullHeight / kFullWidth;
    }
    display_.resize(width, height);
    sleep(between(Milliseconds(100), Milliseconds(400)));
}

void InputPlayer::clickItem(const DeveloperToolsItem& item) {
    const Rect frame = itemFrame(item);
    if (!fits(frame)) {
        // Lower items are cut off in a small window; the player makes it larger first.
        display_.resize(kFullWidth, kFullHeight);
        sleep(std::max(Milliseconds(500), hold_ * 2));
        ++counts_["resize"];
    }
    click(kLeft, frame.x + frame.width / 2, frame.y + frame.height / 2, hold_);
    ++counts_["\"" + std::string(item.label) + "\""];
    // Off the window again, so that the next random click does not land on it.
    int x, y;
    gamePoint(x, y);
    glide(x, y, 2, Milliseconds(20));
}

void InputPlayer::act(Action action) {
    int x, y;
    switch (action) {
        case Action::Move:
            gamePoint(x, y);
            glide(x, y, uniform(1, 20), between(Milliseconds(5), Milliseconds(40)));
            ++counts_["move"];
            break;
        case Action::LeftClick:
        case Action::RightClick:
            gamePoint(x, y);
            click(action == Action::LeftClick ? kLeft : kRight, x, y, between(hold_, hold_ * 3));
            ++counts_[action == Action::LeftClick ? "left click" : "right click"];
            break;
        case Action::LeftDrag:
            drag(kLeft, hold_ * 2);
            ++counts_["left drag"];
            break;
        case Action::RightDrag:
            drag(kRight, hold_ * 2);
            ++counts_["right drag"];
            break;
        case Action::MiddleDrag:
            drag(kMiddle, hold_ * 2);
            ++counts_["middle drag"];
            break;
        case Action::ShiftDrag:
            pressKey(kShift, true);
            shiftHeld_ = true;
            sleep(hold_);
            drag(kLeft, hold_ * 2);
            sleep(between(Milliseconds(0), hold_));
            pressKey(kShift, false);
            shiftHeld_ = false;
            ++counts_["shift drag"];
            break;
        case Action::Wheel: {
            gamePoint(x, y);
            glide(x, y, 1, Milliseconds(20));
            const unsigned direction = uniform(0, 1) != 0 ? kWheelUp : kWheelDown;
            for (int notch = uniform(1, 5); notch > 0; --notch) {
                display_.button(direction, true);
                display_.button(direction, false);
                sleep(between(Milliseconds(5), Milliseconds(60)));
            }
            ++counts_["wheel"];
            break;
        }
        case Action::CameraKey: {
            const std::string key = kCameraKeys[uniform(0, int(std::size(kCameraKeys)) - 1)];
            const bool held =
                std::any_of(heldKeys_.begin(), heldKeys_.end(), [&](const HeldKey& k) { return k.keysym == key; });
            if (!held) {
                pressKey(key, true);
                heldKeys_.push_back({key, Clock::now() + between(hold_, Milliseconds(3000))});
                ++counts_["camera key"];
            }
            break;
        }
        case Action::Resize:
            resizeWindow();
            ++counts_["resize"];
            break;
        case Action::DeveloperTools:
            if (nextItem_ == 0) {
                std::shuffle(itemOrder_.begin(), itemOrder_.end(), random_);
            }
            // Sometimes the same one again and again, while what the first click started is still running.
            for (int repeat = uniform(1, kMostRepeatedClicks); repeat > 0; --repeat) {
                clickItem(kDeveloperToolsItems[itemOrder_[nextItem_]]);
            }
            nextItem_ = (nextItem_ + 1) % itemOrder_.size();
            break;
        case Action::GameKey: {
            const std::string key = kGameKeys[uniform(0, int(std::size(kGameKeys)) - 1)];
            pressKey(key, true);
            sleep(hold_);
            pressKey(key, false);
            ++counts_["key " + key];
            break;
        }
        case Action::PauseMenu:
            for (int press = 0; press < 2; ++press) {
                pressKey(kMenuKey, true);
                sleep(hold_);
                pressKey(kMenuKey, false);
                sleep(between(hold_, std::max(hold_ * 4, Milliseconds(1000))));
            }
            ++counts_["pause menu"];
            break;
    }
}

bool InputPlayer::play(Clock::time_point deadline) {
    // Every button and checkbox once to begin with.
    for (size_t i = 0; developerTools_ && i < kDeveloperToolsItems.size() && Clock::now() < deadline; ++i) {
        if (!display_.windowAlive()) {
            return false;
        }
        act(Action::DeveloperTools);
        sleep(between(Milliseconds(0), hold_));
    }
    struct Choice {
        Action action;
        int weight;
    };
    static constexpr Choice kChoices[] = {
        {Action::Move, 16},      {Action::LeftClick, 10}, {Action::RightClick, 8},      {Action::LeftDrag, 8},
        {Action::RightDrag, 6},  {Action::MiddleDrag, 6}, {Action::ShiftDrag, 5},       {Action::Wheel, 6},
        {Action::CameraKey, 12}, {Action::Resize, 3},     {Action::DeveloperTools, 14}, {Action::GameKey, 4},
        {Action::PauseMenu, 2},
    };
    std::vector<int> weights;
    for (const Choice& choice : kChoices) {
        weights.push_back(choice.weight);
    }
    std::discrete_distribution<size_t> pick(weights.begin(), weights.end());
    while (Clock::now() < deadline) {
        releaseDueKeys(false);
        if (!display_.windowAlive()) {
            return false;
        }
        const Action action = kChoices[pick(random_)].action;
        if (action != Action::DeveloperTools || developerTools_) {
            act(action);
        }
        sleep(between(Milliseconds(0), Milliseconds(150)));
    }
    return display_.windowAlive();
}

std::string InputPlayer::summary() const {
    std::ostringstream out;
    for (const auto& [name, count] : counts_) {
        out << "  " << name << ": " << count << "\n";
    }
    return out.str();
}

}  // namespace soak
