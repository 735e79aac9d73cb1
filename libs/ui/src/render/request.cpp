// The asking half of the render bridge: requests, the tasks the workers run, and the
// premultiplied colour image made on the worker.
#include <algorithm>
#include <functional>
#include <thread>
#include <utility>

#include "zorva/base/background.h"
#include "zorva/base/processors.h"
#include "zorva/base/zeroed_vector.h"
#include "zorva/engine/render/display.h"
#include "zorva/engine/session/memory.h"
#include "zorva/engine/slideshow/title_compose.h"
#include "zorva/pipeline/stage_cache.h"
#include "zorva/preview/lru.h"
#include "zorva/raster/par_rows.h"
#include "zorva/ui/kit/texture.h"
#include "zorva/ui/render/renderer.h"
#include "zorva/ui/shell/shell.h"
#include "render/present.h"

namespace zorva::ui::render {

using engine::QuickJob;
using engine::RenderJob;
using engine::RenderResult;
using K = Slot::Kind;

// Makes the premultiplied copy row by row across the pool, reading the straight pixels and writing
// a new image of the same size. Pixels with alpha 0 are never written: they keep the zeros the
// buffer starts with, so the buffer has to be a zeroed one.
std::shared_ptr<softpaint::ImageRgba> colour_image(const raster::Rgba8Image& straight) {
    auto out = std::make_shared<softpaint::ImageRgba>();
    out->width = straight.width();
    out->height = straight.height();
    // A new picture's pages are faulted in on the pool rather than by this one thread.
    out->pixels = base::zeroed_vector<softpaint::Color32>(out->width * out->height);
    const auto* in = straight.pixels().data();
    raster::par_rows(std::span<softpaint::Color32>(out->pixels), out->width,
                     [&, width = out->width](std::size_t y, std::span<softpaint::Color32> row) {
                         const auto* from = in + y * width;
                         for (std::size_t x = 0; x < row.size(); ++x) {
                             const auto p = from[x];
                             // Only a shortcut: at alpha 255 the formula below gives the channel
                             // back unchanged, since (510c + 255) / 510 = c.
                             if (p.a == 255) {
                                 row[x] = {p.r, p.g, p.b, 255};
                             } else if (p.a != 0) {
                                 // round(c × a / 255) in integers: (2ca + 255) / 510.
                                 const auto mul = [a = unsigned{p.a}](std::uint8_t c) {
                                     // For c = 200 and a = 128: 51200 + 255 = 51455, and 51455 /
                                     // 510 = 100, the rounding of 100.39. With c = 255 the result
                                     // is a itself, so no channel exceeds its alpha and the cast
                                     // loses nothing.
                                     return static_cast<std::uint8_t>((2u * c * a + 255u) / 510u);
                                 };
                                 row[x] = {mul(p.r), mul(p.g), mul(p.b), p.a};
                             }
                         }
                     });
    return out;
}

namespace detail {

// Converts the render's own image in place for the display and tells whether the result now counts
// as displayed. A failed render, or one that already carries its displayed state, is left alone,
// so a picture isn't converted twice.
bool present(RenderResult& result, const engine::display::Display& display) {
    if (!result.rendered || result.displayed) return false;
    engine::display::present(result.rendered->image.edit(), result.displayed, display);
    return result.displayed.has_value();
}

// Runs on the worker after a render. The display conversion comes first because both the opacity
// test and the premultiplied copy must see the converted pixels. A failed result passes through
// without a picture, its error still in it.
Finished finish(RenderResult result, const std::shared_ptr<const engine::display::Display>& display, bool straight) {
    if (display) present(result, *display);
    Finished out{std::move(result), nullptr};
    if (!out.result.rendered) return out;
    // An opaque picture's own pixels are its premultiplied ones: no copy to make.
    if (straight && kit::all_opaque(out.result.rendered->image)) out.opaque = true;
    else out.picture = colour_image(out.result.rendered->image);
    return out;
}

}  // namespace detail

namespace {

using Care = preview::pool::JobCare<Finished>;

// What a job goes with: its cancel flag, which the pool sets once a newer request of its slot
// comes or the pool stops, and the answer its slot gets if the job throws (the slot would
// otherwise look as if it were rendering until its key changes).
Care care(RenderResult identity, std::shared_ptr<base::CancelFlag> cancel = nullptr) {
    // The lambda owns the identity and moves it out when called, so one answer serves one failure.
    // The identity holds the key and stamp of the request, and only its picture is replaced, here
    // by an error.
    return Care{std::move(cancel), [identity = std::move(identity)](std::string message) mutable {
                    identity.rendered =
                        std::unexpected(base::ErrorCause{base::ErrorKind::Internal, "the render failed unexpectedly: " + message});
                    return Finished{std::move(identity), nullptr};
                }};
}

// Gives the job a fresh cancel flag and the program's closing flag; the cancel flag for the pool.
std::shared_ptr<base::CancelFlag> stoppable(RenderJob& job, const std::shared_ptr<const base::CancelFlag>& closing) {
    // Each submission gets its own flag, so stopping an older request can't stop the newer one
    // that replaces it. The closing flag is shared by all the jobs given it.
    auto cancel = std::make_shared<base::CancelFlag>(false);
    job.cancel = cancel;
    job.closing = closing;
    return cancel;
}

// Workers keep the normal priority; a job whose slot runs in the background lowers itself.
void at_priority(bool lowered, std::move_only_function<void()> work) {
    // The callers pass work that fills their locals by reference and read them as soon as this
    // returns, so on either path the work must have run to its end by then.
    if (lowered) base::run_in_background(std::move(work));
    else work();
}

}  // namespace

unsigned app_worker_count() { return worker_count_for(base::usable_processors()); }

// Leaves one processor free, within 2 to 6 workers: 4 processors give 3, 16 give 6, and 0 or 1
// still give 2.
unsigned worker_count_for(unsigned processors) { return std::clamp(std::max(processors, 1u) - 1, 2u, 6u); }

// Fills the work table with the real jobs, which are used up by running, and with a wake that asks
// the shell for a frame when an answer has been sent.
Renderer Renderer::with_worker_threads(unsigned n) {
    return Renderer(n, Work{[](RenderJob&& job) { return std::move(job).run(); },
                            [](QuickJob&& job) { return std::move(job).run(); }, [] { shell::request_repaint(); }});
}

// The count is clamped again here, but down to 1, so a caller may ask for a single worker. The
// work table is shared and constant because the render closures hold it too.
Renderer::Renderer(unsigned n, Work work)
    : pool(std::make_unique<Pool>(std::clamp(n, 1u, 6u))), work_(std::make_shared<const Work>(std::move(work))) {
    // The notification holds a copy of the wake function and not the renderer, which may be moved
    // while workers run. Without a wake, answers wait until someone polls.
    if (work_->wake)
        pool->notify_sent([wake = work_->wake](const Slot&) { wake(); });
}

// Moving is possible while jobs are queued because their closures hold shared pointers and copies,
// never a pointer to the renderer. Keep it so when adding a capture.
Renderer::Renderer(Renderer&&) noexcept = default;
Renderer& Renderer::operator=(Renderer&&) noexcept = default;
Renderer::~Renderer() = default;

bool Renderer::stop(std::chrono::milliseconds budget) { return pool->stop(budget); }

RenderJob Renderer::job_for(const Slot& slot, RenderJob job) const {
    if (is_display(slot)) return std::move(job).with_display(display_);
    return job;
}

// Decides whether asking would change anything, in a fixed order: the outstanding request, then
// the texture held, then the last failure. The outstanding request comes first because it tells
// what the slot will show next, whatever it shows now.
bool Renderer::request_needed(const Slot& slot, std::uint64_t key, std::uint32_t priority) const {
    if (const auto it = requested.find(slot); it != requested.end()) {
        // The slot now wants another picture, so the outstanding request is replaced.
        if (it->second.key != key) return true;
        if (it->second.priority == priority) return false;
        // Resubmitted with the new priority only while it still waits.
        return pool->is_queued(slot);
    }
    // A texture with another key doesn't settle it: the slot may keep showing the old picture
    // while the new one is made.
    if (const auto it = textures.find(slot); it != textures.end() && it->second.key == key) return false;
    // A key that failed isn't tried again on each frame, only once the key or the failure epoch
    // has changed.
    if (const auto it = failures.find(slot); it != failures.end())
        return it->second.key != key || it->second.epoch != failure_epoch;
    return true;
}

void Renderer::request(const Slot& slot, RenderJob job, std::uint32_t priority) {
    if (slot.kind() == K::Slide) slides_active = true;
    // The display is attached before the key is read, so the key compared is the one that gets
    // submitted.
    job = job_for(slot, std::move(job));
    if (!request_needed(slot, job.key, priority)) return;
    submit_render(slot, std::move(job), priority);
}

// Records the request and hands it to the pool without asking whether it is needed; that check
// belongs to the caller.
void Renderer::submit_render(const Slot& slot, RenderJob job, std::uint32_t priority) {
    const std::uint64_t key = job.key;
    requested[slot] = {key, priority};
    // The same tick goes into the job and the slot's stamp, so a late answer can be told from that
    // of a newer request even when their keys are equal.
    job.stamp = preview::lru::next_tick();
    stamps[slot] = job.stamp;
    // Successive renders of a stage slot share one cache, made on first use. The job holds it by
    // shared pointer.
    if (is_stage(slot)) {
        auto& cache = stages[slot];
        if (!cache) cache = std::make_shared<pipeline::StageCache>();
        job = std::move(job).with_stages(cache);
    }
    auto cancel = stoppable(job, closing_);
    // The failure answer is taken now because the submit below moves the job away, and after the
    // stamp is set.
    auto answer = care(job.failure({}), std::move(cancel));
    pool->submit(slot, key, priority,
                 [work = work_, job = std::move(job), display = display_, background = is_background(slot),
                  lowered = runs_in_background(slot), straight = !keep_cpu_copies_]() mutable {
                     Finished f;
                     at_priority(lowered, [&] {
                         RenderResult result;
                         {
                             // The memory mark covers the render alone and ends before the picture
                             // is finished. It is a narrower choice than the lowered priority,
                             // which more slots have.
                             std::optional<engine::memory::BackgroundScope> mark;
                             if (background) mark.emplace(true);
                             result = work->render(std::move(job));
                         }
                         f = detail::finish(std::move(result), display, straight);
                     });
                     return f;
                 },
                 std::move(answer));
}

// Asks for a quick picture, compared only with the slot's last quick key. The same key returns at
// once, even when the priority differs or the picture has already arrived.
void Renderer::request_quick(const Slot& slot, QuickJob job, std::uint32_t priority) {
    const std::uint64_t key = job.key;
    if (const auto it = quick_keys.find(slot); it != quick_keys.end() && it->second == key) return;
    // Copied out now, as the job has been moved into the closure by the time the size is noted
    // below.
    const auto likely = job.likely_size;
    quick_keys[slot] = key;
    requested[slot] = {key, priority};
    job.stamp = preview::lru::next_tick();
    stamps[slot] = job.stamp;
    // The job holds the gate while the slot's entry lets the UI look at it. A new request replaces
    // the entry, and the old gate lives on with its job.
    auto gate = std::make_shared<engine::QuickGate>();
    job.gate = engine::QuickGateHold(gate);
    quick_gates[slot] = std::move(gate);
    // Only the fallback render is long enough to stop.
    std::shared_ptr<base::CancelFlag> cancel;
    if (job.fallback) cancel = stoppable(*job.fallback, closing_);
    auto answer = care(job.failure({}), std::move(cancel));
    pool->submit(slot, key, priority,
                 [work = work_, job = std::move(job), display = display_, lowered = runs_in_background(slot),
                  straight = !keep_cpu_copies_]() mutable {
                     Finished f;
                     at_priority(lowered, [&] {
                         f = detail::finish(work->quick(std::move(job)), display, straight);
                         // The job ran in place, so it still holds its gate unless a fallback
                         // render opened it; the gate goes back with the picture.
                         if (f.picture || f.opaque) f.gate = std::move(job.gate);
                     });
                     return f;
                 },
                 std::move(answer));
    // The likely size is only noted here; the texture is made after the frame has been presented.
    // A job without one also clears the wish of the request before it.
    if (likely) storage_wanted.insert_or_assign(slot, *likely);
    else storage_wanted.erase(slot);
}

// Makes the noted textures once the frame is out, so that their cost doesn't delay it. The list is
// emptied first, and slots whose request has gone in the meantime are skipped.
void Renderer::after_present() {
    for (const auto& [slot, size] : std::exchange(storage_wanted, {}))
        if (requested.contains(slot)) reserve(slot, size.first, size.second);
}

void Renderer::reserve(const Slot& slot, std::uint64_t width, std::uint64_t height) {
    const auto sized = [&](const kit::Texture& t) { return t.width() == width && t.height() == height; };
    // A texture of that size is written over in place already.
    if (const auto it = textures.find(slot); it != textures.end() && sized(it->second.texture)) {
        // The slot's own texture will be reused, so a spare one would only hold memory.
        reserved.erase(slot);
        return;
    }
    if (const auto it = reserved.find(slot); it != reserved.end() && sized(it->second)) return;
    // A spare of the wrong size goes before the new one is made, so the two don't take up memory
    // together.
    reserved.erase(slot);
    // A picture with a side over the known limit gets no spare. When the limit isn't known, the
    // texture is made all the same.
    if (const auto side = max_texture_side(); side && std::max(width, height) > *side) return;
    reserved.emplace(slot, kit::Texture(width, height, detail::LINEAR));
}

// Takes the spare out of the map whether it fits or not: a wrong size is dropped here, and the
// caller gets an empty texture.
kit::Texture Renderer::take_reserved(const Slot& slot, std::uint64_t width, std::uint64_t height) {
    auto node = reserved.extract(slot);
    if (node.empty() || node.mapped().width() != width || node.mapped().height() != height) return {};
    return std::move(node.mapped());
}

// Null means there is nothing to wait for: no quick request was made, or its gate is already open.
std::shared_ptr<const engine::QuickGate> Renderer::quick_gate(const Slot& slot) const {
    const auto it = quick_gates.find(slot);
    if (it == quick_gates.end() || it->second->is_open()) return nullptr;
    return it->second;
}

void Renderer::request_title(const Slot& slot, std::shared_ptr<const engine::slide_title::TitleCompose> title,
                             std::uint32_t priority) {
    if (slot.kind() == K::Slide) slides_active = true;
    if (!title) return;
    const std::uint64_t key = title->key();
    if (!request_needed(slot, key, priority)) return;
    requested[slot] = {key, priority};
    const std::uint64_t stamp = preview::lru::next_tick();
    stamps[slot] = stamp;
    // There is no render job to make the failure answer from, so the identity is built by hand. No
    // cancel flag is passed either: a title that has started runs to its end.
    RenderResult identity;
    identity.key = key;
    identity.stamp = stamp;
    pool->submit(slot, key, priority,
                 [title = std::move(title), stamp, display = display_, lowered = runs_in_background(slot),
                  straight = !keep_cpu_copies_] {
        Finished f;
        at_priority(lowered, [&] { f = detail::finish(title->result(stamp), display, straight); });
        return f;
    },
                 care(std::move(identity)));
}

// Renders ahead of need. The result comes back without a picture and without the display
// conversion, and the last prefetched key alone decides whether to ask, so a new priority has no
// effect.
void Renderer::prefetch(const Slot& slot, RenderJob job, std::uint32_t priority) {
    const std::uint64_t key = job.key;
    if (const auto it = prefetched.find(slot); it != prefetched.end() && it->second == key) return;
    prefetched[slot] = key;
    requested[slot] = {key, priority};
    job.stamp = preview::lru::next_tick();
    stamps[slot] = job.stamp;
    auto cancel = stoppable(job, closing_);
    auto answer = care(job.failure({}), std::move(cancel));
    pool->submit(slot, key, priority, [work = work_, job = std::move(job), lowered = runs_in_background(slot)]() mutable {
        Finished f;
        at_priority(lowered, [&] {
            const engine::memory::BackgroundScope mark(true);
            f = Finished{work->render(std::move(job)), nullptr};
        });
        return f;
    },
                 std::move(answer));
}

// Gives the variant's texture, or asks for it and returns null until a later call finds it. The
// slot is made from the key, so variants don't replace each other.
const Tex* Renderer::variant(RenderJob job) {
    if (const Tex* ready = variant_ready(job.key)) return ready;
    // Noted as used already while it is on its way, as a finished one is on each look.
    variant_use[job.key] = polls;
    request(Slot::variant(job.key), std::move(job), VARIANT_PRIORITY);
    return nullptr;
}

const Tex* Renderer::variant_ready(std::uint64_t key) {
    const auto it = textures.find(Slot::variant(key));
    if (it == textures.end()) return nullptr;
    variant_use[key] = polls;
    return &it->second;
}

}  // namespace zorva::ui::render
