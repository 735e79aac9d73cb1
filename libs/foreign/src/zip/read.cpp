// Our own reader of zip archives: the central directory, stored members and raw deflate
// streams, every offset and size checked against the archive, and what is unpacked bounded
// per member and per archive whatever the headers claim.

#include <algorithm>
#include <cstring>

#include <fmt/format.h>
#include <zlib.h>

#include "zorva/base/unicode.h"
#include "zorva/base/zip_records.h"
#include "zorva/foreign/zip.h"

namespace zorva::foreign {
namespace {

using base::zip::LOCAL_SIGNATURE;
using base::zip::LOCAL_SIZE;
constexpr std::uint32_t DESCRIPTOR_SIGNATURE = 0x08074b50;
constexpr std::uint64_t ZIP64_MARK = 0xffffffff;
constexpr std::uint16_t STORED = 0;
constexpr std::uint16_t DEFLATED = 8;

using base::zip::u16;
using base::zip::u32;

base::ErrorCause too_much(std::uint64_t budget) {
    return {base::ErrorKind::TooLarge, fmt::format("unpacks to more than {} MB, too much", budget >> 20)};
}

// Folders, hidden entries, the resource forks macOS adds and a member without a name are not
// presets. An empty component (a doubled "/") is no component.
bool skipped_member(std::string_view name) {
    if (name.empty() || name.ends_with('/')) return true;
    std::size_t begin = 0;
    while (begin <= name.size()) {
        std::size_t end = name.find('/', begin);
        if (end == std::string_view::npos) end = name.size();
        const auto part = name.substr(begin, end - begin);
        if (!part.empty() && (part.front() == '.' || part == "__MACOSX")) return true;
        begin = end + 1;
    }
    return false;
}

enum class Inflated { Done, Over, Damaged };

// Deflate gives at most about 1,032 bytes for one byte of input.
constexpr std::uint64_t MAX_DEFLATE_RATIO = 1032;

// Inflates a raw deflate stream into `out`, which grows as needed up to one byte past
// `allowance`: reaching that byte means the stream holds more than is allowed, which tells
// "too much" apart from damage. `hint` is the size the directory declares.
Inflated inflate_member(std::string_view in, std::uint64_t allowance, std::uint64_t hint, std::string& out,
                        std::string& why) {
    z_stream z{};
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) {
        why = "cannot start the decompressor";
        return Inflated::Damaged;
    }
    const std::uint64_t ceiling = allowance + 1;
    // An honest archive declares its size: one buffer of that size, and one more byte to
    // see that nothing follows. A size the compressed bytes cannot hold is not believed, so
    // that members claiming gigabytes do not each hold a buffer of the whole budget.
    const std::uint64_t possible = std::min<std::uint64_t>(hint, in.size() * MAX_DEFLATE_RATIO);
    std::uint64_t size = std::min<std::uint64_t>(ceiling, std::max<std::uint64_t>(possible + 1, 4096));
    out.resize(size);
    std::uint64_t filled = 0;
    std::size_t fed = 0;
    int status = Z_OK;
    for (;;) {
        if (filled == size) {
            if (size == ceiling) break;
            size = std::min<std::uint64_t>(ceiling, size * 2);
            out.resize(size);
        }
        if (z.avail_in == 0 && fed < in.size()) {
            const std::size_t step = std::min<std::size_t>(in.size() - fed, 1u << 30);
            z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data() + fed));
            z.avail_in = static_cast<uInt>(step);
            fed += step;
        }
        const std::uint64_t room = std::min<std::uint64_t>(size - filled, 1u << 30);
        z.next_out = reinterpret_cast<Bytef*>(out.data() + filled);
        z.avail_out = static_cast<uInt>(room);
        status = inflate(&z, Z_NO_FLUSH);
        filled += room - z.avail_out;
        if (status == Z_STREAM_END) break;
        if (status == Z_BUF_ERROR && z.avail_in == 0 && fed == in.size() && z.avail_out != 0) {
            why = "compressed data ends too soon";
            break;
        }
        if (status != Z_OK && status != Z_BUF_ERROR) {
            why = z.msg ? z.msg : "damaged compressed data";
            break;
        }
    }
    inflateEnd(&z);
    out.resize(filled);
    // What the buffer grew by in its last step stays free for the next member.
    if (out.capacity() > 2 * filled + 4096) out.shrink_to_fit();
    if (filled > allowance) return Inflated::Over;
    if (status == Z_STREAM_END) return Inflated::Done;
    if (why.empty()) why = "damaged compressed data";
    return Inflated::Damaged;
}

