// Each change of the key starts a thread at once (no debounce); an older thread finishes into
// its own slot, which nobody reads once the record was replaced. A thread owns what it plans
// with (photos, template, the session's file system, the waker), never the session or the
// toolkit's context, so one that ends after the dialog or the program's window touches nothing
// freed.

#include "zorva/ui/panels/dialogs/dialog_scope.h"
#include "zorva/ui/panels/dialogs/rename_preview.h"

#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "zorva/base/log.h"
#include "zorva/base/siphash.h"
#include "zorva/catalog/catalog.h"
#include "zorva/engine/files/rename/plan.h"
#include "zorva/engine/session.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/kit/context.h"

namespace zorva::ui::panels::dialogs {

namespace {

constexpr std::string_view LOG_TARGET = "zorva_ui::panels::dialogs";

// The (key, slot) pair kept in the toolkit's memory.
struct RenameRecord {
    // A default record has key 0, which a real hash could also produce, so a lookup tests the slot
    // as well as the key.
    std::uint64_t key = 0;
    // Shared with the planning thread: replacing the record drops one reference, and the slot
    // lives on until that thread has let go of it too.
    std::shared_ptr<RenameSlot> slot;
};

// One fixed id means one record at a time, so a new key overwrites the previous one.
kit::Id record_id() { return kit::Id::of("rename-preview-rows"); }

// Copies the rows under the lock, because the planning thread may be storing them at that moment.
// No value means nothing has been stored yet; an empty list means planning ended with no rows.
std::optional<std::vector<RenameRow>> rows_of(RenameSlot& slot) {
    const std::lock_guard lock(slot.mutex);
    return slot.rows;
}

// Runs on the planning thread. The plan learns which names are taken through the predicate; with
// no file system at hand, every path counts as free.
std::vector<RenameRow> planned_rows(std::span<const catalog::PhotoPtr> photos, const std::string& name_template,
                                    std::uint64_t start, const std::shared_ptr<engine::rename::MoveFs>& disk) {
    const auto plans = engine::rename::plan_rename_photos(
        photos, name_template, start, [&disk](const std::string& path) { return disk && disk->exists(path); });
    std::vector<RenameRow> rows;
    rows.reserve(plans.size());
    for (const auto& plan : plans) rows.push_back({plan.from, plan.to});
    return rows;
}

void start_planning(const DialogScope& scope, std::shared_ptr<RenameSlot> slot, std::vector<catalog::PhotoPtr> photos,
                    std::string name_template, std::uint64_t start) {
    // Everything is moved or copied into the closure here, on the calling thread, so that the body
    // never reaches back into the scope.
    auto body = [slot = std::move(slot), photos = std::move(photos), name_template = std::move(name_template), start,
                 disk = scope.session.files, waker = scope.tasks.tasks.shared_waker()]() mutable {
        // An exception leaving a thread's body would end the program, so each one is logged
        // instead and the rows stay unset.
        try {
            auto rows = planned_rows(photos, name_template, start, disk);
            {
                // Planning is already over when the lock is taken, so a frame reading the slot
                // waits for no more than a move.
                const std::lock_guard lock(slot->mutex);
                slot->rows = std::move(rows);
            }
        } catch (const std::exception& e) {
            base::log::warn(LOG_TARGET, fmt::format("rename preview: {}", e.what()));
        } catch (...) {
            base::log::warn(LOG_TARGET, "rename preview: ended abnormally");
        }
        // Wakes after a failure as well as a success, and after the lock is released, so the woken
        // frame can read the slot at once.
        if (waker) waker->wake();
    };
    try {
        scope.tasks.tasks.start_thread(std::string(RENAME_PREVIEW_THREAD), std::move(body));
    } catch (const std::system_error& e) {
        base::log::warn(LOG_TARGET, fmt::format("rename preview: {}", e.what()));
    }
}

}  // namespace

// Hashes what the preview depends on: template, start number, catalog stamp and the selected ids
// in their order. The same ids in another order give another key.
std::uint64_t rename_preview_key(std::string_view name_template, std::uint64_t start, const catalog::ViewStamp& stamp,
                                 std::span<const catalog::model::PhotoId> selected) {
    base::SipHasher<1, 3, 64> h(base::SipKey{0, 0});
    h.write({reinterpret_cast<const std::uint8_t*>(name_template.data()), name_template.size()});
    // Marks the end of the template. The byte 0xFF never occurs in UTF-8 text, so the template's
    // last bytes can't run into the number that follows.
    const std::uint8_t end = 0xFF;
    h.write({&end, 1});
    h.write_u64(start);
    h.write_u64(stamp.generation);
    h.write_u64(stamp.counter);
    h.write_u64(selected.size());
    for (const auto id : selected) h.write_u64(id.value);
    return h.finish()[0];
}

// Called while drawing and never waits for the plan. The first call with a new key stores an empty
// slot and starts a thread; later calls with that key just read the slot.
RenamePreview rename_preview(const DialogScope& scope, std::string_view name_template, std::uint32_t start) {
    const auto& catalog = scope.session.library.catalog;
    const auto selected = scope.session.selected();
    auto photos = engine::rename::rename_photos(catalog, selected);
    // The count is taken before the list is cut, so it covers all the photos to rename even when
    // fewer rows are planned.
    RenamePreview shown{std::nullopt, photos.size()};
    const std::uint64_t key = rename_preview_key(name_template, start, catalog.stamp(), selected);

    kit::Context& ctx = scope.kit;
    if (auto* record = ctx.get_temp<RenameRecord>(record_id()); record && record->key == key && record->slot) {
        shown.rows = rows_of(*record->slot);
        return shown;
    }
    auto slot = std::make_shared<RenameSlot>();
    // Stored before the thread starts, so the next frame finds this key and doesn't start a second
    // one.
    ctx.insert_temp<RenameRecord>(record_id(), RenameRecord{key, slot});
    // Limits the work to the rows the preview can show, however large the selection is.
    if (photos.size() > RENAME_PREVIEW_ROWS) photos.resize(RENAME_PREVIEW_ROWS);
    start_planning(scope, slot, std::move(photos), std::string(name_template), start);
    shown.rows = rows_of(*slot);
    return shown;
}

}  // namespace zorva::ui::panels::dialogs
