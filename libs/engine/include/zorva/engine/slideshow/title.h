#pragma once
// A title screen of the session's slideshow as the render bridge takes it: the prepared screen
// of zorva_slideshow with the process's logos, packaged as a render result.

#include <cstdint>

#include "zorva/engine/slideshow/title_compose.h"
#include "zorva/slideshow/title.h"
#include "zorva/slideshow/title_screen.h"

namespace zorva::engine::slide_title {

class ScreenCompose final : public TitleCompose, public ::zorva::slideshow::title::PreparedScreen {
public:
    static ScreenCompose make(const ::zorva::slideshow::title::TitleSettings& titles,
                              const ::zorva::slideshow::overlay::IdentityPlate& plate,
                              ::zorva::slideshow::title::Title screen, std::uint64_t width, std::uint64_t height);

    std::uint64_t key() const override { return PreparedScreen::key(); }
    RenderResult result(std::uint64_t stamp) const override;

private:
    explicit ScreenCompose(PreparedScreen prepared) : PreparedScreen(std::move(prepared)) {}
};

}  // namespace zorva::engine::slide_title
