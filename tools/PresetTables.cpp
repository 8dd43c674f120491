/*
 * Builds the key list of one preset layer for one half of either model. PresetKeys chooses by
 * layer: layer 0 walks the model's complete per-half table, and any other layer filters a shared
 * overlay array that holds both halves down to the requested half. All tables are read-only
 * statics, and each returned PresetKey points at a string literal, so its name stays valid for the
 * whole run.
 */
#include "PresetTables.h"

#include <array>

namespace tandemic::datagen {

namespace {

// A half's rows, column 0 first; column 0 is the outer edge on both halves. nullptr: no key.
using Row = std::array<const char*, 10>;
using HalfTable = std::array<Row, 6>;

// clang-format off
// Each half carries the keys of its own hand, so that the mixed pairs are complete as well.
const HalfTable kCrestLeft = {{
    {"Escape", "1", "2", "3", "4", "5", "Grave", "Delete"},
    {"Tab", "Q", "W", "E", "R", "T", "Alt - Left", "Layer Shift - Blue"},
    {"Caps Lock", "A", "S", "D", "F", "G", "Layer Shift - Yellow", "Backspace"},
    {"Shift - Left", "Z", "X", "C", "V", "B", nullptr, "Space"},
    {"Ctrl - Left", "Super - Left"},
    {},
}};

// Mirrors the left table, because column 0 is the outer edge here too: the digits run 0, 9, 8 … 6
// from the outside inwards, so each column lines up with the same finger as on the left half.
const HalfTable kCrestRight = {{
    {"Minus", "0", "9", "8", "7", "6", "Equals", "Backspace"},
    {"Left Bracket", "P", "O", "I", "U", "Y", "Right Bracket", "Backslash"},
    {"Quote", "Semicolon", "L", "K", "J", "H", "Enter", "Menu"},
    {"Shift - Right", "Slash", "Period", "Comma", "M", "N", nullptr, "Alt - Right"},
    {"Ctrl - Right", "Super - Right"},
    {},
}};

// Glide halves use all six rows. The nullptr cells in rows 4 and 5 leave gaps with no key, and
// Space sits in column 9, the last slot a Row can hold.
const HalfTable kGlideLeft = {{
    {"Escape", "1", "2", "3", "4", "5", "Grave", "Print Screen", "Scroll Lock"},
    {"Tab", "Q", "W", "E", "R", "T", "Insert", "Home", "Page Up"},
    {"Caps Lock", "A", "S", "D", "F", "G", "Delete", "End", "Page Down"},
    {"Shift - Left", "Z", "X", "C", "V", "B", "Pause", "Menu", "Layer Shift - Yellow"},
    {"Super - Left", "Alt - Left", nullptr, nullptr, "Escape", "Tab", "Delete", "Backspace", "Enter"},
    {"Ctrl - Left", "Layer Shift - Blue", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "Space"},
}};

const HalfTable kGlideRight = {{
    {"Minus", "0", "9", "8", "7", "6", "Equals", "Backspace", "Num Lock"},
    {"Left Bracket", "P", "O", "I", "U", "Y", "Right Bracket", "Backslash", "Page Up"},
    {"Quote", "Semicolon", "L", "K", "J", "H", "Enter", "Up Arrow", "Page Down"},
    {"Shift - Right", "Slash", "Period", "Comma", "M", "N", "Right Arrow", "Down Arrow", "Left Arrow"},
    {"Super - Right", "Alt - Right", nullptr, nullptr, "Menu", "Layer Shift - Yellow", "Delete", "Backspace", "Enter"},
    {"Ctrl - Right", "Layer Shift - Blue", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "Space"},
}};

// Both models have columns 0 to 6 in rows 0 to 3, so the two upper layers fit either.

// Function keys on the number row, cursor block under the left hand, digits as a keypad under
// the right hand.
const PresetKey kBlue[] = {
    {0, 0, 1, "F1"}, {0, 0, 2, "F2"}, {0, 0, 3, "F3"}, {0, 0, 4, "F4"}, {0, 0, 5, "F5"},
    {1, 0, 5, "F6"}, {1, 0, 4, "F7"}, {1, 0, 3, "F8"}, {1, 0, 2, "F9"}, {1, 0, 1, "F10"},
    {1, 0, 0, "F11"}, {1, 0, 6, "F12"},
    {0, 1, 1, "Page Up"}, {0, 1, 2, "Home"}, {0, 1, 3, "Up Arrow"}, {0, 1, 4, "End"},
    {0, 1, 5, "Insert"},
    {0, 2, 1, "Page Down"}, {0, 2, 2, "Left Arrow"}, {0, 2, 3, "Down Arrow"},
    {0, 2, 4, "Right Arrow"}, {0, 2, 5, "Delete"},
    {1, 1, 4, "7"}, {1, 1, 3, "8"}, {1, 1, 2, "9"},
    {1, 2, 4, "4"}, {1, 2, 3, "5"}, {1, 2, 2, "6"},
    {1, 3, 4, "1"}, {1, 3, 3, "2"}, {1, 3, 2, "3"}, {1, 3, 5, "0"},
};

// Shifted symbols on the number row and under the right hand, the mouse under the left hand.
const PresetKey kYellow[] = {
    {0, 0, 1, "Exclamation Mark"}, {0, 0, 2, "At Sign"}, {0, 0, 3, "Hash"}, {0, 0, 4, "Dollar"},
    {0, 0, 5, "Percent"},
    {1, 0, 5, "Caret"}, {1, 0, 4, "Ampersand"}, {1, 0, 3, "Asterisk"},
    {1, 0, 2, "Left Parenthesis"}, {1, 0, 1, "Right Parenthesis"}, {1, 0, 0, "Underscore"},
    {1, 0, 6, "Plus"},
    {1, 1, 5, "Tilde"}, {1, 1, 4, "Left Brace"}, {1, 1, 3, "Right Brace"}, {1, 1, 2, "Pipe"},
    {1, 1, 1, "Double Quote"},
    {1, 2, 5, "Less Than"}, {1, 2, 4, "Left Parenthesis"}, {1, 2, 3, "Right Parenthesis"},
    {1, 2, 2, "Greater Than"}, {1, 2, 1, "Colon"},
    {1, 3, 5, "Question Mark"}, {1, 3, 4, "Left Bracket"}, {1, 3, 3, "Right Bracket"},
    {1, 3, 2, "Equals"}, {1, 3, 1, "Minus"},
    {0, 1, 2, "Back Button"}, {0, 1, 3, "Scroll Up"}, {0, 1, 4, "Forward Button"},
    {0, 1, 5, "Mouse Faster"},
    {0, 2, 2, "Left Click"}, {0, 2, 3, "Middle Click"}, {0, 2, 4, "Right Click"},
    {0, 2, 5, "Mouse Slower"},
    {0, 3, 3, "Scroll Down"}, {0, 3, 4, "Freeze Mouse"}, {0, 3, 5, "Freeze Mouse Toggle"},
};
// clang-format on

const HalfTable& DefaultTable(Model model, int dev) {
    // Every model other than Glide falls back to the Crest tables.
    if (model == Model::Glide) {
        // Any dev other than 0 gets the right half.
        return dev == 0 ? kGlideLeft : kGlideRight;
    }
    return dev == 0 ? kCrestLeft : kCrestRight;
}

}  // namespace

// Layer 0 yields the full table; 1 yields Blue; 2, and any other value, yields Yellow. Example:
// PresetKeys(1, model, 1) returns the 17 kBlue entries with dev 1 (F6 to F12 and the ten keypad
// digits), and dev 0 gets the other 15.
std::vector<PresetKey> PresetKeys(int layer, Model model, int dev) {
    std::vector<PresetKey> keys;
    if (layer == 0) {
        const HalfTable& table = DefaultTable(model, dev);
        for (int row = 0; row < 6; ++row) {
            for (int col = 0; col < 10; ++col) {
                if (table[row][col] != nullptr) {
                    // Keys come out row by row, outer column first. Cells past a row's last
                    // initialiser are value-initialised to nullptr, so Crest row 4 yields only two
                    // keys and row 5 yields none.
                    keys.push_back(PresetKey{dev, row, col, table[row][col]});
                }
            }
        }
        return keys;
    }
    // Generic so that it can take either overlay array by reference, whatever its length, without
    // a size in its signature.
    const auto add = [&](const auto& overlay) {
        for (const PresetKey& key : overlay) {
            // Overlay entries keep their own dev, so a dev that is neither 0 nor 1 gets an empty
            // list on layers 1 and 2.
            if (key.dev == dev) {
                keys.push_back(key);
            }
        }
    };
    if (layer == 1) {
        add(kBlue);
    } else {
        add(kYellow);
    }
    return keys;
}

}  // namespace tandemic::datagen
