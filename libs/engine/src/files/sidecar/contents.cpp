#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <unordered_set>

#include <fmt/format.h>

#include "zorva/base/log.h"
#include "zorva/base/unicode.h"
#include "zorva/catalog/ops/op.h"
#include "zorva/fsx/safe_write.h"
#include "zorva/engine/files/sidecar.h"
#include "zorva/fsx/read.h"
#include "zorva/meta/xmp.h"
#include "zorva/meta/xmp_merge.h"

namespace zorva::engine::sidecar {
namespace fs = std::filesystem;
using fsx::IoError;
using fsx::IoKind;

namespace {

constexpr std::string_view TARGET = "zorva_engine::sidecar";

// Ours wherever they stand in the old file; "bn:*" is every property of our namespace. The
// keyword hierarchy is ours as the flat list is: another program's would bring back, on
// reading, keywords the photo no longer has.
constexpr std::array<std::string_view, 18> ALWAYS_OWNED = {
    "xmp:Rating",       "xmp:Label",       "dc:title",
    "dc:description",   "dc:rights",       "dc:creator",
    "dc:subject",       "Iptc4xmpCore:Location", "Iptc4xmpCore:AltTextAccessibility",
    "Iptc4xmpCore:ExtDescrAccessibility", "photoshop:City", "photoshop:State",
    "photoshop:Country", "xmpRights:Marked", "xmpRights:UsageTerms",
    "xmpRights:WebStatement", "bn:*", "lr:hierarchicalSubject"};
// Ours only when the new packet says something: another program's capture date or position
// stays while the photo has none.
constexpr std::array<std::string_view, 4> OWNED_WHEN_PRESENT = {"exif:DateTimeOriginal", "photoshop:DateCreated",
                                                                "exif:GPSLatitude", "exif:GPSLongitude"};

constexpr std::size_t BACKUP_NAMES = 1000;

bool blank(std::string_view bytes) {
    return bytes.find_first_not_of(" \t\n\f\r") == std::string_view::npos;
}

// The code units after the byte-order mark; none for an unpaired surrogate.
std::optional<std::string> from_utf16(std::string_view bytes, bool big_endian) {
    auto unit = [&](std::size_t i) {
        const auto a = static_cast<unsigned char>(bytes[i]);
        const auto b = static_cast<unsigned char>(bytes[i + 1]);
        return static_cast<char32_t>(big_endian ? (a << 8) | b : (b << 8) | a);
    };
    std::string out;
    out.reserve(bytes.size() / 2);
    for (std::size_t i = 2; i < bytes.size(); i += 2) {
        char32_t c = unit(i);
        if (c >= 0xDC00 && c <= 0xDFFF) return std::nullopt;
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 2 >= bytes.size()) return std::nullopt;
            const char32_t low = unit(i + 2);
            if (low < 0xDC00 || low > 0xDFFF) return std::nullopt;
            c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
            i += 2;
        }
        base::append_utf8(out, c);
    }
    return out;
}

bool has_xmp_element(const meta::xmp::Node& node) {
    if (node.name == "x:xmpmeta" || node.name == "rdf:RDF") return true;
    return std::any_of(node.children.begin(), node.children.end(), has_xmp_element);
}

// The lenient reader takes any text, a shopping list too: XMP has its packet's elements.
bool holds_xmp(std::string_view text) {
    const auto tree = meta::xmp::parse_tree(text);
    return tree && has_xmp_element(*tree);
}

// The file's bytes, none when there is no file; a refusal names the path.
fsx::IoResult<std::optional<std::string>> read_existing(const fs::path& sidecar) {
    auto bytes = fsx::read_regular(sidecar, MAX_SIDECAR_BYTES);
    if (bytes) return std::optional<std::string>(std::move(*bytes));
    if (bytes.error().reason() == IoKind::NotFound) return std::optional<std::string>();
    struct stat st {};
    if (::stat(sidecar.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        static_cast<std::uint64_t>(st.st_size) > MAX_SIDECAR_BYTES)
        return std::unexpected(IoError::make(
            IoKind::InvalidInput, fmt::format("{}: too large for an XMP sidecar; left unchanged", sidecar.string())));
    const IoError& e = bytes.error();
    return std::unexpected(IoError(e.reason(), e.code(), fmt::format("{}: {}", sidecar.string(), e.message())));
}

IoError from_errno(int err, const fs::path& path) { return IoError::from_errno(err, path.string()); }

// Writes the whole of `bytes` to a new file, synced; nothing is left of it on failure.
fsx::IoResult<void> write_new(int fd, const fs::path& path, std::string_view bytes) {
    std::size_t done = 0;
    int err = 0;
    while (done < bytes.size() && err == 0) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno != EINTR) err = errno;
        if (n > 0) done += static_cast<std::size_t>(n);
    }
    if (err == 0 && ::fsync(fd) != 0) err = errno;
    if (::close(fd) != 0 && err == 0) err = errno;
    if (err == 0) return {};
    ::unlink(path.c_str());
    return std::unexpected(from_errno(err, path));
}

