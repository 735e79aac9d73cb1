/*
 * Holds two complete prefs.json texts that the tests use both as input and as the exact output
 * expected from a save. They are compared byte for byte, so spacing, key order and number format
 * are part of the expectation, not just the values. Values in the filled text must lie within the
 * limits applied on loading, or it wouldn't come back unchanged: its fade of 2.0 is below its
 * slide duration of 6.5, and its margins of 0.25 are below 0.45. Several of its values are also
 * checked one by one in prefs_test.cpp, so a change here needs one there.
 */
#pragma once
// The library settings file as the tests expect it: every default, and every key filled.

#include <string>

namespace prefs_texts {

// The raw string starts at the brace and ends at the last one, so the expected file has no newline
// at its end. Nesting adds two spaces, filled arrays take one line per element, and empty ones
// stay as `[]` or `{}`. Fractional settings keep their point even when whole, as in `4.0`, while
// integers such as `rotation` have none. Settings without a value are written as null and not left
// out. A new preference must be added here in its written position, in the filled text below, and
// in the key lists that prefs_test.cpp compares.
inline const std::string DEFAULT_PREFS = R"({
  "xmp": {
    "autoWrite": false,
    "naming": "stem"
  },
  "lastExport": null,
  "lastMerge": {},
  "exportPresets": [],
  "printTemplates": [],
  "metadataPresets": [],
  "filterPresets": [],
  "curvePresets": [],
  "maskEffects": [],
  "maskToolEffects": {},
  "labelSets": [],
  "lutProfiles": [],
  "keywordSets": [],
  "keywordSet": null,
  "recentKeywords": [],
  "import": {
    "rawPreset": null,
    "perCamera": false,
    "cameras": [],
    "otherPreset": null,
    "copyright": "",
    "creator": "",
    "metadataPreset": null,
    "autoFolder": null,
    "autoCopy": false,
    "autoAlbum": null,
    "showOnCard": false
  },
  "cacheMb": 0,
  "smartPreviewsDir": null,
  "forgetLocalDays": 30,
  "slideshow": {
    "slideDuration": 4.0,
    "fadeDuration": 1.0,
    "fadeColor": null,
    "randomOrder": false,
    "repeat": true,
    "preparePreviews": true
  },
  "slideLayout": {
    "marginLeft": 0.0,
    "marginRight": 0.0,
    "marginTop": 0.0,
    "marginBottom": 0.0,
    "linkMargins": true,
    "showGuides": true,
    "aspect": "screen",
    "zoomToFill": false,
    "strokeBorder": false,
    "strokeColor": [
      255,
      255,
      255
    ],
    "strokeWidth": 0.004,
    "castShadow": false,
    "shadowOpacity": 0.4,
    "shadowOffset": 0.012,
    "shadowRadius": 0.02,
    "shadowAngle": -45.0,
    "backdropColor": [
      0,
      0,
      0
    ],
    "colorWash": false,
    "washColor": [
      96,
      96,
      96
    ],
    "washOpacity": 0.6,
    "washAngle": 90.0,
    "backgroundImage": null,
    "backgroundOpacity": 0.5
  },
  "slideOverlays": {
    "identityPlate": {
      "enabled": false,
      "text": "Kelvara Zorva",
      "image": "",
      "size": 0.05,
      "color": [
        255,
        255,
        255
      ],
      "opacity": 0.8,
      "placement": {
        "anchor": "topLeft",
        "offsetX": 0.03,
        "offsetY": 0.03,
        "relativeTo": "slide"
      },
      "behind": false
    },
    "ratingStars": {
      "enabled": false,
      "color": [
        235,
        235,
        235
      ],
      "size": 0.03,
      "placement": {
        "anchor": "topRight",
        "offsetX": -0.015,
        "offsetY": 0.015,
        "relativeTo": "photo"
      }
    },
    "texts": [],
    "showWatermark": false,
    "watermark": {
      "text": "",
      "vertical": false,
      "size": 0.035,
      "opacity": 0.7,
      "anchor": "bottomRight",
      "insetX": 0.025,
      "insetY": 0.025,
      "rotation": 0,
      "color": [
        255,
        255,
        255
      ],
      "shadow": true,
      "image": "",
      "imageWidth": 0.2
    }
  },
  "slideTitles": {
    "intro": {
      "enabled": false,
      "color": [
        0,
        0,
        0
      ],
      "content": "identityPlate",
      "text": "Welcome",
      "overrideColor": false,
      "textColor": [
        255,
        255,
        255
      ],
      "scale": 0.1,
      "duration": null
    },
    "ending": {
      "enabled": false,
      "color": [
        0,
        0,
        0
      ],
      "content": "identityPlate",
      "text": "The End",
      "overrideColor": false,
      "textColor": [
        255,
        255,
        255
      ],
      "scale": 0.1,
      "duration": null
    }
  },
  "holdView": false
})";

