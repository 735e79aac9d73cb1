// The toolkit's text edit keeps 16-bit characters: anything beyond U+FFFF (emoji, rare CJK)
// would come back as U+FFFD once the edit touched the text. Such characters are handed to it
// as private-use stand-ins and restored when the text is written back.
#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <map>

#include "zorva/base/unicode.h"
#include "zorva/ui/kit/text_edit.h"
#include "zorva/ui/kit/ui.h"

namespace zorva::ui::kit {

namespace {

// Decodes one UTF-8 character of well-formed text at `i`.
char32_t next_char(std::string_view s, std::size_t& i) {
    const auto b = static_cast<unsigned char>(s[i]);
    const std::size_t n = b < 0x80 ? 1 : b < 0xe0 ? 2 : b < 0xf0 ? 3 : 4;
    char32_t c = n == 1 ? b : n == 2 ? b & 0x1f : n == 3 ? b & 0x0f : b & 0x07;
    for (std::size_t k = 1; k < n && i + k < s.size(); ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3f);
    i += n;
    return c;
}

}  // namespace

std::string StandIns::hide(std::string_view text) {
    const std::string valid = base::is_valid_utf8(text) ? std::string(text) : base::to_valid_utf8(text);
    std::vector<char32_t> chars;
    for (std::size_t i = 0; i < valid.size();) chars.push_back(next_char(valid, i));
    const auto used = [&](char32_t c) { return std::find(chars.begin(), chars.end(), c) != chars.end(); };
    std::string out;
    for (char32_t c : chars) {
        if (c <= 0xffff) {
            base::append_utf8(out, c);
            continue;
        }
        auto it = std::find_if(pairs_.begin(), pairs_.end(), [c](const auto& p) { return p.second == c; });
        if (it == pairs_.end()) {
            char32_t stand_in = pairs_.empty() ? FIRST : pairs_.back().first + 1;
            while (stand_in <= LAST && used(stand_in)) ++stand_in;
            if (stand_in > LAST) {
                base::append_utf8(out, c);  // no stand-in left: the toolkit shows it as U+FFFD
                continue;
            }
            pairs_.emplace_back(stand_in, c);
            it = pairs_.end() - 1;
        }
        base::append_utf8(out, it->first);
    }
    return out;
}

std::string StandIns::restore(std::string_view text) const {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const char32_t c = next_char(text, i);
        const auto it = std::find_if(pairs_.begin(), pairs_.end(), [c](const auto& p) { return p.first == c; });
        base::append_utf8(out, it == pairs_.end() ? c : it->second);
    }
    return out;
}

Response Ui::text_edit(std::string_view salt, std::string& text, float width) {
    struct EditState {
        StandIns stand_ins;
        std::string shown;
        bool editing = false;
    };
    const Id id = make_persistent_id(salt);
    EditState& state = ctx_->get_temp_mut_or<EditState>(id, {});
    if (!state.editing) {
        state.stand_ins = {};
        state.shown = state.stand_ins.hide(text);
    }
    const Rect rect = allocate_space({width, ImGui::GetFrameHeight()});
    Response r = interact(rect, id, Sense::hover());
    ImGui::SetCursorScreenPos(rect.min);
    ImGui::SetNextItemWidth(width);
    ImGui::PushID(static_cast<int>(id.value() & 0x7fffffff));
    // Our focus owner and the toolkit's active edit stay one: focus given to this edit by
    // us moves the toolkit's keyboard focus here, and the other way round.
    const bool was_active = state.editing;
    if (ctx_->focused() == id && !was_active) ImGui::SetKeyboardFocusHere();
    if (!enabled_) ImGui::BeginDisabled();
    const bool edited = ImGui::InputText("##edit", &state.shown);
    if (!enabled_) ImGui::EndDisabled();
    const bool active = ImGui::IsItemActive();
    ImGui::PopID();
    if (active && ctx_->focused() != id) {
        if (was_active) {
            ImGui::ClearActiveID();  // focus went to another widget of ours
        } else {
            ctx_->request_focus(id);
        }
    } else if (!active && was_active) {
        ctx_->surrender_focus(id);
    }
    state.editing = ImGui::GetActiveID() != 0 && active;
    if (edited) {
        text = state.stand_ins.restore(state.shown);
        r.mark_changed();
    }
    if (r.hovered()) ctx_->set_cursor(CursorIcon::Text);
    ctx_->register_widget({id, Role::TextInput, std::string(salt), text, false, enabled_, std::nullopt, rect});
    return r;
}

}  // namespace zorva::ui::kit
