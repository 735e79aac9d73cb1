/*
 * Looks up tags in a parsed tree of IFDs and converts their values to plain types. The typed
 * getters go through value() and get(), which rely on entries being sorted by tag. Tree-wide
 * searches flatten the IFDs with walk_into() and take the first match in that order. Pointers
 * handed out refer into the tree, so they hold only while it lives and is not modified.
 */
#include <algorithm>
#include <limits>

#include "zorva/tiff/image.h"
#include "zorva/tiff/tiff.h"

namespace zorva::tiff {

// Ifd contains ChildIfd members, so the child sits behind a pointer to break the recursive size.
// Copies are deep: each ChildIfd owns its own Ifd or is empty.
ChildIfd::ChildIfd(Ifd ifd) : ptr_(std::make_unique<Ifd>(std::move(ifd))) {}
ChildIfd::ChildIfd(const ChildIfd& o) : ptr_(o.ptr_ ? std::make_unique<Ifd>(*o.ptr_) : nullptr) {}
ChildIfd& ChildIfd::operator=(const ChildIfd& o) {
    // The new copy is made before the old child is released, so a failed allocation leaves this
    // object as it was.
    if (this != &o) ptr_ = o.ptr_ ? std::make_unique<Ifd>(*o.ptr_) : nullptr;
    return *this;
}
// Defaulted here, where Ifd is a complete type, because unique_ptr needs that to delete it.
ChildIfd::~ChildIfd() = default;

// Binary search, so unsorted entries would make present tags look absent.
const Entry* Ifd::get(std::uint16_t tag) const {
    const auto it = std::lower_bound(entries.begin(), entries.end(), tag,
                                     [](const Entry& e, std::uint16_t t) { return e.tag < t; });
    return it != entries.end() && it->tag == tag ? &*it : nullptr;
}

const Value* Ifd::value(std::uint16_t tag) const {
    const Entry* e = get(tag);
    return e ? &e->value : nullptr;
}

// Reads element 0 only; u64s() gives the whole list.
std::optional<std::uint64_t> Ifd::u64(std::uint16_t tag) const {
    const Value* v = value(tag);
    return v ? v->get_u64(0) : std::nullopt;
}

// Clamps instead of wrapping: 70000 comes back as 65535, not 4464.
std::optional<std::uint16_t> Ifd::u16(std::uint16_t tag) const {
    const auto u = u64(tag);
    if (!u) return std::nullopt;
    return static_cast<std::uint16_t>(std::min<std::uint64_t>(*u, std::numeric_limits<std::uint16_t>::max()));
}

std::optional<std::uint32_t> Ifd::u32(std::uint16_t tag) const {
    const auto u = u64(tag);
    if (!u) return std::nullopt;
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(*u, std::numeric_limits<std::uint32_t>::max()));
}

std::optional<std::int64_t> Ifd::i64(std::uint16_t tag) const {
    const Value* v = value(tag);
    return v ? v->get_i64(0) : std::nullopt;
}

std::optional<double> Ifd::f64(std::uint16_t tag) const {
    const Value* v = value(tag);
    return v ? v->get_f64(0) : std::nullopt;
}

std::optional<std::vector<double>> Ifd::f64s(std::uint16_t tag) const {
    const Value* v = value(tag);
    if (!v) return std::nullopt;
    std::vector<double> out;
    // Text gives a present but empty list, which differs from the absent result for a missing tag.
    if (v->type() == Type::Ascii) return out;
    out.reserve(v->size());
    // An element that does not convert becomes 0.0, so the indexes still match those of the value.
    for (std::size_t i = 0; i < v->size(); ++i) out.push_back(v->get_f64(i).value_or(0.0));
    return out;
}

std::optional<std::vector<std::uint64_t>> Ifd::u64s(std::uint16_t tag) const {
    const Value* v = value(tag);
    if (!v) return std::nullopt;
    return v->to_u64_vec();
}

std::optional<std::string> Ifd::string(std::uint16_t tag) const {
    const Value* v = value(tag);
    if (!v) return std::nullopt;
    auto s = v->as_str();
    // Empty text counts as absent, so callers need only one test.
    if (!s || s->empty()) return std::nullopt;
    return s;
}

std::optional<std::span<const std::uint8_t>> Ifd::bytes(std::uint16_t tag) const {
    const Value* v = value(tag);
    return v ? v->bytes() : std::nullopt;
}

std::expected<ImageInfo, TiffError> Ifd::image() const { return ImageInfo::from_ifd(*this); }

namespace {

// Parent first, then its sub-IFDs with their own descendants, then exif, gps and interop. The
// searches below depend on this order.
void walk_into(const Ifd& ifd, std::vector<const Ifd*>& out) {
    out.push_back(&ifd);
    for (const Ifd& s : ifd.sub_ifds) walk_into(s, out);
    for (const ChildIfd* c : {&ifd.exif, &ifd.gps, &ifd.interop})
        if (*c) walk_into(**c, out);
}

}  // namespace

std::vector<const Ifd*> Ifd::walk() const {
    std::vector<const Ifd*> out;
    walk_into(*this, out);
    return out;
}

std::vector<const Ifd*> Tiff::all_ifds() const {
    std::vector<const Ifd*> out;
    for (const Ifd& ifd : ifds) walk_into(ifd, out);
    return out;
}

const Ifd* Tiff::exif() const {
    for (const Ifd* ifd : all_ifds())
        if (ifd->exif) return ifd->exif.get();
    return nullptr;
}

const Ifd* Tiff::gps() const {
    for (const Ifd* ifd : all_ifds())
        if (ifd->gps) return ifd->gps.get();
    return nullptr;
}

// The first IFD wins, then the first EXIF IFD, then whatever comes first in walk order. A tag held
// by both the second IFD and the EXIF IFD is thus taken from the latter.
const Value* Tiff::find(std::uint16_t tag) const {
    if (!ifds.empty())
        if (const Value* v = ifds.front().value(tag)) return v;
    if (const Ifd* e = exif())
        if (const Value* v = e->value(tag)) return v;
    for (const Ifd* ifd : all_ifds())
        if (const Value* v = ifd->value(tag)) return v;
    return nullptr;
}

}  // namespace zorva::tiff
