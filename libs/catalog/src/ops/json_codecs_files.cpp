// The codecs of the edit operations on files, captures, labels, keywords and folders, each compiled here once
// (see zorva/json/record_codec.h): one line per record type. The operations' codecs are
// spread over three units so that they compile in parallel.
#include "zorva/catalog/json_codecs.h"
#include "zorva/json/record_codec.h"

namespace zorva::json {

using namespace catalog::ops;

template struct Codec<SetCaptured>;
template struct Codec<SetAnalysis>;
template struct Codec<SetFile>;
template struct Codec<Relink>;
template struct Codec<SetContent>;
template struct Codec<SetEmbeddedLens>;
template struct Codec<SetAsShotWb>;
template struct Codec<SetLabelName>;
template struct Codec<SetBrowsed>;
template struct Codec<SetKeyword>;
template struct Codec<SetFolderRecord>;

}  // namespace zorva::json
