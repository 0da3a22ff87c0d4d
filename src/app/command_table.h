#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "app/commands.h"

namespace vrel {
struct PrintSettings;
}

namespace app {

// How a command shows in menus and on the toolbar.
enum class CommandKind {
    Action,  // runs once
    Toggle,  // a setting on or off, shown by a tick
    Layout,  // one of the layouts, shown by a radio mark
    Sort,    // one of the sort orders, shown by a radio mark
};

// The keys the window binds to commands.
enum class CommandKey { None, Insert, Delete, CtrlN, CtrlP, CtrlQ, F1 };

// What is known of one command, for the core that runs it and the window
// that shows it. Texts are the window's Japanese originals (mnemonics
// included), which the window translates in its own context.
struct CommandInfo {
    CommandId id;
    CommandKind kind;
    const char* menuText;  // null: on the toolbar only
    CommandKey key;
    const char* toolTip;  // null: none
    const char* picture;  // the toolbar picture's file name; null: none
    // Toggles: the setting the tick shows, and whether running the command
    // just inverts it (others open a dialog or do more).
    uint8_t vrel::PrintSettings::*setting;
    bool invertsSetting;
};

inline constexpr size_t commandCount = lastCommandId - firstCommandId + 1;

// Every command, in id order.
const std::array<CommandInfo, commandCount>& commandTable();
const CommandInfo& commandInfo(CommandId id);

}  // namespace app
