#pragma once
// The toolkit's text edit keeps characters in 16 bits: characters beyond U+FFFF are handed
// to it as private-use stand-ins (U+E000 on, skipping any the text itself holds) and
// restored on the way back.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zorva/ui/kit/galley.h"
#include "zorva/ui/kit/response.h"

namespace zorva::ui::kit {

class Context;
class Ui;
struct Margin;

class StandIns {
public:
    static constexpr char32_t FIRST = 0xe000, LAST = 0xf8ff;
    // The text with a stand-in for each character beyond U+FFFF (the same one for the same
    // character); ill-formed UTF-8 is repaired first.
    std::string hide(std::string_view text);
    // The stand-ins replaced by their characters again.
    std::string restore(std::string_view text) const;

private:
    std::vector<std::pair<char32_t, char32_t>> pairs_;  // stand-in, character
};

}  // namespace zorva::ui::kit

namespace zorva::ui::kit {

enum class TextAlign : std::uint8_t { Left = 0, Centre = 1, Right = 2 };

struct TextEditOptions {
    std::string_view hint;  // shown while the text is empty
    bool multiline = false;
    float rows = 1;
    std::optional<TextLayout> font;  // family and size; the current font otherwise
    float width = 160;               // infinite: the available width
    std::optional<Color32> text_color;
    std::optional<float> margin_left, margin_right, margin_top, margin_bottom;  // 4, 4, 2, 2 otherwise
    // The toolkit cannot align an edit's text: a field sized to its text is placed in the box.
    TextAlign align = TextAlign::Left;
    bool framed = true;
    // Take the keyboard focus in this frame (the toolkit's own request would act a frame later).
    bool focus_now = false;
};

struct TextEditOutput {
    Response response;  // changed when the text changed
    bool focused = false;  // the edit holds the keyboard focus after this frame's input
    bool gained = false, lost = false;  // since the last frame
};

// The toolkit's text edit of `text` under `id`, allocated in `ui`; our focus and the toolkit's
// active edit stay one. Characters beyond U+FFFF survive editing.
TextEditOutput text_edit(Ui& ui, Id id, std::string& text, const TextEditOptions& options);

// Takes every press of `key` made without any modifier from this frame's input, the text
// edits' own reading of the keyboard included, so that no edit sees it; whether there was one.
// Presses with a modifier are left alone.
bool take_plain_key(Context& ctx, int key);

// Ends the edit of `id` when one is under way, so that the edit reads its text afresh when it
// starts again: an edit under way keeps its own copy and would not see a text its caller
// replaced.
void end_text_edit(Id id);

// The edit's selection in characters, as the toolkit keeps it: `start` may be the larger, and
// without a selection the two ends are equal but need not be at the cursor.
struct TextSelection {
    int start = 0, end = 0, cursor = 0;
    bool empty() const { return start == end; }
    bool operator==(const TextSelection&) const = default;
};
// None when the toolkit keeps no state for `id`.
std::optional<TextSelection> text_edit_selection(Id id);
// Sets the selection of `id`'s edit state (made when there is none) over a text of `length`
// characters. A state made here for a one-line edit says so, else the toolkit takes it for
// another kind of edit when the edit starts and selects everything.
void set_text_edit_selection(Id id, TextSelection selection, int length, bool single_line = false);

}  // namespace zorva::ui::kit
