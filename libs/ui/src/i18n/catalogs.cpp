// The process-wide catalogs: built once, on the first lookup in any language, from the texts
// carried in the program.
#include <fmt/format.h>

#include "zorva/base/log.h"
#include "zorva/json/codec.h"
#include "zorva/json/read.h"
#include "zorva/ui/i18n/i18n.h"

namespace zorva::ui::i18n {
namespace {

zorva::json::Result<Catalog> read_catalog(std::string_view text) {
    Catalog catalog;
    zorva::json::TextReader reader;
    auto r = reader.read(text, [&](zorva::json::Source& s) -> zorva::json::Result<void> {
        auto kind = s.kind();
        if (!kind) return zorva::json::fail(kind.error());
        if (*kind != zorva::json::Kind::Object) return zorva::json::fail(zorva::json::invalid_type(s.found(), "a map"));
        return s.for_each_field([&](std::string_view key, zorva::json::Source& value) -> zorva::json::Result<void> {
            std::string translation;
            if (auto v = zorva::json::Codec<std::string>::read(value, translation); !v) return v;
            catalog.insert_or_assign(std::string(key), std::move(translation));
            return {};
        });
    });
    if (!r) return zorva::json::fail(std::move(r.error()));
    return catalog;
}

thread_local const ScopedCatalog* scoped = nullptr;

const Catalogs& catalogs() {
    static const Catalogs all = build_catalogs(carried_catalog_texts());
    return all;
}

}  // namespace

Catalogs build_catalogs(const std::map<Locale, std::string_view>& texts) {
    Catalogs out;
    for (Locale l : Locale::ALL) {
        Catalog& catalog = out[l];
        const auto text = texts.find(l);
        if (l == Locale::English || text == texts.end()) continue;
        auto read = read_catalog(text->second);
        if (read) {
            catalog = std::move(*read);
        } else {
            base::log::error("zorva_ui::i18n",
                             fmt::format("Invalid message catalog for {}: {}", l.code(), read.error().message()));
        }
    }
    return out;
}

ScopedCatalog::ScopedCatalog(Locale language, Catalog catalog)
    : language_(language), catalog_(std::move(catalog)), outer_(scoped) {
    scoped = this;
}

ScopedCatalog::~ScopedCatalog() { scoped = outer_; }

const Catalog& Locale::catalog() const {
    for (const ScopedCatalog* s = scoped; s; s = s->outer_)
        if (s->language_ == *this) return s->catalog_;
    static const Catalog EMPTY;
    const Catalogs& all = catalogs();
    const auto it = all.find(*this);
    return it == all.end() ? EMPTY : it->second;
}

}  // namespace zorva::ui::i18n
