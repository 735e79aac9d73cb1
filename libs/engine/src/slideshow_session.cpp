// The session's slides. Slide layouts, overlays and title screens are not composed yet, so a
// slide is the plain photo and there is no title picture: the player passes the screens.

#include "zorva/engine/render_job.h"
#include "zorva/engine/session.h"
#include "zorva/engine/title_compose.h"

namespace zorva::engine {

bool Session::slides_plain() const { return true; }

std::optional<RenderJob> Session::slide_job(PhotoId, std::uint64_t, std::uint64_t, bool, std::uint64_t) {
    return std::nullopt;
}

std::shared_ptr<const slide_title::TitleCompose> Session::title_compose(slideshow::Title, std::uint64_t,
                                                                         std::uint64_t) const {
    return nullptr;
}

}  // namespace zorva::engine
