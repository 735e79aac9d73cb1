#pragma once
// Every text the toolkit lays out to draw, handed to a watcher when one is set: a test program
// reads what reaches the screen through it. The watcher is the whole process's, like the demo
// painter a test program chooses; none is set in the program.

#include <string_view>

namespace zorva::ui::kit {

using TextWatcher = void (*)(std::string_view text);

// From now on, in the whole process; null stops watching.
void watch_shown_text(TextWatcher watcher);

// A text about to be drawn: the toolkit's layout and `note_drawn` call it.
void note_shown(std::string_view text);

}  // namespace zorva::ui::kit