// Where a member's bytes lie in the archive, from its local header on, checked against what
// the directory declares.
struct Placed {
    std::uint64_t data_at = 0;
    std::uint64_t end = 0;  // past the data and any data descriptor
};

// The local header's sizes must be the directory's; a member written with a data descriptor
// (flag bit 3) may leave them 0 there and must give them after its data instead.
bool sizes_agree(std::string_view a, std::uint64_t local, std::uint64_t data_end, std::uint64_t packed,
                 std::uint64_t declared, std::uint64_t& end) {
    end = data_end;
    std::uint64_t local_packed = u32(a, local + 18), local_size = u32(a, local + 22);
    if (local_packed == ZIP64_MARK || local_size == ZIP64_MARK) {
        // The 64-bit sizes stand in the local header's extra field (id 1): the uncompressed
        // size first, each only where its 32-bit field is marked.
        const std::uint64_t name_len = u16(a, local + 26), extra_len = u16(a, local + 28);
        std::string_view extra = a.substr(local + LOCAL_SIZE + name_len, extra_len);
        while (extra.size() >= 4) {
            const std::size_t length = u16(extra, 2);
            if (extra.size() - 4 < length) break;
            if (u16(extra, 0) == 1) {
                std::size_t at = 4;
                const auto wide = [&](std::uint64_t& field) {
                    if (field != ZIP64_MARK) return;
                    if (at + 8 > 4 + length) return;
                    field = u32(extra, at) | std::uint64_t{u32(extra, at + 4)} << 32;
                    at += 8;
                };
                wide(local_size);
                wide(local_packed);
                break;
            }
            extra.remove_prefix(4 + length);
        }
    }
    if (local_packed == packed && local_size == declared) return true;
    if (!(u16(a, local + 6) & 0x08) || local_packed != 0 || local_size != 0) return false;
    const auto described = [&](std::uint64_t at) {
        return a.size() - at >= 12 && u32(a, at + 4) == packed && u32(a, at + 8) == declared;
    };
    if (a.size() - data_end >= 16 && u32(a, data_end) == DESCRIPTOR_SIGNATURE && described(data_end + 4)) {
        end = data_end + 16;
        return true;
    }
    if (described(data_end)) {
        end = data_end + 12;
        return true;
    }
    return false;
}

// The member's place, or why its header cannot be followed; `previous_end` is where the
// member before it in the directory ended.
std::expected<Placed, std::string> place(std::string_view a, std::uint64_t local, std::uint64_t packed,
                                         std::uint64_t declared, std::uint64_t previous_end, std::uint64_t directory) {
    if (local > a.size() || a.size() - local < 4 || u32(a, local) != LOCAL_SIGNATURE) return std::unexpected("bad local header");
    if (a.size() - local < LOCAL_SIZE) return std::unexpected(std::string());
    Placed p;
    p.data_at = local + *base::zip::local_data_offset(a.substr(local, LOCAL_SIZE));
    if (p.data_at > a.size() || a.size() - p.data_at < packed) return std::unexpected("truncated");
    if (!sizes_agree(a, local, p.data_at + packed, packed, declared, p.end))
        return std::unexpected("sizes disagree with its local header");
    // Members that share bytes would unpack one stream many times over: each lies after the
    // one before it and ahead of the directory.
    if (local < previous_end) return std::unexpected("overlaps another member or is out of order");
    if (p.end > directory) return std::unexpected("overlaps the archive's directory");
    return p;
}

}  // namespace