// A copy of the sidecar under the first free backup name, synced with its folder entry
// before anyone replaces the sidecar: a power cut must not keep the new file and lose the copy.
fsx::IoResult<fs::path> back_up(const fs::path& sidecar, std::string_view time) {
    auto bytes = read_existing(sidecar);
    if (!bytes) return std::unexpected(bytes.error());
    const std::string old = bytes->value_or(std::string());
    std::string token;
    for (const char c : time)
        if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) token += c;
    const std::string name = sidecar.filename().string();
    const fs::path folder = sidecar.has_parent_path() ? sidecar.parent_path() : fs::path(".");
    for (std::size_t n = 0; n < BACKUP_NAMES; ++n) {
        const fs::path at =
            folder / (n == 0 ? fmt::format("{}.bak-{}", name, token) : fmt::format("{}.bak-{}-{}", name, token, n));
        const int fd = ::open(at.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return std::unexpected(from_errno(errno, at));
        }
        if (auto written = write_new(fd, at, old); !written) return std::unexpected(written.error());
        (void)fsx::sync_folder(folder);
        return at;
    }
    return std::unexpected(IoError::make(IoKind::AlreadyExists, "no free backup name"));
}

}  // namespace

std::optional<std::string> decode_text(std::string_view bytes) {
    const bool even = bytes.size() % 2 == 0;
    if (even && bytes.starts_with("\xFE\xFF")) return from_utf16(bytes, true);
    if (even && bytes.starts_with("\xFF\xFE")) return from_utf16(bytes, false);
    if (!base::is_valid_utf8(bytes)) return std::nullopt;
    return std::string(bytes);
}

fsx::IoResult<Contents> sidecar_contents(const fs::path& sidecar, std::string_view packet, std::string_view time) {
    auto existing = read_existing(sidecar);
    if (!existing) return std::unexpected(existing.error());
    if (!*existing || blank(**existing)) return Contents{std::string(packet), false, std::nullopt};

    std::string reason;
    if (const auto text = decode_text(**existing)) {
        const meta::xmp_merge::MergeRules rules{ALWAYS_OWNED, OWNED_WHEN_PRESENT};
        auto merged = meta::xmp_merge::merge_xmp(*text, packet, rules);
        if (merged) return Contents{std::move(*merged), true, std::nullopt};
        const auto parsed = meta::xmp::parse_xmp(*text);
        if (parsed && holds_xmp(*text)) {
            // A packet with no property at all (an empty x:xmpmeta) has nothing to keep:
            // refusing it would leave the photo without a sidecar for good.
            if (parsed->props.empty() && parsed->values.empty()) return Contents{std::string(packet), false, std::nullopt};
            return std::unexpected(IoError::make(
                IoKind::InvalidInput,
                fmt::format("holds XMP this version can't update in place ({}); left unchanged",
                            merged.error().message())));
        }
        reason = parsed ? "no XMP packet in it" : parsed.error().message();
    } else {
        reason = "not UTF-8 or UTF-16 text";
    }
    auto backup = back_up(sidecar, time);
    if (!backup) return std::unexpected(backup.error());
    base::log::warn(TARGET, fmt::format("{}: not readable as XMP ({}); kept a copy as {} before replacing it",
                                        sidecar.string(), reason, backup->string()));
    return Contents{std::string(packet), false, std::move(*backup)};
}

void op_photos(const catalog::ops::Op& op, std::vector<catalog::model::PhotoId>& out) {
    std::unordered_set<std::uint64_t> listed;
    for (const auto id : out) listed.insert(id.value);
    auto add = [&](catalog::model::PhotoId id) {
        if (listed.insert(id.value).second) out.push_back(id);
    };
    auto walk = [&](const auto& self, const catalog::ops::Op& o) -> void {
        namespace zo = catalog::ops;
        std::visit(
            [&](const auto& alt) {
                using A = std::decay_t<decltype(alt)>;
                if constexpr (std::is_same_v<A, zo::Batch>) {
                    for (const zo::Op& inner : alt.ops) self(self, inner);
                } else if constexpr (std::is_same_v<A, zo::SetRating> || std::is_same_v<A, zo::SetFlag> ||
                                     std::is_same_v<A, zo::SetLabel> || std::is_same_v<A, zo::SetDevelop> ||
                                     std::is_same_v<A, zo::SetMeta>) {
                    add(alt.id);
                }
            },
            o.value);
    };
    walk(walk, op);
}

}  // namespace zorva::engine::sidecar
