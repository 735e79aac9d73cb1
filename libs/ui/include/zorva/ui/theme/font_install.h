#pragma once
// Installs the UI's fonts into the current toolkit context: the glyph atlas is built on the
// first frame, again after a change of the UI language or of the pixel density, and when
// text was drawn with characters the atlas lacks (then at most once a second), so that user
// text in any script shows after one rebuild. Between those it is left alone: the toolkit
// would otherwise rasterise everything again.

#include <array>
#include <optional>
#include <span>
#include <vector>

#include "zorva/ui/theme/fonts.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/paint/kept_glyphs.h"
#include "zorva/ui/kit/fonts.h"

namespace zorva::ui::theme {

// The sizes the UI's text is drawn at, in points; each family is baked at all of them.
inline constexpr std::array<float, 7> TEXT_SIZES{11, 11.5f, 12, 12.5f, 13, 14, 16};
// Characters drawn but missing wait at most this long for their rebuild.
inline constexpr double MISSING_REBUILD_SECONDS = 1.0;

// The characters baked for `language`: the base set, every language's own name and the
// translations of its catalog.
std::vector<char32_t> characters_for(i18n::Locale language);

class FontInstaller {
public:
    // Glyphs are kept in `kept` when given (installers may share it), else in the installer's own.
    explicit FontInstaller(std::span<const zorva::fonts::QuarnFont> carried, ExtraFont extra = nullptr,
                           std::shared_ptr<KeptGlyphs> kept = nullptr);
    // Takes its fonts out of the toolkit context it installed them into, when current.
    ~FontInstaller();
    FontInstaller(const FontInstaller&) = delete;
    FontInstaller& operator=(const FontInstaller&) = delete;

    // On the UI thread between frames, with the toolkit context current; `now` in seconds.
    // Rebuilds when needed (see above) for the thread's current language and makes the body
    // font the default. True when it rebuilt: the renderer must then upload the atlas again
    // (shell::fonts_changed). Characters that must wait ask for a repaint when their second
    // is over.
    bool update(double now, float pixels_per_point);

    const kit::InstalledFonts& installed() const { return installed_; }
    std::size_t builds() const { return builds_; }
    // Characters no font of a family had at the last build.
    const std::vector<char32_t>& unavailable() const { return unavailable_; }

private:
    std::span<const zorva::fonts::QuarnFont> carried_;
    ExtraFont extra_;
    std::shared_ptr<KeptGlyphs> kept_;
    kit::InstalledFonts installed_;
    FontDefinitions definitions_;
    std::optional<i18n::Locale> language_;
    float pixels_per_point_ = 0;
    double built_at_ = 0;
    std::vector<char32_t> drawn_;  // characters drawn that the language's set lacks, kept
    std::vector<char32_t> unavailable_;
    std::size_t builds_ = 0;
};

}  // namespace zorva::ui::theme