std::expected<std::vector<ZipMember>, base::ErrorCause> read_zip(std::string_view archive, ZipLimits limits) {
    return read_zip(archive, ZipRead{limits});
}

std::expected<std::vector<ZipMember>, base::ErrorCause> read_zip(std::string_view a, const ZipRead& how) {
    ZipLimits limits = how.limits;
    ZipBudget* const budget = how.budget;
    std::vector<ZipSkipped>* const skipped = how.skipped;
    using Fail = std::unexpected<base::ErrorCause>;
    const auto malformed = [](std::string text) { return Fail(base::ErrorCause{base::ErrorKind::Malformed, std::move(text)}); };
    const auto end = base::zip::find_end(a);
    if (!end) return malformed("not a zip file");
    const std::size_t count = end->entries;
    const std::uint64_t directory = end->directory_offset;
    std::uint64_t at = directory;
    if (budget) limits.total = std::min(limits.total, budget->left);

    std::vector<ZipMember> members;
    std::uint64_t total = 0, previous_end = 0;
    // A member that cannot be read fails the archive, unless the caller lists it as skipped.
    const auto refuse = [&](std::string name, base::ErrorCause reason) -> std::optional<base::ErrorCause> {
        if (!skipped) return base::ErrorCause{reason.kind, fmt::format("{}: {}", name, reason.message)};
        skipped->push_back({std::move(name), std::move(reason.message), reason.kind});
        return std::nullopt;
    };
    const auto damaged = [](std::string text) { return base::ErrorCause{base::ErrorKind::Malformed, std::move(text)}; };
    for (std::size_t i = 0; i < count; ++i) {
        const auto entry = base::zip::read_entry(a, at);
        if (!entry) return malformed(entry.error() == base::zip::EntryFault::Signature ? "bad zip central directory" : "bad zip");
        const std::uint16_t method = entry->method;
        const std::uint64_t packed = entry->compressed;
        const std::uint64_t declared = entry->size;
        const std::uint64_t local = entry->local_offset;
        std::string name = base::to_valid_utf8(entry->name);
        std::replace(name.begin(), name.end(), '\\', '/');
        at = entry->next;
        if (skipped_member(name) || (how.wanted && !how.wanted(name))) continue;

        const auto placed = place(a, local, packed, declared, previous_end, directory);
        if (!placed) {
            if (placed.error().empty()) return malformed("bad zip");
            if (auto failed = refuse(std::move(name), damaged(placed.error()))) return Fail(std::move(*failed));
            continue;
        }
        previous_end = placed->end;
        const auto data = a.substr(placed->data_at, packed);
        const std::uint64_t budget_now = std::min(limits.member, total >= limits.total ? 0 : limits.total - total);

        ZipMember member{std::move(name), {}};
        std::optional<base::ErrorCause> problem;
        if (method == STORED) {
            if (packed > budget_now) problem = too_much(budget_now);
            else member.bytes.assign(data);
        } else if (method == DEFLATED) {
            const std::uint64_t allowance = std::min(budget_now, 2 * std::max<std::uint64_t>(declared, 1) + 1024);
            std::string why;
            switch (inflate_member(data, allowance, declared, member.bytes, why)) {
                case Inflated::Done: break;
                case Inflated::Over: problem = too_much(budget_now); break;
                case Inflated::Damaged: problem = damaged(std::move(why)); break;
            }
        } else {
            problem = base::ErrorCause{base::ErrorKind::Unsupported, fmt::format("unsupported compression method {}", method)};
        }
        if (problem) {
            if (auto failed = refuse(std::move(member.name), std::move(*problem))) return Fail(std::move(*failed));
            continue;
        }
        const std::uint64_t got = member.bytes.size();
        total = got > UINT64_MAX - total ? UINT64_MAX : total + got;
        if (budget) budget->left -= std::min(budget->left, got);
        members.push_back(std::move(member));
    }
    return members;
}

}  // namespace zorva::foreign
