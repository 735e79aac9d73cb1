// JSON form of segmentation grids and of the "detail" lists that hold them.

#include "zorva/develop/segmask.h"

#include "zorva/json/read.h"

namespace zorva::develop::segmask {

// No cap applies on writing: the plain vector codec writes the whole list, and the limit of
// MAX_DETAIL entries takes effect on reading.
void DetailCodec::write(json::Writer& w, const std::vector<SegMask>& v) {
    json::Codec<std::vector<SegMask>>::write(w, v);
}

json::Result<void> DetailCodec::read(json::Source& s, std::vector<SegMask>& out) {
    auto kind = s.kind();
    if (!kind) return json::fail(kind.error());
    if (*kind != json::Kind::Array) return json::fail(json::invalid_type(s.found(), "a list of segmentations"));
    // Emptied after the kind check, so a value that is not a list leaves out as it was. A bad
    // entry later on leaves the ones read before it in place.
    out.clear();
    return s.for_each_element([&](std::size_t i, json::Source& e) -> json::Result<void> {
        // Entries past the kept ones are dropped unread, whatever they hold.
        if (i >= MAX_DETAIL) return {};
        SegMask m;
        if (auto r = json::Codec<SegMask>::read(e, m); !r) return r;
        out.push_back(std::move(m));
        return {};
    });
}

json::Result<std::vector<SegMask>> de_detail(const json::Content& content) {
    std::vector<SegMask> out;
    auto r = json::read_content(content, [&](json::Source& s) { return DetailCodec::read(s, out); });
    // A failed read can leave a partly filled list, so the entries are returned on success alone.
    if (!r) return json::fail(std::move(r.error()));
    return out;
}

}  // namespace zorva::develop::segmask

namespace zorva::json {

using develop::segmask::SegMask;

namespace {

using Rect = std::optional<std::array<double, 4>>;

// The index is both the place in KEYS and the place in the array form, so the two forms share this
// switch. Callers keep it below 3, as the default case takes whatever is left.
Result<void> read_field(std::size_t index, Source& s, SegMask& out) {
    switch (index) {
        case 0: return Codec<std::uint32_t>::read(s, out.side);
        case 1: return Codec<std::string>::read(s, out.data);
        default: return Codec<Rect>::read(s, out.rect);
    }
}

constexpr std::array<std::string_view, 3> KEYS = {"side", "data", "rect"};

}  // namespace

void Codec<SegMask>::write(Writer& w, const SegMask& v) {
    w.begin_object();
    w.key("side");
    w.u64(v.side);
    w.key("data");
    w.string(v.data);
    // An unset rect is left out altogether, not written as null.
    if (v.rect) {
        w.key("rect");
        Codec<std::array<double, 4>>::write(w, *v.rect);
    }
    w.end_object();
}

// Hand-written rather than described: the array form may stop after the two required
// values, which the described records do not allow.
Result<void> Codec<SegMask>::read(Source& s, SegMask& out) {
    auto kind = s.kind();
    if (!kind) return fail(kind.error());
    // Starts from a fresh value, so a rect that the input lacks does not survive from an earlier
    // use of out.
    out = SegMask{};
    if (*kind == Kind::Object) {
        std::array<bool, KEYS.size()> seen{};
        auto r = s.for_each_field([&](std::string_view key, Source& value) -> Result<void> {
            for (std::size_t i = 0; i < KEYS.size(); ++i) {
                if (key != KEYS[i]) continue;
                // A second "side" fails here even if it repeats the same value.
                if (seen[i]) return fail(duplicate_field(key));
                seen[i] = true;
                return read_field(i, value, out);
            }
            // A key that is not in KEYS is skipped without an error.
            return {};
        });
        if (!r) return r;
        if (!seen[0]) return fail(missing_field("side"));
        if (!seen[1]) return fail(missing_field("data"));
        return {};
    }
    if (*kind == Kind::Array) {
        std::size_t count = 0;
        auto r = s.for_each_element([&](std::size_t i, Source& value) -> Result<void> {
            if (i >= KEYS.size()) return fail(s.array_too_long(KEYS.size()));
            ++count;
            return read_field(i, value, out);
        });
        if (!r) return r;
        // The first two elements are required: one element gives count 1 and fails, two leave rect
        // unset, and a fourth is refused above at i = 3.
        if (count < 2) return fail(invalid_length(count, "struct SegMask with 2 or 3 elements"));
        return {};
    }
    return fail(invalid_type(s.found(), "struct SegMask"));
}

}  // namespace zorva::json
