/*
 * Checks how a library's preferences travel from prefs.json into a session and back: opening fills
 * `s.library`, and `save_prefs` or `set_cache_mb` writes the file again. A `LibraryDir` supplies
 * the files and the write failures, and the tests then look at the session's values, the text on
 * disk, and the storage's `warnings` and `keep_unwritten`. What opening found decides what a save
 * may do: a damaged file that was set aside is replaced, while one that couldn't be read or set
 * aside is left alone and the save is refused. The last two tests look at the warnings across
 * several settings files.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "library_samples.h"
#include "zorva/base/log_capture.h"
#include "prefs_texts.h"
#include "python_ref.h"
#include "zorva/engine/library/prefs.h"
#include "zorva/engine/session.h"
#include "zorva/engine/library/opening.h"
#include "zorva/preview/cache.h"

namespace {

using samples::LibraryDir;
using zorva::engine::Session;
namespace library = zorva::engine::library;

using prefs_texts::DEFAULT_PREFS;
using prefs_texts::FULL_PREFS;

// Opens the library with `text` as its prefs.json and saves the preferences again.
std::string saved_again(const std::string& text) {
    LibraryDir dir;
    dir.put("prefs.json", text);
    Session s;
    dir.open(s);
    // EXPECT and not ASSERT, because GoogleTest's fatal checks return without a value and so can't
    // stand in a function that returns a string.
    EXPECT_EQ(s.library.storage->warnings, std::vector<std::string>{});
    EXPECT_TRUE(zorva::engine::LibraryFiles{s}.save_prefs());
    // A missing file becomes "(none)", so the caller's comparison fails with a readable text.
    return dir.text("prefs.json").value_or("(none)");
}

// The text must match `DEFAULT_PREFS` byte for byte, indentation and key order included.
TEST(PrefsFile, DefaultsAreWrittenInTheFileForm) {
    LibraryDir dir;
    Session s;
    dir.open(s);
    EXPECT_EQ(dir.text("prefs.json"), std::nullopt);  // opening writes nothing
    ASSERT_TRUE(zorva::engine::LibraryFiles{s}.save_prefs());
    EXPECT_EQ(dir.text("prefs.json"), DEFAULT_PREFS);
    EXPECT_EQ(s.library.storage->warnings, std::vector<std::string>{});
}

// Equal bytes alone would also come out if a value were carried through but put in the wrong
// field, so the second half looks at the session itself. The values checked there differ from the
// defaults, such as a `cacheMb` of 512 instead of 0.
TEST(PrefsFile, AFullyFilledFileReadsBackToTheSameBytes) {
    EXPECT_EQ(saved_again(FULL_PREFS), FULL_PREFS);

    LibraryDir dir;
    dir.put("prefs.json", FULL_PREFS);
    Session s;
    dir.open(s);
    EXPECT_TRUE(s.library.prefs.auto_xmp);
    EXPECT_EQ(s.library.prefs.sidecar_naming, zorva::engine::SidecarNaming::Full);
    EXPECT_EQ(s.library.prefs.cache_mb, 512u);
    // 0 is a setting of its own here and must not turn into the default of 30.
    EXPECT_EQ(s.library.prefs.forget_local_days, 0u);
    EXPECT_TRUE(s.library.view.hold);
    EXPECT_EQ(s.library.prefs.keyword_set, "Trips");
    EXPECT_EQ(s.library.prefs.lut_profiles.at(0).id, "lut-film");
    EXPECT_EQ(s.library.sources.smart_previews_dir, std::filesystem::path("/elsewhere/Smart Previews"));
    EXPECT_EQ(s.library.prefs.slideshow_playback.fade_color, (std::array<std::uint8_t, 3>{255, 0, 16}));
}

// A second JSON parser reads the written file, and the script's output gives the keys by object
// path in file order. Both texts are tried, so the order may not depend on which values are
// filled.
TEST(PrefsFile, PythonReadsWhatWeWriteInTheKeyOrder) {
    for (const auto& text : {DEFAULT_PREFS, FULL_PREFS}) {
        LibraryDir dir;
        dir.put("prefs.json", text);
        Session s;
        dir.open(s);
        ASSERT_TRUE(zorva::engine::LibraryFiles{s}.save_prefs());
        std::string out;
        ASSERT_TRUE(zorva_test::run_python(std::string(ZORVA_TEST_DIR) + "/json_keys.py",
                                           zorva_test::shell_quote(dir / "prefs.json"), out));
        // The first line belongs to the top-level object, whose path is empty, hence the leading
        // colon in the expected text.
        const std::string top = out.substr(0, out.find('\n'));
        EXPECT_EQ(top,
                  ": xmp,lastExport,lastMerge,exportPresets,printTemplates,metadataPresets,filterPresets,"
                  "curvePresets,maskEffects,maskToolEffects,labelSets,lutProfiles,keywordSets,keywordSet,"
                  "recentKeywords,import,cacheMb,smartPreviewsDir,forgetLocalDays,slideshow,slideLayout,"
                  "slideOverlays,slideTitles,holdView");
        EXPECT_NE(out.find("/slideshow: slideDuration,fadeDuration,fadeColor,randomOrder,repeat,preparePreviews"),
                  std::string::npos)
            << out;
        // The `\n` that closes the pattern makes it fail if another key follows `showOnCard`.
        EXPECT_NE(out.find("/import: rawPreset,perCamera,cameras,otherPreset,copyright,creator,metadataPreset,"
                           "autoFolder,autoCopy,autoAlbum,showOnCard\n"),
                  std::string::npos)
            << out;
        EXPECT_NE(out.find("/slideLayout: marginLeft,marginRight,marginTop,marginBottom,linkMargins,showGuides,"
                           "aspect,zoomToFill,strokeBorder,strokeColor,strokeWidth,castShadow,shadowOpacity,"
                           "shadowOffset,shadowRadius,shadowAngle,backdropColor,colorWash,washColor,washOpacity,"
                           "washAngle,backgroundImage,backgroundOpacity\n"),
                  std::string::npos)
            << out;
        EXPECT_NE(out.find("/slideOverlays: identityPlate,ratingStars,texts,showWatermark,watermark\n"),
                  std::string::npos)
            << out;
        EXPECT_NE(out.find("/slideTitles/ending: enabled,color,content,text,overrideColor,textColor,scale,duration\n"),
                  std::string::npos)
            << out;
    }
}

// These files open without a warning but aren't written back as they were: defaults are filled in,
// an older name is replaced, unknown keys are dropped and durations are brought into range. The
// slide duration is limited first, to 0.5 up to 120, and the fade then to 0 up to the smaller of
// 10 and the slide duration. So 0.1 with a fade of 5 gives 0.5 and 0.5, while 30 with a fade of 20
// gives 30 and 10.
TEST(PrefsFile, ValuesThatChangeOnTheWayBack) {
    struct Case {
        const char* name;
        std::string file;
        std::string written_has;  // a run of the text written back
    };
    // For `forgetLocalDays`, null and a missing key both mean 30, but 0 stays 0; the comma in the
    // searched text keeps 30 from matching 300. Objects with free keys are sorted by byte value,
    // so `B` (0x42) comes before `a` (0x61).
    const Case cases[] = {
        {"forget_null_is_30", R"({"forgetLocalDays": null})", R"("forgetLocalDays": 30,)"},
        {"forget_missing_is_30", R"({})", R"("forgetLocalDays": 30,)"},
        {"forget_zero_stays_zero", R"({"forgetLocalDays": 0})", R"("forgetLocalDays": 0,)"},
        {"older_name_of_last_export", R"({"last_export": {"quality": 80}})",
         "\"lastExport\": {\n    \"quality\": 80\n  },"},
        {"mask_tools_in_key_order", R"({"maskToolEffects": {"radial": "b", "brush": "a"}})",
         "\"maskToolEffects\": {\n    \"brush\": \"a\",\n    \"radial\": \"b\"\n  },"},
        {"free_objects_in_byte_order", R"({"lastMerge": {"merge.hdr": {"z": 1, "B": 2, "a": 3}}})",
         "\"merge.hdr\": {\n      \"B\": 2,\n      \"a\": 3,\n      \"z\": 1\n    }"},
        {"nulls_stay_null", R"({"keywordSet": null, "smartPreviewsDir": null})",
         "\"keywordSet\": null,"},
        {"unknown_key_dropped", R"({"foo": {"bar": 1}, "holdView": true})", "\"holdView\": true\n}"},
        {"slide_too_short_fade_too_long", R"({"slideshow": {"slideDuration": 0.1, "fadeDuration": 5}})",
         "\"slideDuration\": 0.5,\n    \"fadeDuration\": 0.5,"},
        {"slide_too_long", R"({"slideshow": {"slideDuration": 500}})",
         "\"slideDuration\": 120.0,\n    \"fadeDuration\": 1.0,"},
        {"fade_over_ten", R"({"slideshow": {"slideDuration": 30, "fadeDuration": 20}})",
         "\"slideDuration\": 30.0,\n    \"fadeDuration\": 10.0,"},
        {"fade_below_zero", R"({"slideshow": {"fadeDuration": -3}})", "\"fadeDuration\": 0.0,"},
    };
    for (const auto& c : cases) {
        const std::string written = saved_again(c.file);
        EXPECT_NE(written.find(c.written_has), std::string::npos) << c.name << "\n" << written;
        // Checked for every case, though one input alone has `foo` and one alone has
        // `last_export`: neither key may survive beside the values that are written.
        EXPECT_EQ(written.find("foo"), std::string::npos) << c.name;
        EXPECT_EQ(written.find("last_export"), std::string::npos) << c.name;
    }
}

// One bad value rejects the whole file: a valid `holdView` of true beside it is not kept either.
// The text is copied to a second name and the defaults are used, and because that copy exists the
// next save may replace prefs.json.
TEST(PrefsFile, DamagedFilesAreSetAsideAndTheDefaultsUsed) {
    struct Case {
        const char* name;
        std::string text;
        // An empty reason accepts any error text, since the expected start then ends at the
        // opening bracket.
        std::string reason;  // the start of the reader's error
    };
    // Types and limits are strict. 4294967296 is one more than the largest u32, 4294967295; 1.5
    // and "512" aren't converted; and null is refused for `holdView` though `forgetLocalDays`
    // takes it. A repeated key is an error too, where many JSON readers would let the last one
    // win.
    const Case cases[] = {
        {"zero_bytes", "", ""},
        {"text_after_the_object", "{\"holdView\": true} x", ""},
        {"cache_negative", R"({"cacheMb": -1, "holdView": true})", "invalid value: integer `-1`, expected u32"},
        {"cache_fraction", R"({"cacheMb": 1.5, "holdView": true})", "invalid type: floating point `1.5`, expected u32"},
        {"cache_text", R"({"cacheMb": "512", "holdView": true})", "invalid type: string \"512\", expected u32"},
        {"cache_too_large", R"({"cacheMb": 4294967296})", "invalid value"},
        {"forget_negative", R"({"forgetLocalDays": -2})", "invalid value"},
        {"xmp_twice", R"({"xmp": {}, "holdView": true, "xmp": {}})", "duplicate field `xmp`"},
        {"top_level_string", R"("prefs")", "invalid type: string \"prefs\", expected struct PrefsFile"},
        {"null_where_none_allowed", R"({"holdView": null})", "invalid type: null, expected a boolean"},
        {"presets_not_an_array", R"({"exportPresets": {}})", "invalid type: map, expected a sequence"},
        {"import_not_an_object", R"({"import": "none"})", "invalid type: string \"none\", expected struct ImportDefaults"},
        {"import_camera_not_a_record", R"({"import": {"cameras": [true]})",
         "invalid type: boolean `true`, expected struct CameraDefault"},
        {"element_not_a_record", R"({"labelSets": [3]})", "invalid type: integer `3`, expected struct LabelSet"},
        {"bad_naming", R"({"xmp": {"naming": "long"}})", "unknown variant `long`"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LibraryDir dir;
        dir.put("prefs.json", c.text);
        Session s;
        // Set before the open, so the false below shows that opening resets the value and doesn't
        // just leave a new session as it was.
        s.library.view.hold = true;
        dir.open(s);
        EXPECT_FALSE(s.library.view.hold);  // the defaults
        EXPECT_EQ(s.library.prefs.forget_local_days, 30u);
        // Fatal, because the next line reads element 0; a failure ends the whole test, later cases
        // included.
        ASSERT_EQ(s.library.storage->warnings.size(), 1u);
        const std::string& w = s.library.storage->warnings[0];
        EXPECT_TRUE(w.starts_with("prefs.json is damaged (" + c.reason)) << w;
        EXPECT_TRUE(w.ends_with("). It was kept as prefs.json.corrupt-1766000000, and the defaults are used.")) << w;
        EXPECT_EQ(dir.text("prefs.json.corrupt-1766000000"), c.text);
        EXPECT_EQ(dir.text("prefs.json"), c.text);  // left where it was
        // An empty list means that nothing blocks saving, which the save below depends on.
        EXPECT_EQ(s.library.storage->keep_unwritten, std::vector<std::string>{});
        ASSERT_TRUE(zorva::engine::LibraryFiles{s}.save_prefs());  // the next save replaces it
        EXPECT_EQ(dir.text("prefs.json"), DEFAULT_PREFS);
    }
}

// A failed read tells nothing about the content, so a save could destroy good settings. The name
// is put in `keep_unwritten`, and saving is refused until the library is opened again.
TEST(PrefsFile, AFileThatCannotBeReadIsNeverOverwritten) {
    LibraryDir dir;
    std::filesystem::create_directory(dir / "prefs.json");  // reading fails, even as root
    Session s;
    dir.open(s);
    ASSERT_EQ(s.library.storage->warnings.size(), 1u);
    const std::string& w = s.library.storage->warnings[0];
    EXPECT_TRUE(w.starts_with("prefs.json couldn't be read (")) << w;
    EXPECT_TRUE(w.ends_with("). Kelvara Zorva uses the defaults for now and won't overwrite the file; reopen the "
                            "library to try again."))
        << w;
    EXPECT_EQ(s.library.storage->keep_unwritten, std::vector<std::string>{"prefs.json"});

    s.library.prefs.keyword_set = "kept in memory";
    // Tried twice, so that a protection lifted by the first refusal would be noticed.
    for (int i = 0; i < 2; ++i) {
        const auto saved = zorva::engine::LibraryFiles{s}.save_prefs();
        ASSERT_FALSE(saved);
        EXPECT_EQ(saved.error().message(),
                  "prefs: prefs.json couldn't be read when the library opened, so it isn't overwritten; reopen the "
                  "library to save preferences");
    }
    EXPECT_EQ(s.library.prefs.keyword_set, "kept in memory");
    EXPECT_TRUE(std::filesystem::is_directory(dir / "prefs.json"));
    EXPECT_EQ(dir.writes("prefs.json"), 0);

    // Reopened with a readable file, the same save goes through.
    std::filesystem::remove(dir / "prefs.json");
    // A new session has its own storage state, so the protection recorded in `s` doesn't carry
    // over.
    Session again;
    dir.open(again);
    again.library.prefs.keyword_set = "kept in memory";
    ASSERT_TRUE(zorva::engine::LibraryFiles{again}.save_prefs());
    EXPECT_NE(dir.text("prefs.json")->find("\"keywordSet\": \"kept in memory\""), std::string::npos);
}

// Damaged text may be replaced only once a copy exists. Here making the copy fails, which leaves
// prefs.json as the sole one, so it gets the same protection as a file that couldn't be read.
TEST(PrefsFile, ADamagedFileThatCannotBeSetAsideIsProtected) {
    LibraryDir dir;
    dir.put("prefs.json", "{");
    // Set before the open, because the copy is made during it. The hook fails just the copy's name
    // and would let a write to prefs.json through, so the refused save below comes from the
    // protection and not from the disk error.
    dir.log->fail_write = [](const std::string& name) { return name.starts_with("prefs.json.corrupt-"); };
    Session s;
    dir.open(s);
    ASSERT_EQ(s.library.storage->warnings.size(), 1u);
    const std::string& w = s.library.storage->warnings[0];
    EXPECT_TRUE(w.starts_with("prefs.json is damaged (")) << w;
    EXPECT_TRUE(w.ends_with(") and couldn't be set aside (disk full). Kelvara Zorva uses the defaults and won't "
                            "overwrite the file."))
        << w;
    EXPECT_EQ(s.library.storage->keep_unwritten, std::vector<std::string>{"prefs.json"});
    EXPECT_FALSE(zorva::engine::LibraryFiles{s}.save_prefs());
    EXPECT_EQ(dir.text("prefs.json"), "{");
}

// A failed write must lose neither side: the old file stays whole, and the new value stays in the
// session, where a later save can still pick it up.
TEST(PrefsFile, AFailedWriteKeepsTheFileAndTheValues) {
    LibraryDir dir;
    dir.put("prefs.json", R"({"keywordSet": "old"})");
    Session s;
    dir.open(s);
    // Set after the open, so the save is what meets the error.
    dir.log->fail_write = [](const std::string&) { return true; };
    s.library.prefs.keyword_set = "new";
    const auto saved = zorva::engine::LibraryFiles{s}.save_prefs();
    ASSERT_FALSE(saved);
    // The disk error comes out with `prefs: ` in front and keeps its kind, so callers can still
    // tell it from other failures.
    EXPECT_EQ(saved.error(), zorva::engine::EngineError::failed("prefs: disk full", zorva::base::ErrorKind::Io));
    EXPECT_EQ(s.library.prefs.keyword_set, "new");
    EXPECT_EQ(dir.text("prefs.json"), R"({"keywordSet": "old"})");
}

// A session that never opened a library has nowhere to write, and saving then counts as success,
// so callers need no check of their own. The setter still changes the value in memory.
TEST(PrefsFile, WithoutALibraryEverySaveSucceedsAndWritesNothing) {
    Session s;
    s.library.prefs.keyword_set = "x";
    EXPECT_TRUE(zorva::engine::LibraryFiles{s}.save_prefs());
    EXPECT_TRUE(zorva::engine::LibraryFiles{s}.set_cache_mb(300));
    EXPECT_EQ(s.library.prefs.cache_mb, 300u);
}

// A folder from the file passes two gates. If the library isn't on disk, the value is dropped
// altogether; if the path is relative, it stays in the preferences but isn't handed to the media
// sources. So "sp" survives a save without being used.
TEST(PrefsFile, TheSmartPreviewFolderIsKeptOnlyForALibraryOnDisk) {
    struct Case {
        const char* name;
        bool persistent;
        std::string value;
        std::optional<std::filesystem::path> used;  // by the media cache
        bool kept;                                  // in the session, written back
    };
    const Case cases[] = {
        {"on_disk", true, "/sp", "/sp", true},
        {"in_memory", false, "/sp", std::nullopt, false},
        {"relative_kept_but_unused", true, "sp", std::nullopt, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LibraryDir dir;
        // Gives `{"smartPreviewsDir": "/sp"}` for the first case. The value goes in unescaped, so
        // a case must not use quotes or backslashes.
        dir.put("prefs.json", R"({"smartPreviewsDir": ")" + c.value + "\"}");
        Session s;
        // Cleared first, so that a folder found after the open must have been set by it.
        s.library.sources.smart_previews_dir.reset();
        dir.open(s, c.persistent);
        EXPECT_EQ(s.library.sources.smart_previews_dir, c.used);
        EXPECT_EQ(s.library.prefs.smart_previews_dir.has_value(), c.kept);
        // Compares two truths: the record from `prefs_of` must hold the value when it is kept, and
        // must not when it isn't.
        EXPECT_EQ(library::prefs_of(s).smart_previews_dir == c.value, c.kept);
    }
}

TEST(PrefsFile, TheCacheSizeSetterResizesAndSaves) {
    // The setting counts in units of 1024 * 1024 bytes: 512 * 1048576 = 536870912. The default of
    // 0 doesn't mean an empty cache but stands for 2048 such units, 2147483648 bytes.
    EXPECT_EQ(library::thumb_cache_bytes(512), 536870912u);
    EXPECT_EQ(library::thumb_cache_bytes(0), 2147483648u);

    LibraryDir dir;
    Session s;
    dir.open(s);
    // The setter saves by itself, so the file has the new size without a call to `save_prefs`.
    ASSERT_TRUE(zorva::engine::LibraryFiles{s}.set_cache_mb(512));
    EXPECT_NE(dir.text("prefs.json")->find("\"cacheMb\": 512,"), std::string::npos);
    const auto& disk = s.media.preview_cache()->disk();
    ASSERT_TRUE(disk);
    EXPECT_EQ(disk->root(), dir / "thumbs");
}

// The files are created as view, presets, prefs but reported as prefs, presets, view, so the order
// comes from the loading and not from the folder. One damaged file doesn't stop the others from
// being read.
TEST(SettingsLoad, WarningsComeInTheOrderOfTheFiles) {
    LibraryDir dir;
    // Valid JSON with a value of the wrong type counts as damage, just like the empty file and the
    // unfinished array below.
    dir.put("view.json", "{\"source\": 1}");
    dir.put("presets.json", "");
    dir.put("prefs.json", "[");
    Session s;
    // Capturing must start before the open, since the lines are logged during it.
    zorva::base::log::Capture log;
    dir.open(s);
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[0].find("zorva_engine::library: library: prefs.json is damaged: "), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("zorva_engine::library: library: presets.json is damaged: "), std::string::npos)
        << lines[1];
    ASSERT_EQ(s.library.storage->warnings.size(), 3u);
    EXPECT_TRUE(s.library.storage->warnings[0].starts_with("prefs.json is damaged")) << s.library.storage->warnings[0];
    EXPECT_TRUE(s.library.storage->warnings[1].starts_with("presets.json is damaged"))
        << s.library.storage->warnings[1];
    EXPECT_TRUE(s.library.storage->warnings[2].starts_with("view.json is damaged")) << s.library.storage->warnings[2];
    // An empty file is set aside as well: the copy exists and has no bytes, whereas a missing copy
    // would give `nullopt`.
    EXPECT_EQ(dir.text("presets.json.corrupt-1766000000"), "");
}

// A library without settings files is a normal start, not a failed read, so no name is protected
// and a first save can create the file.
TEST(SettingsLoad, AMissingFileGivesNoWarning) {
    LibraryDir dir;
    Session s;
    dir.open(s);
    EXPECT_EQ(s.library.storage->warnings, std::vector<std::string>{});
    EXPECT_EQ(s.library.storage->keep_unwritten, std::vector<std::string>{});
}

}  // namespace
