/*
 * Codecs for settings with two attitudes to bad input: favourite themes are refused whole on one
 * bad name, while the lenient codec replaces a value its strict codec refuses with a default one.
 */
#include "zorva/ui/state/settings.h"

#include <algorithm>
#include <array>

#include <nlohmann/json.hpp>

#include "zorva/json/read.h"
#include "zorva/json/source.h"
#include "zorva/json/writer.h"

namespace zorva::ui::state {
namespace {

constexpr std::array<std::string_view, 4> THEME_TEXTS{"paper", "silver", "charcoal", "midnight"};

}  // namespace

zorva::json::Result<void> deserialize_favorite_themes(zorva::json::Source& s, std::vector<std::string>& out) {
    std::vector<std::string> read;
    if (auto r = zorva::json::Codec<std::vector<std::string>>::read(s, read); !r) return r;
    for (auto it = read.begin(); it != read.end(); ++it) {
        const bool known = std::find(THEME_TEXTS.begin(), THEME_TEXTS.end(), *it) != THEME_TEXTS.end();
        // The second search covers just the entries before this one, so paper, silver, paper fails
        // at the third.
        if (!known || std::find(read.begin(), it, *it) != it) return zorva::json::fail("unknown or duplicate favorite theme");
    }
    // Assigned after the whole list has passed, so a refusal leaves `out` as it was.
    out = std::move(read);
    return {};
}

void FavoriteThemesCodec::write(zorva::json::Writer& w, const std::vector<std::string>& v) {
    zorva::json::Codec<std::vector<std::string>>::write(w, v);
}

template <class T>
T lenient(const nlohmann::json& value) {
    auto read = zorva::json::from_value<T>(value);
    return read ? *read : T{};
}

template <class T>
void LenientCodec<T>::write(zorva::json::Writer& w, const T& v) {
    zorva::json::Codec<T>::write(w, v);
}

template <class T>
zorva::json::Result<void> LenientCodec<T>::read(zorva::json::Source& s, T& out) {
    // A value that cannot be taken is the one error passed on; a value T refuses becomes T{}.
    auto value = s.take_value();
    if (!value) return zorva::json::fail(value.error());
    out = lenient<T>(*value);
    return {};
}

template KeywordChips lenient<KeywordChips>(const nlohmann::json&);
template struct LenientCodec<KeywordChips>;

}  // namespace zorva::ui::state
