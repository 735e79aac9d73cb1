// The codecs of the photo record, its versions and history, albums and stacks, each
// compiled here once (see zorva/json/record_codec.h): one line per record type. Their
// parts' codecs are in json_codecs.cpp beside this, which compiles in parallel.
#include "zorva/catalog/json_codecs.h"
#include "zorva/json/record_codec.h"

namespace zorva::json {

using namespace catalog::model;

template struct Codec<Version>;
template struct Codec<HistoryStep>;
template struct Codec<Photo>;
template struct Codec<Album>;
template struct Codec<Stack>;

}  // namespace zorva::json