// Every key set, every collection filled; free JSON objects already in byte order, so the
// file reads back to the same bytes.
inline const std::string FULL_PREFS = R"({
  "xmp": {
    "autoWrite": true,
    "naming": "full"
  },
  "lastExport": {
    "format": "jpeg",
    "quality": 90,
    "size": {
      "long": 2048,
      "scale": 0.5
    }
  },
  "lastMerge": {
    "merge.hdr": {
      "align": true,
      "deghost": "low"
    },
    "merge.panorama": {
      "projection": "cylindrical"
    }
  },
  "exportPresets": [
    {
      "name": "Web",
      "params": {
        "longEdge": 2048
      }
    }
  ],
  "printTemplates": [
    {
      "name": "A4 contact sheet"
    }
  ],
  "metadataPresets": [
    {
      "name": "Mine",
      "fields": {
        "creator": "Ana"
      }
    }
  ],
  "filterPresets": [
    {
      "name": "Good",
      "filter": {
        "text": "",
        "rating": 3,
        "ratingOp": "atLeast",
        "flag": null,
        "label": null,
        "kind": null,
        "edited": null,
        "album": null,
        "deleted": false,
        "date": null,
        "libraryFolder": null,
        "keyword": null,
        "person": null,
        "camera": null,
        "lens": null,
        "dateFrom": null,
        "dateTo": null,
        "imported": null,
        "importedFrom": null,
        "merged": null,
        "folder": null,
        "subfolders": false
      }
    }
  ],
  "curvePresets": [
    {
      "name": "S",
      "master": [
        [
          0.0,
          0.0
        ],
        [
          1.0,
          1.0
        ]
      ],
      "red": [],
      "green": [],
      "blue": []
    }
  ],
  "maskEffects": [
    {
      "name": "Brighten",
      "adjust": {
        "temp": 0.0,
        "tint": 0.0,
        "exposure": 0.5,
        "contrast": 0.0,
        "highlights": 0.0,
        "shadows": 0.0,
        "whites": 0.0,
        "blacks": 0.0,
        "texture": 0.0,
        "clarity": 0.0,
        "dehaze": 0.0,
        "hue": 0.0,
        "saturation": 0.0,
        "sharpness": 0.0,
        "noise": 0.0,
        "moire": 0.0,
        "defringe": 0.0,
        "color_hue": 0.0,
        "color_sat": 0.0,
        "amount": 100.0
      },
      "group": "Light",
      "favorite": true,
      "fields": [
        "exposure"
      ],
      "brush": {
        "size": 0.04,
        "feather": 50.0,
        "flow": 100.0,
        "density": 100.0,
        "auto_mask": false
      }
    }
  ],
  "maskToolEffects": {
    "brush": "Brighten",
    "radial": "Dodge"
  },
  "labelSets": [
    {
      "name": "Review",
      "names": [
        "Reject",
        "",
        "Approved",
        "",
        ""
      ]
    }
  ],
  "lutProfiles": [
    {
      "id": "lut-film",
      "name": "Film",
      "group": "Film",
      "file": "/luts/film.cube"
    }
  ],
  "keywordSets": [
    {
      "name": "Trips",
      "keywords": [
        "sea"
      ]
    }
  ],
  "keywordSet": "Trips",
  "recentKeywords": [
    "sea",
    "hill"
  ],
  "import": {
    "rawPreset": "soft",
    "perCamera": true,
    "cameras": [
      {
        "camera": "Canon EOS R5",
        "preset": "user.warm"
      },
      {
        "camera": "Nikon Z 8",
        "preset": null
      }
    ],
    "otherPreset": "user.cool",
    "copyright": "Ana",
    "creator": "Ana Ruiz",
    "metadataPreset": "Mine",
    "autoFolder": "/watched",
    "autoCopy": true,
    "autoAlbum": "Incoming",
    "showOnCard": true
  },
  "cacheMb": 512,
  "smartPreviewsDir": "/elsewhere/Smart Previews",
  "forgetLocalDays": 0,
  "slideshow": {
    "slideDuration": 6.5,
    "fadeDuration": 2.0,
    "fadeColor": [
      255,
      0,
      16
    ],
    "randomOrder": true,
    "repeat": false,
    "preparePreviews": false
  },
  "slideLayout": {
    "marginLeft": 0.25,
    "marginRight": 0.25,
    "marginTop": 0.25,
    "marginBottom": 0.25,
    "linkMargins": true,
    "showGuides": true,
    "aspect": "16:9",
    "zoomToFill": false,
    "strokeBorder": true,
    "strokeColor": [
      255,
      0,
      16
    ],
    "strokeWidth": 0.004,
    "castShadow": false,
    "shadowOpacity": 0.4,
    "shadowOffset": 0.012,
    "shadowRadius": 0.02,
    "shadowAngle": -45.0,
    "backdropColor": [
      0,
      0,
      0
    ],
    "colorWash": false,
    "washColor": [
      96,
      96,
      96
    ],
    "washOpacity": 0.6,
    "washAngle": -30.5,
    "backgroundImage": 7,
    "backgroundOpacity": 0.5
  },
  "slideOverlays": {
    "identityPlate": {
      "enabled": true,
      "text": "Maren Holt Photography",
      "image": "",
      "size": 0.05,
      "color": [
        255,
        255,
        255
      ],
      "opacity": 0.8,
      "placement": {
        "anchor": "topLeft",
        "offsetX": 0.03,
        "offsetY": 0.03,
        "relativeTo": "slide"
      },
      "behind": false
    },
    "ratingStars": {
      "enabled": false,
      "color": [
        235,
        235,
        235
      ],
      "size": 0.03,
      "placement": {
        "anchor": "topRight",
        "offsetX": -0.015,
        "offsetY": 0.015,
        "relativeTo": "photo"
      }
    },
    "texts": [
      {
        "text": "{title} · {exposure}",
        "size": 0.04,
        "color": [
          250,
          240,
          200
        ],
        "opacity": 1.0,
        "placement": {
          "anchor": "bottom",
          "offsetX": 0.0,
          "offsetY": -0.05,
          "relativeTo": "photo"
        },
        "shadow": {
          "on": true,
          "opacity": 0.6,
          "offset": 0.004,
          "radius": 0.004,
          "angle": -45.0
        }
      }
    ],
    "showWatermark": true,
    "watermark": {
      "text": "© Ana Ruiz",
      "vertical": false,
      "size": 0.035,
      "opacity": 0.7,
      "anchor": "bottomRight",
      "insetX": 0.025,
      "insetY": 0.025,
      "rotation": 0,
      "color": [
        255,
        255,
        255
      ],
      "shadow": true,
      "image": "",
      "imageWidth": 0.2
    }
  },
  "slideTitles": {
    "intro": {
      "enabled": true,
      "color": [
        16,
        32,
        48
      ],
      "content": "text",
      "text": "Summer",
      "overrideColor": true,
      "textColor": [
        250,
        240,
        230
      ],
      "scale": 0.25,
      "duration": 6.5
    },
    "ending": {
      "enabled": false,
      "color": [
        0,
        0,
        0
      ],
      "content": "none",
      "text": "The End",
      "overrideColor": false,
      "textColor": [
        255,
        255,
        255
      ],
      "scale": 0.1,
      "duration": null
    }
  },
  "holdView": true
})";

}  // namespace prefs_texts
