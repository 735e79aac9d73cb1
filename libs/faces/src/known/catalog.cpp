// Reading "catalog.json": the whole text first (a broken file is not used at all), then each
// item on its own, so one bad item costs only its own warning.

#include "zorva/faces/known/catalog.h"

#include <algorithm>

#include <fmt/format.h>

#include "../first_characters.h"
#include "zorva/json/read.h"

namespace zorva::faces::catalog {
namespace {

using manifest::ModelManifest;

constexpr std::string_view URL_RULE = "`url` must be an https:// address of at most 500 characters, without spaces";

// Reads the plain JSON content, so even an item that fails as a manifest gets a label: its id cut
// to 40 characters, or else its position.
std::string label_of(const json::Content& item, std::size_t position) {
    if (item.object()) {
        if (const auto* id = item.find("id"); id && id->string()) {
            return "`" + first_characters(*id->string(), 40) + "`";
        }
    }
    return fmt::format("model {}", position);
}

struct Raw {
    ModelManifest manifest;
    std::string url;
};

// The manifest's keys and `url` sit side by side in one object. read_flattened fills the manifest
// and hands each key it does not name to the lambda.
json::Result<Raw> read_raw(const json::Content& item) {
    Raw raw;
    bool has_url = false;
    auto r = json::read_content(item, [&](json::Source& s) -> json::Result<void> {
        auto kind = s.kind();
        if (!kind) return json::fail(kind.error());
        if (*kind != json::Kind::Object) return json::fail(json::invalid_type(s.found(), "struct Raw"));
        auto read = manifest::read_flattened(s, raw.manifest, [&](std::string_view key, json::Source& v) -> json::Result<void> {
            if (key != "url") return {};
            // The manifest reader tracks repeats of its own keys only, so a repeated `url` has to
            // be caught here.
            if (has_url) return json::fail(json::duplicate_field("url"));
            has_url = true;
            return json::Codec<std::string>::read(v, raw.url);
        });
        if (!read) return read;
        // The flag records presence, not content: an empty `url` passes here and is left to
        // url_allowed.
        if (!has_url) return json::fail(json::missing_field("url"));
        return {};
    });
    if (!r) return json::fail(std::move(r.error()));
    return raw;
}

bool url_allowed(const std::string& url) { return manifest::url("url", url).has_value(); }

// The item as an entry, or the message of the first rule it breaks.
std::expected<Entry, std::string> entry(const json::Content& item, std::span<const ModelManifest> builtins) {
    auto raw = read_raw(item);
    if (!raw) return std::unexpected(raw.error().message());
    const ModelManifest& m = raw->manifest;
    if (auto v = manifest::validate(m); !v) return std::unexpected(v.error().message());
    if (m.role != manifest::Role::Embedder)
        return std::unexpected("only face recognition models (role \"embedder\") can be downloaded");
    // A manifest may omit both, but Entry::download gives nothing without them.
    if (!m.size_bytes || !m.sha256) return std::unexpected("needs `sha256` and `sizeBytes`: a download is checked against them");
    if (!url_allowed(raw->url)) return std::unexpected(std::string(URL_RULE));
    for (const auto& b : builtins)
        if (b.id == m.id) return std::unexpected("that id belongs to a model Kelvara Zorva already knows");
    for (const auto& b : builtins)
        if (b.sha256 && b.sha256 == m.sha256) return std::unexpected("Kelvara Zorva already knows a model with that file");
    // `m` refers to the manifest moved from here, so it must not be read after this line.
    Entry e{std::move(raw->manifest), std::move(raw->url), {}};
    // Uses `e.url`, because `raw->url` has just been moved away.
    e.file = file_name_of(e.url);
    return e;
}

// The result for a failure of the whole file: no entries and one warning.
Catalog only(std::string warning) { return Catalog{{}, {std::move(warning)}}; }

}  // namespace

// Entries made by `parse` have both values, since `entry` refuses an item that lacks either.
std::optional<known::Download> Entry::download() const {
    if (!manifest.size_bytes || !manifest.sha256) return std::nullopt;
    return known::Download{manifest.id, url, file, *manifest.sha256, *manifest.size_bytes};
}

Catalog parse(std::string_view bytes) {
    const auto builtins = known::all();
    return parse(bytes, builtins);
}

Catalog parse(std::string_view bytes, std::span<const ModelManifest> builtins) {
    if (bytes.size() > MAX_BYTES) return only(fmt::format("catalog.json is larger than {} KB: not read", MAX_BYTES / 1024));
    // Removes a UTF-8 byte order mark before the JSON parser sees the text. The size check above
    // has already counted it.
    if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
    auto document = json::parse_content(bytes, MAX_BYTES);
    if (!document) return only("catalog.json is not valid JSON: " + document.error().message());
    // A top level that is not an object, a missing key and a value that is not a list all end as
    // null `items`, with the same warning.
    const json::Content* models = document->object() ? document->find("models") : nullptr;
    const json::ContentArray* items = models ? models->array() : nullptr;
    if (!items) return only("catalog.json needs a \"models\" list");

    Catalog out;
    if (items->size() > MAX_MODELS) out.warnings.push_back(fmt::format("only the first {} models of the catalog are read", MAX_MODELS));
    // The limit counts items, not accepted entries, so a bad item still uses up one of the places.
    const std::size_t n = std::min(items->size(), MAX_MODELS);
    for (std::size_t i = 0; i < n; ++i) {
        const std::string label = label_of((*items)[i], i + 1);
        auto e = entry((*items)[i], builtins);
        if (!e) {
            out.warnings.push_back(label + ": " + e.error());
            continue;
        }
        // Compares with accepted entries only, so a broken item does not stop a later good one
        // with the same id.
        if (std::ranges::any_of(out.entries, [&](const Entry& a) { return a.manifest.id == e->manifest.id; })) {
            out.warnings.push_back(label + ": listed twice, the first is used");
            continue;
        }
        out.entries.push_back(std::move(*e));
    }
    return out;
}

// Makes a plain file name from the last part of the path: "a/b/my net.onnx?v=2" loses its query,
// then its folders, then the space, and gives "mynet.onnx".
std::string file_name_of(std::string_view url) {
    // The query must go before the last slash is sought, because a query can contain slashes
    // itself.
    url = url.substr(0, url.find_first_of("?#"));
    if (const auto slash = url.rfind('/'); slash != std::string_view::npos) url.remove_prefix(slash + 1);
    std::string name;
    for (const char c : url) {
        // The cut can take off the extension, in which case the name fails the test below and the
        // fallback is used.
        if (name.size() == 80) break;
        const bool kept = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                          c == '.' || c == '_';
        if (kept) name.push_back(c);
    }
    // More than five characters means something must stand before ".onnx".
    if (name.size() > 5 && name.ends_with(".onnx") && !name.starts_with('.')) return name;
    return "model.onnx";
}

}  // namespace zorva::faces::catalog
