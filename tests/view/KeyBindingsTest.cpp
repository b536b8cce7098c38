// The player's key bindings: every action bound again, a key of another action refused, and the text
// the settings file keeps read back as written.
#include <gtest/gtest.h>

#include "halvo/view/KeyBindings.h"

using halvo::KeyAction;
using halvo::KeyBindings;
using orvel::Key;

// Most of these checks look at slot 0, the first of an action's two key slots. The last one rests
// on clash() returning text: the empty text is what a table without a doubled key has to give.
TEST(KeyBindings, TheDefaultsAreTheReadmesKeysAndNoKeyServesTwoActions) {
    const KeyBindings keys;
    EXPECT_EQ(keys.keys(KeyAction::FlyForward)[0], Key::KeyZ);
    EXPECT_EQ(keys.keys(KeyAction::Stop)[0], Key::Space);
    EXPECT_EQ(keys.keys(KeyAction::Menu)[0], Key::Esc);
    // Both slots are compared here because this action starts with a key in each.
    EXPECT_EQ(keys.keys(KeyAction::Pause), (KeyBindings::Keys{Key::KeyP, Key::Pause}));
    EXPECT_EQ(keys.keys(KeyAction::DeveloperWindow)[0], Key::F1);
    EXPECT_EQ(keys.keys(halvo::groupAction(9))[0], Key::Key9);
    EXPECT_EQ(keys.clash(), "");
}

TEST(KeyBindings, EveryActionTakesAFreeKeyAndIsAnsweredByItAlone) {
    KeyBindings keys;
    std::string why;
    ASSERT_TRUE(keys.bind(KeyAction::Stop, 0, Key::KeyX, why)) << why;
    EXPECT_EQ(keys.actionOf(Key::KeyX), KeyAction::Stop);
    EXPECT_EQ(keys.actionOf(Key::Space), std::nullopt) << "the old key is free again";
    // A key the action already has, in its other slot, moves there.
    ASSERT_TRUE(keys.bind(KeyAction::Stop, 1, Key::KeyX, why)) << why;
    // The key moves rather than being doubled, and it leaves Key::None behind, so slot 0 can be
    // empty while slot 1 is filled.
    EXPECT_EQ(keys.keys(KeyAction::Stop), (KeyBindings::Keys{Key::None, Key::KeyX}));
    for (size_t a = 0; a < halvo::kKeyActionCount; ++a) {
        // Each action gets a fresh table: in a shared one, F7 would belong to the first action and
        // be refused to the second.
        KeyBindings each;
        ASSERT_TRUE(each.bind(KeyAction(a), 0, Key::F7, why)) << halvo::keyActionName(KeyAction(a)) << ": " << why;
        EXPECT_EQ(each.actionOf(Key::F7), KeyAction(a));
    }
}

TEST(KeyBindings, AKeyOfAnotherActionOrAModifierIsRefusedAndNothingChanges) {
    struct Case {
        KeyAction action;
        Key key;
        const char* why;
    };
    // Key::Pause sits in the second slot of its action, so that case shows that both slots are
    // searched for an owner. Menu refuses Key::None, while Mute accepts it in the next test.
    for (const Case& c : {Case{KeyAction::Stop, Key::KeyZ, "Z is already the key of \"Fly forward\""},
                          Case{KeyAction::Menu, Key::Pause, "Pause is already the key of \"Pause\""},
                          Case{KeyAction::FlyUp, Key::LeftShift, "LeftShift cannot be bound"},
                          Case{KeyAction::Hold, Key::GamepadA, "PadA cannot be bound"},
                          Case{KeyAction::Menu, Key::None, "\"Menu\" needs a key"}}) {
        KeyBindings keys;
        std::string why;
        EXPECT_FALSE(keys.bind(c.action, 0, c.key, why)) << halvo::keyName(c.key);
        EXPECT_EQ(why, c.why);
        EXPECT_EQ(keys, KeyBindings()) << "a refused binding changes nothing";
    }
}

TEST(KeyBindings, KeysReadBackAsWrittenAndBadTextIsRefused) {
    KeyBindings keys;
    std::string why;
    // These two binds give the loop a text of two keys and a text for no key at all.
    ASSERT_TRUE(keys.bind(KeyAction::Slower, 1, Key::NumPad1, why));
    ASSERT_TRUE(keys.bind(KeyAction::Mute, 0, Key::None, why));
    for (size_t a = 0; a < halvo::kKeyActionCount; ++a) {
        const auto read = KeyBindings::parseKeys(keys.keysText(KeyAction(a)), why);
        ASSERT_TRUE(read) << keys.keysText(KeyAction(a)) << ": " << why;
        EXPECT_EQ(*read, keys.keys(KeyAction(a)));
    }
    EXPECT_EQ(keys.keysText(KeyAction::Slower), "Minus Pad1");
    EXPECT_EQ(keys.keysText(KeyAction::Mute), "none");
    // In turn: nothing at all (an action without a key is written "none"), two modifier names,
    // three keys for two slots, one key twice, and a lower-case letter.
    for (const char* bad : {"", "Shift", "LeftCtrl", "A B C", "A A", "z"}) {
        EXPECT_FALSE(KeyBindings::parseKeys(bad, why)) << bad;
    }
}
