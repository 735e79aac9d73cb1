// The release notes What's New shows, newest first. Each date's changes come from what the
// program gained that day.

#include "zorva/ui/panels/dialogs/info.h"

namespace zorva::ui::panels::dialogs {

namespace {

// Keeps the release notes as one Markdown-style string built into the program and hands it out
// whole through a single accessor. The levels carry the structure: one # title, a ## heading per
// date, ### topics under it and - items below those. The raw literal needs no escapes, so
// backquotes, parentheses and quotes can be typed as they are; just the sequence of a closing
// parenthesis, the word notes and a double quote ends it. Line breaks count as text: the title
// starts right after the opening parenthesis so that no blank line precedes it, and a wrapped item
// continues on a line indented by two spaces.
constexpr std::string_view NOTES = R"notes(# What's new in Kelvara Zorva

## 2026-12-30

### Dialogs that show what they are about
- About Kelvara Zorva shows the version, where the program comes from, the licences of its
  code and fonts, and its contributors and models in their own tabs.
- What's New lists these notes.
- All Metadata lists every EXIF and XMP field of the photo, grouped, with a filter over names and values.
- System Info copies its facts to the clipboard.
- Rename Keyword, Delete Keyword and both Merge Keywords dialogs say what they will do, with the number of photos concerned.

### HDR and panorama merges
- Brackets merge into HDR photos and overlapping frames stitch into panoramas, saved as linear DNG files in the library.
- The Merge dialog keeps its options per kind of merge and previews the result while you choose.
- A merged DNG that the library already holds is named instead of imported twice.

### Develop on the GPU
- Display renders run on the GPU when a Vulkan device is present, and fall back to the processor otherwise.

### Raw colour
- Raw photos start from the camera's look, fitted to the preview the camera embedded in the file.

### Files and folders
- Renaming photos, and undoing a move, take each photo's XMP sidecars along.
- A Synchronize Folder run cancelled from the activity list keeps the batches it already finished.
- Escape closes an open menu or drop-down first and leaves the window as it was.

## 2026-12-29

### Keywords
- Keywords are typed with completion: Down and Return take an offer, for one photo or many.
- The keyword list, keyword sets (`⌥1`–`⌥9` in the keywording panel) and suggestions work on the selected photos.
- XMP sidecars carry the keyword hierarchy and follow every rating, flag, label, develop and metadata change.

### Masks, spots and red eye
- The Masking tab lists a photo's masks and edits their components, overlay and brush.
- Spot healing finds a source beside each spot; dust and blemishes can be found on the whole photo.
- Red eye is found and corrected.
- Inpainting fills removed areas by PatchMatch completion and a membrane fill.

### Presets from other programs
- Camera Raw and Lightroom presets, their local corrections and Luminar looks become develop settings.
- Effect presets for masks are saved, searched, imported and exported.

### Photos
- Virtual copies, stacks, colour-label sets, capture-time edits and track-log geotagging.
- Rename Photos shows the new names live before anything changes on disk.
- Import takes files, folders and camera cards, finds duplicates and reads sidecars.

### The window
- The Export dialog sets format, size, sharpening, metadata, watermark and naming.
- The menus are complete, keyboard shortcuts run their commands, and the shortcut list can be edited.
- Panels dock, float, split and tab.
- The editing console agent `dravik` turns a Loupedeck+ console's dials and buttons into commands.

## 2026-12-28

### Files you can trust
- A photo whose file is empty, damaged or missing says so in the grid and the filmstrip.
- Every decoder checks what an image will take against a memory allowance before decoding it.
- An export that would need more memory than allowed is refused instead of failing part way.

### Sidecars
- XMP sidecars are read back and merged with what another program wrote.

### On the desktop
- Folders and files open in the desktop's own programs, and the program installs a desktop entry.

### Lenses
- The lens database reports a missing or damaged file with a clear reason.

## 2026-12-20

### Faster start and frames
- The program opens large libraries sooner and keeps less in memory while it does.
- The frame loop answers a repaint at once, and the fonts' atlas keeps the glyphs it already drew.

### Exports
- JPEG exports of grey pictures are smaller and quicker.

## 2026-12-19

### Loupe and grid
- The loupe's crop box with composition guides and handles, and its photo menu.
- The title bar's search field filters the grid as you type.
- The grid keeps clear of its scroll bar and paints only what is on screen.
- Compare, Survey and Reference views, the second window and slideshows.

### Dialogs
- The dialog host opens every dialog at its own width, centred over a dimmed window.
- Toasts speak each UI language with its plural forms.

### Raw photos
- Loading a raw photo with a plain camera matrix is quicker.

## 2026-12-18

### The application
- `zorva` starts from its command line, opens its window and keeps a log.
- A local control channel takes JSON lines on 127.0.0.1, with screenshots of the window.
- File dialogs, themes (Charcoal, Midnight, Silver and Paper) and fourteen UI languages.

### Develop
- Every develop section renders: light, colour, detail, optics, geometry, effects, grain and masks.
- Copy, paste and sync of settings, presets, versions, history and before and after.
- Tone-curve presets and 3D LUT profiles can be imported.

### Export
- Exports to JPEG, PNG, TIFF, PSD, WebP, AVIF and JPEG XL, with HDR gain maps and HDR AVIF.
- Watermarks, metadata choices, naming and conflicts.

### Library
- A new library is seeded with demo photos and albums.
- Smart previews and background preview builds.

## 2026-12-17

### The foundations
- A catalog of photos kept in a library folder, stored in a snapshot and a checksummed operation log, under a lock.
- Filters, sorting, date grouping and smart-album rules over hundreds of thousands of photos.
- Keywords with levels, albums, stacks and the Recently Deleted list.

### Decoding
- JPEG, PNG, TIFF, WebP, JPEG XL, PSD, GIF, BMP and HEIF photos open.
- Raw files of the common camera makers open, and DNG files are read and written.
- Demosaicing, highlight reconstruction and DNG opcodes.

### Colour and metadata
- Colour management through ICC profiles into a scene-linear Rec. 2020 working space.
- EXIF, XMP, IPTC, GPX track logs, regions and focus points are read and written.
)notes";

}  // namespace

// The view points into the literal itself, which has static storage, so it stays valid for the
// whole run and callers neither copy nor free anything. Calls share no mutable state and can come
// from any thread. The length is taken up to the first zero character, so the text must not
// contain one. No translation lookup happens here: the same English text comes back whatever the
// UI language is.
std::string_view release_notes() { return NOTES; }

}  // namespace zorva::ui::panels::dialogs
