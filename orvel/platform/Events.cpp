/*
 * Builds event records and hands them from one producer thread to one consumer thread through a
 * linked list. first_ is the oldest node not yet freed, divider_ the last one consumed and last_
 * the newest, so the nodes before the divider are spent and those after it are waiting. push
 * appends and frees spent nodes while pop only moves the divider, which keeps allocation and
 * freeing on the producer's side until destruction.
 */
#include "orvel/platform/Events.h"

#include <cstring>
#include <new>

namespace orvel {

Event Event::exit() { return Event(); }

Event Event::keyEvent(uint16_t window, Key key, uint8_t modifiers, bool down) {
    Event e;
    e.type = EventType::Key;
    e.window = window;
    e.key = {key, modifiers, down};
    return e;
}

Event Event::mouseEvent(uint16_t window, int32_t x, int32_t y, int32_t wheel, MouseButton button, bool down,
                        bool move) {
    Event e;
    e.type = EventType::Mouse;
    e.window = window;
    e.mouse = {x, y, wheel, button, down, move};
    return e;
}

Event Event::sizeEvent(uint16_t window, uint32_t width, uint32_t height) {
    Event e;
    e.type = EventType::Size;
    e.window = window;
    e.size = {width, height};
    return e;
}

Event Event::focusEvent(uint16_t window, bool focused, bool pointerInside) {
    Event e;
    e.type = EventType::Focus;
    e.window = window;
    e.focus = {focused, pointerInside};
    return e;
}

Event Event::gamepadEvent(uint16_t pad, bool connected) {
    Event e;
    e.type = EventType::Gamepad;
    e.window = 0;
    e.gamepad = {pad, connected};
    return e;
}

Event Event::axisEvent(uint16_t pad, int32_t axis, int32_t value) {
    Event e;
    e.type = EventType::Axis;
    e.window = 0;
    e.axis = {pad, axis, value};
    return e;
}

Event Event::charEvent(uint16_t window, const uint8_t* utf8, uint8_t length) {
    Event e;
    e.type = EventType::Char;
    e.window = window;
    // Cut to the four bytes the record can hold; bytes beyond the length stay zero.
    e.character.length = length > 4 ? 4 : length;
    std::memset(e.character.utf8, 0, 4);
    std::memcpy(e.character.utf8, utf8, e.character.length);
    return e;
}

EventQueue::EventQueue(Allocator& allocator) : allocator_(allocator) {
    // A dummy node, so that divider_ and last_ have something to point at in an empty queue. Its
    // event is not popped.
    first_ = newNode(Event());
    divider_.store(first_);
    last_.store(first_);
}

// Both threads must be done with the queue. The node at the divider is freed here too.
EventQueue::~EventQueue() {
    Event ignored;
    while (pop(ignored)) {
    }
    while (first_ != nullptr) {
        Node* next = first_->next;
        deleteNode(first_);
        first_ = next;
    }
}

EventQueue::Node* EventQueue::newNode(const Event& event) {
    void* memory = allocator_.alloc(sizeof(Node), alignof(Node));
    return new (memory) Node{event, nullptr};
}

void EventQueue::deleteNode(Node* node) {
    node->~Node();
    allocator_.free(node, alignof(Node));
}

void EventQueue::push(const Event& event) {
    Node* node = newNode(event);
    Node* last = last_.load(std::memory_order_relaxed);
    // Linked before last_ is published: the consumer follows next only after it has seen last_
    // move past the divider.
    last->next = node;
    last_.exchange(node, std::memory_order_acq_rel);
    // Free what the consumer has moved past.
    Node* divider = divider_.load(std::memory_order_acquire);
    // The divider node itself stays, because the consumer still has to read its next.
    while (first_ != divider) {
        Node* next = first_->next;
        deleteNode(first_);
        first_ = next;
    }
}

bool EventQueue::pop(Event& event) {
    Node* divider = divider_.load(std::memory_order_relaxed);
    if (divider == last_.load(std::memory_order_acquire)) {
        return false;
    }
    Node* next = divider->next;
    event = next->event;
    // From here the producer may free the old divider node, so its next had to be read first. The
    // popped node lives on as the new divider.
    divider_.exchange(next, std::memory_order_acq_rel);
    return true;
}

}  // namespace orvel
