// The face-model manager: a built-in or catalog download fetched from its folder's address.

#include "zorva/engine/downloads/face_download.h"

#include "manager_impl.h"
#include "zorva/faces/known/known.h"

namespace zorva::engine::face_download {

// The source here is the folder's address, which default_transfer passes on as a base; the file
// name travels separately.
downloads::Wanted Traits::wanted(const Record& download) {
    return {download.id, std::string(download.base()), download.file, download.sha256, download.size};
}

downloads::Transfer Traits::default_transfer() {
    return [](const fetch::FileSpec& file, const std::string& base, const std::filesystem::path& folder,
              const fetch::Options& options, const std::atomic<bool>& cancel, const fetch::ProgressCallback& progress) {
        // fetch::download takes lists of files and bases, so the single file and base are each
        // viewed as a span of one, without a copy.
        return fetch::download(std::span(&file, 1), std::span(&base, 1), folder, options, cancel, progress);
    };
}

}  // namespace zorva::engine::face_download

namespace zorva::engine::downloads {
// The member bodies live in manager_impl.h, so code that sees only the public header links against
// this instantiation.
template class Manager<face_download::Traits>;
}
