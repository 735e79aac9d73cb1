#pragma once
// The parts of a photo record a query reads beyond the few fields at its start that every
// filter tests (trash, rating, flag, label, kind). Records lie far apart in memory, so a
// walk over many of them fetches these parts a few photos ahead of testing each one.

#include <cstdint>
#include <initializer_list>

namespace zorva::catalog::model {
struct Photo;
}  // namespace zorva::catalog::model

namespace zorva::catalog::rules {
enum class FieldId : std::uint8_t;
}  // namespace zorva::catalog::rules

namespace zorva::catalog::query::detail {

// Place: city, state and country. OtherTexts: alt text, creator, copyright and its status.
// Numbers: focal length, aperture, shutter, ISO and GPS position.
enum class Part : std::uint8_t {
    FileName, Format, Captured, Imported, Edited, CopyName, Source, Camera, Lens, Location, Place, Title,
    Caption, OtherTexts, Numbers, Keywords, Regions,
};

class Reads {
public:
    Reads() = default;
    Reads(std::initializer_list<Part> parts) {
        for (Part p : parts) add(p);
    }

    Reads& add(Part part) {
        bits_ |= std::uint32_t{1} << static_cast<unsigned>(part);
        return *this;
    }
    Reads& add(Reads other) {
        bits_ |= other.bits_;
        return *this;
    }
    bool empty() const { return bits_ == 0; }
    bool has(Part part) const { return (bits_ >> static_cast<unsigned>(part)) & 1u; }

    // The texts the free-text search looks in.
    static Reads search_texts();

    // Asks for the record's cache lines holding the parts.
    void fetch_record(const model::Photo& photo) const;
    // Asks for what those parts point to: best called a few photos after fetch_record,
    // once the record has arrived.
    void fetch_texts(const model::Photo& photo) const;

private:
    template <bool POINTED>
    void fetch(const model::Photo& photo) const;

    std::uint32_t bits_ = 0;
};

// What a rule on the field reads.
Reads reads_of(rules::FieldId field);

}  // namespace zorva::catalog::query::detail
