#pragma once

#include <atomic>
#include <cstdint>

#include "orvel/core/Allocator.h"
#include "orvel/platform/Input.h"

namespace orvel {

enum class EventType : uint32_t {
    Exit = 0,
    Gamepad = 2,
    Char = 3,
    Key = 4,
    Mouse = 5,
    Axis = 7,
    Size = 8,
    // The window's keyboard focus or the pointer's presence in it changed.
    Focus = 9,
};

constexpr uint16_t kInvalidWindow = 0xFFFF;

// One record from the message thread to the application thread.
struct Event {
    EventType type = EventType::Exit;
    uint16_t window = kInvalidWindow;
    union {
        struct {
            uint16_t pad;
            bool connected;
        } gamepad;
        struct {
            uint8_t length;
            uint8_t utf8[4];
        } character;
        struct {
            Key key;
            uint8_t modifiers;
            bool down;
        } key;
        struct {
            int32_t x, y, wheel;
            MouseButton button;
            bool down;
            bool move;
        } mouse;
        struct {
            uint16_t pad;
            int32_t axis;
            int32_t value;
        } axis;
        struct {
            uint32_t width, height;
        } size;
        struct {
            bool focused;        // the window has the keyboard focus
            bool pointerInside;  // the pointer is over the window
        } focus;
    };

    Event() : mouse{} {}

    static Event exit();
    static Event keyEvent(uint16_t window, Key key, uint8_t modifiers, bool down);
    static Event mouseEvent(uint16_t window, int32_t x, int32_t y, int32_t wheel, MouseButton button, bool down,
                            bool move);
    static Event sizeEvent(uint16_t window, uint32_t width, uint32_t height);
    static Event focusEvent(uint16_t window, bool focused, bool pointerInside);
    static Event gamepadEvent(uint16_t pad, bool connected);
    static Event axisEvent(uint16_t pad, int32_t axis, int32_t value);
    static Event charEvent(uint16_t window, const uint8_t* utf8, uint8_t length);
};

// Lock-free single-producer single-consumer queue: a linked list with a divider. The producer
// frees the nodes the consumer has passed; only `last` and `divider` are shared, each exchanged
// atomically.
class EventQueue {
public:
    explicit EventQueue(Allocator& allocator = defaultAllocator());
    ~EventQueue();
    EventQueue(const EventQueue&) = delete;
    EventQueue& operator=(const EventQueue&) = delete;

    // Producer (message thread) only.
    void push(const Event& event);
    // Consumer (application thread) only. False when empty.
    bool pop(Event& event);

private:
    struct Node {
        Event event;
        Node* next = nullptr;
    };
    Node* newNode(const Event& event);
    void deleteNode(Node* node);

    Allocator& allocator_;
    Node* first_;
    std::atomic<Node*> divider_;
    std::atomic<Node*> last_;
};

}  // namespace orvel
