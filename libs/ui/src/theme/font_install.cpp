/*
 * Builds the font atlas for the current language and display scale, and rebuilds it when either
 * changes or when text has asked for characters it lacks. update() does the work: it decides
 * whether a build is due, gathers the characters, builds into ImGui's atlas and publishes the
 * result through kit's global font pointer. That pointer refers to a member of the installer, so
 * the installer must stay at one address while its fonts are in use.
 */
#include "zorva/ui/theme/font_install.h"

#include <algorithm>

#include <imgui.h>

#include "zorva/ui/paint/font_atlas.h"
#include "zorva/ui/icons/icons.h"
#include "zorva/ui/shell/shell.h"
#include "zorva/ui/widgets/tag_box.h"
#include "zorva/ui/theme/theme.h"

namespace zorva::ui::theme {

// Includes the native names of all languages, not just the current one, so a list of languages can
// be drawn in full. May hold duplicates, which update() removes.
std::vector<char32_t> characters_for(i18n::Locale language) {
    std::vector<char32_t> chars = base_characters();
    std::string texts;
    for (const i18n::Locale l : i18n::Locale::ALL) texts += l.native_name();
    for (const auto& [english, translated] : language.catalog()) texts += translated;
    add_characters(chars, texts);
    return chars;
}

namespace {

// The shapes drawn often enough to be one quad each.
std::vector<ShapeToBake> shapes_to_bake() {
    const auto star = icons::star_pts();
    return {{std::string(icons::BAKED_STAR), icons::BAKED_STAR_SIDE, icons::GRID, {star.begin(), star.end()}},
            {std::string(BAKED_TAG_BOX), TAG_BOX_HEIGHT, TAG_BOX_HEIGHT, tag_box_outline()}};
}

}  // namespace

// carried is kept as a span, so the caller's font array has to outlive the installer. A null kept
// gets a fresh store.
FontInstaller::FontInstaller(std::span<const zorva::fonts::QuarnFont> carried, ExtraFont extra,
                             std::shared_ptr<KeptGlyphs> kept)
    : carried_(carried), extra_(std::move(extra)), kept_(kept ? std::move(kept) : make_kept_glyphs()) {}

// Clears the global pointer only if it still points here, so fonts published since by another
// installer stay in place.
FontInstaller::~FontInstaller() {
    if (kit::installed_fonts() == &installed_) kit::set_installed_fonts(nullptr);
}

bool FontInstaller::update(double now, float pixels_per_point) {
    // Written as a negated comparison so that NaN is replaced by 1 as well as zero and negatives.
    if (!(pixels_per_point > 0)) pixels_per_point = 1;
    const i18n::Locale language = i18n::language();
    bool wanted = !language_ || *language_ != language || pixels_per_point != pixels_per_point_;
    if (!installed_.queued().empty()) {
        // Missing characters are batched: a build for them waits until MISSING_REBUILD_SECONDS
        // after the last one, and the repaint request makes sure a frame comes then.
        const double wait = built_at_ + MISSING_REBUILD_SECONDS - now;
        if (wait <= 0) {
            wanted = true;
        } else if (!wanted) {
            shell::request_repaint_after(wait);
        }
    }
    if (!wanted) return false;

    // The definitions depend on the language but not on the scale, so a change of scale alone
    // reuses them.
    if (language_ != language) definitions_ = font_definitions_with_chinese(carried_, extra_);
    // drawn_ only grows, so characters once asked for stay in each later build.
    for (const char32_t c : installed_.take_queued()) drawn_.push_back(c);
    std::vector<char32_t> chars = characters_for(language);
    chars.insert(chars.end(), drawn_.begin(), drawn_.end());
    std::ranges::sort(chars);
    chars.erase(std::unique(chars.begin(), chars.end()), chars.end());

    ImGuiIO& io = ImGui::GetIO();
    AtlasFonts built = build_atlas(*io.Fonts, definitions_, TEXT_SIZES, pixels_per_point, chars, shapes_to_bake(), kept_.get());
    installed_.fonts = std::move(built.fonts);
    installed_.shapes = std::move(built.shapes);
    installed_.baked = std::move(chars);
    ++installed_.generation;
    unavailable_ = std::move(built.missing);
    kit::set_installed_fonts(&installed_);
    io.FontDefault = installed_.find(PROPORTIONAL, Spacing{}.body_text);

    language_ = language;
    pixels_per_point_ = pixels_per_point;
    built_at_ = now;
    ++builds_;
    return true;
}

}  // namespace zorva::ui::theme
