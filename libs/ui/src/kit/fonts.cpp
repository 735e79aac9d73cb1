/*
 * Finds the installed font or shape for a request and collects characters that were drawn but have
 * no glyph yet. The InstalledFonts object hangs on ImGui's IO user data, so the free functions
 * reach it through the current context and do without it when there is none. note() puts missing
 * characters in queued_.
 */
#include "zorva/ui/kit/fonts.h"

#include <algorithm>
#include <cmath>

#include <imgui.h>
#include <imgui_internal.h>

#include "zorva/ui/kit/shown_text.h"

namespace zorva::ui::kit {

// Takes the family's font nearest in size: with 12 and 18 installed, asking for 14 gives 12. An
// unknown family falls back to the proportional one, and the result is null if that has no fonts
// either.
ImFont* InstalledFonts::find(std::string_view family, float size) const {
    const auto nearest = [&](std::string_view name) -> ImFont* {
        ImFont* best = nullptr;
        float distance = 0;
        for (const auto& [key, font] : fonts) {
            const float d = std::abs(key.second - size);
            if (key.first == name && (!best || d < distance)) {
                best = font;
                distance = d;
            }
        }
        return best;
    };
    if (ImFont* f = nearest(family)) return f;
    return nearest(PROPORTIONAL_FAMILY);
}

const BakedShape* InstalledFonts::shape(std::string_view name, float side) const {
    const auto it = shapes.find(std::pair<std::string, float>(std::string(name), side));
    return it == shapes.end() ? nullptr : &it->second;
}

void InstalledFonts::note(const ImFont* font, std::string_view text) {
    if (!font) return;
    const char* end = text.data() + text.size();
    for (const char* p = text.data(); p < end;) {
        unsigned decoded = 0;
        p += std::max(ImTextCharFromUtf8(&decoded, p, end), 1);
        const char32_t c = decoded;
        // The toolkit keeps 16-bit characters; controls are never drawn.
        if (c < 0x20 || c > 0xffff || (c >= 0x7f && c < 0xa0)) continue;
        if (font->FindGlyphNoFallback(static_cast<ImWchar>(c))) continue;
        // The binary search needs baked to be sorted. Characters already baked or waiting are
        // skipped, so none is queued twice.
        if (std::ranges::binary_search(baked, c) || std::ranges::find(queued_, c) != queued_.end()) continue;
        queued_.push_back(c);
    }
}

InstalledFonts* installed_fonts() {
    // The cast relies on nothing else using UserData.
    return ImGui::GetCurrentContext() ? static_cast<InstalledFonts*>(ImGui::GetIO().UserData) : nullptr;
}

void set_installed_fonts(InstalledFonts* fonts) {
    if (ImGui::GetCurrentContext()) ImGui::GetIO().UserData = fonts;
}

void note_drawn(std::string_view text) {
    note_shown(text);
    if (InstalledFonts* fonts = installed_fonts()) fonts->note(ImGui::GetFont(), text);
}

ImFont* font_for(std::string_view family, float size) {
    if (const InstalledFonts* fonts = installed_fonts())
        if (ImFont* f = fonts->find(family, size)) return f;
    return ImGui::GetFont();
}

float points_of(const ImFont* font) { return font->FontSize * font->Scale; }

}  // namespace zorva::ui::kit
