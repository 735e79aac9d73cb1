// The Info tab of a photo with every kind of data, in the dark theme, against the committed
// PNG (ZORVA_UPDATE_REFERENCES=1 writes it; look at it).

#include "fixtures/same_picture.h"
#include "panels/right/app_window.h"
#include "zorva/engine/files/availability.h"

namespace zorva::ui::info_shots {
namespace {

using namespace testing_support::right_panel;
using state::RightPanel;

TEST(InfoShots, TheWholeTabOfAPhotoWithEveryKindOfData) {
    zm::Photo p = zm::Photo::create(zm::PhotoId{1}, zm::Source::file("/photos/2026/IMG_0042.CR3"), "IMG_0042.CR3", "cr3",
                                    6000, 4000, "2026-03-01T10:00:00");
    p.file_size = 25899827;
    p.captured = "2026-02-14T17:45:12";
    p.rating = 3;
    p.label = zm::ColorLabel::Green;
    zm::Meta& m = p.meta;
    m.camera = "Canon EOS R5";
    m.lens = "RF24-70mm F2.8 L IS USM";
    m.focal_mm = 50;
    m.shutter = "1/250";
    m.aperture = 2.8f;
    m.iso = 400;
    m.focus = meta::focus::FocusPoint{{}, "AF-C", "Zone", std::nullopt};
    m.title = "Harbour at Dusk";
    m.caption = "Boats coming in";
    m.copyright = "© 2026 Ada";
    m.copyright_status = zm::CopyrightStatus::Copyrighted;
    m.creator = "Ada Lovelace";
    m.city = "London";
    m.country = "United Kingdom";
    m.gps = *zm::finite_pair(51.5072, -0.1276, "gps");
    p.analysis = *zm::Analysis::make(72.4f, 0.034f, 2, true);
    engine::Session s;
    ASSERT_TRUE(s.library.catalog.apply(catalog::ops::AddPhoto{std::move(p)}));
    s.library.view.active = zm::PhotoId{1};
    s.library.view.selection = {zm::PhotoId{1}};
    s.library.sources.smart_previews_dir = "/smart";
    // The original's volume is away; its smart preview is there.
    s.media.availability() = engine::Availability([](std::string_view path) { return path.starts_with("/smart/"); });
    AppWindow w(std::move(s), 900, 1500);
    w.app.state().right = RightPanel::Info;
    w.frames(3);
    const auto shot = w.picture();
    testing_support::expect_same_as_reference(AppWindow::crop(shot, w.widget("panel:right_panel")), "right-info-tab.png");
}

}  // namespace
}  // namespace zorva::ui::info_shots
