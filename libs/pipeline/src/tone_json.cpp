/*
 * Reads and writes a CameraTone as a JSON record by way of StoredTone, a plain struct that the
 * record codec can fill without checks. Reading passes the raw values through CameraTone::make and
 * with_chroma, so a curve that breaks their rules ends as an error.
 */
#include "zorva/pipeline/tone_json.h"

#include <optional>

#include "zorva/json/record_codec.h"

namespace zorva::pipeline::tone {

namespace {

// The stored form before its rules are checked.
struct StoredTone {
    CameraTone::Knots knots{};
    // When chroma is absent, with_chroma is not called and the tone keeps what make gave it.
    std::optional<Chroma> chroma;
};

constexpr auto json_record(std::type_identity<StoredTone>) {
    return json::record("CameraTone", json::field("knots", &StoredTone::knots).required(),
                        json::field("chroma", &StoredTone::chroma));
}

StoredTone stored(const CameraTone& v) { return {v.knots(), v.chroma()}; }

}  // namespace

}  // namespace zorva::pipeline::tone

namespace zorva::json {

using pipeline::tone::StoredTone;

void Codec<pipeline::tone::CameraTone>::write(Writer& w, const CameraTone& v) {
    Codec<StoredTone>::write(w, pipeline::tone::stored(v));
}

Result<void> Codec<pipeline::tone::CameraTone>::read(Source& s, CameraTone& out) {
    StoredTone raw;
    if (auto r = Codec<StoredTone>::read(s, raw); !r) return r;
    auto tone = CameraTone::make(raw.knots);
    if (!tone) return fail("invalid camera tone curve");
    if (raw.chroma) {
        tone = tone->with_chroma(*raw.chroma);
        if (!tone) return fail("invalid camera chroma curve");
    }
    // Assigned only after both checks have passed, so a failed read leaves out as it was.
    out = std::move(*tone);
    return {};
}

}  // namespace zorva::json
