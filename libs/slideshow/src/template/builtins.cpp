// The five templates that come with the program, as template files carried in it.

#include <cstdio>

#include <fmt/format.h>

#include "zorva/slideshow/template.h"

namespace zorva::slideshow::templates {

namespace {

// Both views point at string literals, which last for the whole run, so the table owns nothing and
// can be constexpr.
struct Builtin {
    // id follows "builtin:" in the template's id and stands in for a name the text doesn't give.
    std::string_view id, text;
};

// Each text goes through the same parse as a user's file, so if VERSION changes, the number in
// each has to change too or check_version refuses it. The raw strings end at )~", so the JSON's
// own quotes need no escapes. The order here is the order of the list. Texts that set single
// margins also set "linkMargins" to false: under SlideSettings::merged a linked gallery-wall would
// take its last side in key order, marginTop, and get 0.08 all round.
constexpr Builtin BUILTINS[] = {
    {"plain-black", R"~({
  "format": "zorva.slideshowTemplate",
  "version": 1,
  "name": "Plain Black",
  "description": "Each photo as large as it fits, on black, with a short crossfade. Nothing drawn over it.",
  "playback": {"slideDuration": 4, "fadeDuration": 1, "fadeColor": null, "randomOrder": false, "repeat": true},
  "layout": {},
  "overlays": {},
  "titles": {}
})~"},
    {"gallery-wall", R"~({
  "format": "zorva.slideshowTemplate",
  "version": 1,
  "name": "Gallery Wall",
  "description": "A light grey wall with a white mat and a soft shadow; the caption and the rating under the photo.",
  "playback": {"slideDuration": 5, "fadeDuration": 1.2, "fadeColor": null, "randomOrder": false, "repeat": true},
  "layout": {
    "linkMargins": false, "marginLeft": 0.1, "marginRight": 0.1, "marginTop": 0.08, "marginBottom": 0.16,
    "strokeBorder": true, "strokeColor": "#ffffff", "strokeWidth": 0.012,
    "castShadow": true, "shadowOpacity": 0.35, "shadowOffset": 0.012, "shadowRadius": 0.02, "shadowAngle": -60,
    "backdropColor": "#dcd9d4"
  },
  "overlays": {
    "ratingStars": {"enabled": true, "color": "#55524d", "size": 0.03, "anchor": "bottomRight", "offsetX": 0,
                    "offsetY": 0.075, "relativeTo": "photo"},
    "texts": [{"text": "{caption}", "size": 0.032, "color": "#3c3a36", "opacity": 1, "anchor": "bottomLeft",
               "offsetX": 0, "offsetY": 0.08, "relativeTo": "photo", "shadow": false}]
  },
  "titles": {}
})~"},
    {"edge-to-edge", R"~({
  "format": "zorva.slideshowTemplate",
  "version": 1,
  "name": "Edge to Edge",
  "description": "Every photo cropped to fill the whole screen, with slow crossfades.",
  "playback": {"slideDuration": 6, "fadeDuration": 2, "fadeColor": null, "randomOrder": false, "repeat": true},
  "layout": {"zoomToFill": true},
  "overlays": {},
  "titles": {}
})~"},
    {"cinema-wide", R"~({
  "format": "zorva.slideshowTemplate",
  "version": 1,
  "name": "Cinema Wide",
  "description": "A 16:9 frame with black bars above and below, the title in the corner, fades through black and a closing card.",
  "playback": {"slideDuration": 6, "fadeDuration": 1.5, "fadeColor": "#000000", "randomOrder": false, "repeat": false},
  "layout": {
    "aspect": "16:9", "linkMargins": false, "marginLeft": 0, "marginRight": 0, "marginTop": 0.09,
    "marginBottom": 0.09, "zoomToFill": true, "backdropColor": "#000000"
  },
  "overlays": {
    "texts": [{"text": "{title}", "size": 0.03, "color": "#f0ece4", "opacity": 0.9, "anchor": "bottomLeft",
               "offsetX": 0.04, "offsetY": -0.025, "relativeTo": "slide", "shadow": false}]
  },
  "titles": {
    "ending": {"enabled": true, "color": "#000000", "content": "text", "text": "The End", "overrideColor": true,
               "textColor": "#e8e2d6", "scale": 0.07, "duration": 3}
  }
})~"},
    {"shooting-data", R"~({
  "format": "zorva.slideshowTemplate",
  "version": 1,
  "name": "Shooting Data",
  "description": "A dark slate backdrop with the exposure, ISO and focal length, then the camera and lens, under each photo.",
  "playback": {"slideDuration": 5, "fadeDuration": 0.8, "fadeColor": null, "randomOrder": false, "repeat": true},
  "layout": {
    "linkMargins": false, "marginLeft": 0.05, "marginRight": 0.05, "marginTop": 0.05, "marginBottom": 0.15,
    "backdropColor": "#1d2126", "colorWash": true, "washColor": "#3a4550", "washOpacity": 0.7, "washAngle": 90
  },
  "overlays": {
    "texts": [
      {"text": "{exposure}   ISO {iso}   {focal}", "size": 0.034, "color": "#e6e8ea", "opacity": 1, "anchor": "bottom",
       "offsetX": 0, "offsetY": -0.062, "relativeTo": "slide", "shadow": false},
      {"text": "{camera}   {lens}", "size": 0.026, "color": "#9aa4ae", "opacity": 1, "anchor": "bottom",
       "offsetX": 0, "offsetY": -0.024, "relativeTo": "slide", "shadow": false}
    ]
  },
  "titles": {}
})~"},
};

}  // namespace

// Parses the table anew on each call and hands out shared pointers to const templates, so holders
// can share one but not change it through them. The result can be shorter than the table.
std::vector<Shared> builtins() {
    std::vector<Shared> out;
    for (const Builtin& b : BUILTINS) {
        auto parsed = parse(b.text);
        if (!parsed) {
            // A text that doesn't parse costs only its own entry: the id and the reason go to
            // stderr, and the loop carries on with the next.
            fmt::print(stderr, "zorva: built-in slideshow template {}: {}\n", b.id, parsed.error().message);
            continue;
        }
        // The "builtin:" prefix keeps these ids apart from the "user:" ones folder_template makes,
        // so a user's plain-black.json gets another id. look and description are moved out of
        // parsed, which isn't used afterwards. With no path, Template::info leaves out its "path"
        // entry.
        out.push_back(std::make_shared<const Template>(Template{.look = std::move(parsed->look),
                                                                .id = "builtin:" + std::string(b.id),
                                                                .name = parsed->name.value_or(std::string(b.id)),
                                                                .description = std::move(parsed->description),
                                                                .path = std::nullopt,
                                                                .builtin = true}));
    }
    return out;
}

}  // namespace zorva::slideshow::templates
