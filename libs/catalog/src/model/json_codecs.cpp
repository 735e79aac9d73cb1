// The codecs of the photo record's parts, each compiled here once (see
// zorva/json/record_codec.h): one line per record type. The records that hold them are in
// json_codecs_photo.cpp beside this.
#include "zorva/catalog/json_codecs.h"
#include "zorva/json/record_codec.h"

namespace zorva::json {

using namespace catalog::model;
using PhotoSource = catalog::model::Source;

template struct Codec<Analysis>;
template struct Codec<PhotoSource::File>;
template struct Codec<PhotoSource::Demo>;
template struct Codec<catalog::model::detail::FocusFields>;
template struct Codec<Meta>;

}  // namespace zorva::json

namespace zorva::catalog::model::detail {

void FocusCodec::write(json::Writer& w, const Value& v) {
    if (!v) return w.null();
    json::Codec<FocusFields>::write(w, FocusFields{*v});
}

json::Result<void> FocusCodec::read(json::Source& s, Value& out) {
    std::optional<FocusFields> fields;
    if (auto r = json::Codec<std::optional<FocusFields>>::read(s, fields); !r) return r;
    if (fields) {
        out = static_cast<meta::focus::FocusPoint&&>(*fields);
    } else {
        out.reset();
    }
    return {};
}

}  // namespace zorva::catalog::model::detail
