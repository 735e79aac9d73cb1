/*
 * Picks a date that may be just a year, a year and month, or a full day, from a calendar button
 * with a popup of pages. The page on show (year, month, precision) is kept in the context's
 * temporary store: a click on the button sets it afresh from the value, and the popup body changes
 * a copy that is written back while the popup is open. Cells compare dates as spans from first to
 * last day, which lets coarse and fine dates share the same limits and the same mark for today. A
 * clicked cell becomes the body's result, and the caller's value is set after drawing.
 */
#include "zorva/ui/panels/pickers/date_picker.h"

#include <GLFW/glfw3.h>
#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <array>
#include <tuple>

#include "zorva/ui/widgets/picker_cells.h"
#include "zorva/base/unicode.h"
#include "zorva/catalog/stacks/iso_seconds.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/icons/icons.h"
#include "zorva/ui/texts/labels.h"
#include "zorva/ui/theme/theme.h"
#include "zorva/ui/widgets/widgets.h"

namespace zorva::ui::date_picker {
namespace {

using kit::Color32;
using kit::Pos2;
using kit::Rect;
using kit::Response;
using kit::Ui;
using kit::Vec2;

// The largest year that fits the four digits which parse reads and text writes.
constexpr std::int32_t LAST_YEAR = 9999;
constexpr float WIDTH = 230;  // between 220 and 240

// translated
constexpr std::array<std::string_view, 3> PRECISION_LABELS{"Year", "Month", "Day"};
// translated
constexpr std::string_view PICK_A_DATE = "Pick a date";
// translated
constexpr std::array<std::string_view, 7> WEEKDAY_SHORT{"Mo", "Tu", "We", "Th", "Fr", "Sa", "Su"};

// True for an empty string as well, so callers check the length first.
bool digits(std::string_view s) { return std::ranges::all_of(s, [](char c) { return c >= '0' && c <= '9'; }); }
// Expects digits and nothing else. The callers pass at most four, far from overflowing an int.
int number(std::string_view s) {
    int n = 0;
    for (char c : s) n = n * 10 + (c - '0');
    return n;
}

using Ymd = std::tuple<std::int32_t, int, int>;
// With end_of, turns a partial date into the span it covers: 2024 runs from 2024-01-01 to
// 2024-12-31, and 2024-02 ends on the 29th. Tuples compare year first, then month, then day, which
// is the order of time.
Ymd start_of(const PickedDate& d) { return {d.year, d.month.value_or(1), d.day.value_or(1)}; }
Ymd end_of(const PickedDate& d) {
    const int month = d.month.value_or(12);
    return {d.year, month, d.day.value_or(days_in_month(d.year, month))};
}

bool year_ok(std::int32_t y) { return y >= 0 && y <= LAST_YEAR; }
// First year of the page of twelve that holds `year`: 2024 gives 2016. Division in C++ rounds
// towards zero, so negative years need their own branch to round down: -1 gives -12, not 0.
std::int32_t block_of(std::int32_t year) { return year >= 0 ? year / 12 * 12 : -((-year + 11) / 12) * 12; }

PickedDate year_date(std::int32_t y) { return {y, std::nullopt, std::nullopt}; }
PickedDate month_date(std::int32_t y, int m) { return {y, static_cast<std::uint8_t>(m), std::nullopt}; }

std::string title(const View& view) {
    switch (view.precision) {
        case Precision::Year: {
            const std::int32_t first = block_of(view.year);
            return fmt::format("{:04}\u2013{:04}", first, first + 11);
        }
        case Precision::Month: return fmt::format("{:04}", view.year);
        case Precision::Day: return i18n::date_group_label(month_date(view.year, view.month).text(), false);
    }
    return {};
}

// Previous (-1) or next (+1) page; refused when it leaves the years 0 to 9999.
void turn(View& view, int step) {
    switch (view.precision) {
        case Precision::Year: {
            const std::int32_t first = block_of(view.year) + 12 * step;
            // One year inside the range is enough for a page to be shown. From the page of 0, a
            // step back covers -12 to -1 and is refused; from 9996, a step on would begin at 10008
            // and is refused too.
            if (year_ok(first) || year_ok(first + 11)) view.year = first;
            return;
        }
        case Precision::Month:
            if (year_ok(view.year + step)) view.year += step;
            return;
        case Precision::Day: {
            // An int, because the step may pass through 0 or 13 before it wraps into the
            // neighbouring year. The view is written after the year check, so a refused step from
            // December 9999 leaves it whole.
            int month = view.month + step;
            std::int32_t year = view.year;
            if (month < 1) month = 12, --year;
            if (month > 12) month = 1, ++year;
            if (!year_ok(year)) return;
            view.year = year;
            view.month = static_cast<std::uint8_t>(month);
            return;
        }
    }
}

// Starts from the value, else from today, else from a fixed year. Parts that are absent become
// January, and the clamps keep the page within what turn can reach.
View opening_view(const DatePicker& picker) {
    const std::optional<PickedDate>& value = *picker.value;
    const PickedDate shown = value ? *value : picker.today ? *picker.today : year_date(2026);
    View view;
    view.year = std::clamp(shown.year, 0, LAST_YEAR);
    view.month = static_cast<std::uint8_t>(std::clamp<int>(shown.month.value_or(1), 1, 12));
    const auto offered = [&](Precision p) { return std::ranges::find(picker.precisions, p) != picker.precisions.end(); };
    // The value's own precision wins if it is offered. Otherwise Day is taken when offered or when
    // the list is empty, which also keeps `front()` from being called on an empty list.
    if (value && offered(value->precision())) view.precision = value->precision();
    else if (offered(Precision::Day) || picker.precisions.empty()) view.precision = Precision::Day;
    else view.precision = picker.precisions.front();
    return view;
}

// Lives for one frame of show and works on its view by reference. `picked` stays empty unless a
// cell was clicked in this frame.
struct Body {
    const DatePicker& picker;
    View& view;
    std::optional<PickedDate> picked;

    void cell(Ui& ui, const PickedDate& date, std::string_view text) {
        const bool enabled = in_bounds(date, picker.min, picker.max);
        const bool selected = *picker.value && **picker.value == date;
        bool today = false;
        if (picker.today) {
            const PickedDate& t = *picker.today;
            const Ymd at{t.year, t.month.value_or(1), t.day.value_or(1)};
            // Marks the cell whose span holds today: for 2024-05-17 that is the 17th on the day
            // page, May on the month page and 2024 on the year page.
            today = start_of(date) <= at && at <= end_of(date);
        }
        const std::string name = fmt::format("datePickerCell:{}:{}", date.text(), picker.id);
        if (picker_cells::cell(ui, name, text, {.min_width = 26, .enabled = enabled, .selected = selected, .strong = today})
                .clicked())
            picked = date;
    }

    void grid(Ui& ui) {
        const theme::Tokens t = theme::tokens(ui.ctx());
        ui.set_spacing({2, 2});
        // Seven weekdays, or four columns that put twelve months or years into three rows.
        const std::size_t columns = view.precision == Precision::Day ? 7 : 4;
        ui.grid("datePickerGrid:" + picker.id, columns, false, Color32{}, [&](kit::Grid& g) {
            switch (view.precision) {
                case Precision::Day: {
                    for (std::string_view d : WEEKDAY_SHORT)
                        g.cell([&](Ui& c) { c.label(i18n::tr(d), t.text_weak); });
                    g.end_row();
                    const auto cells = month_grid(view.year, view.month);
                    for (std::size_t i = 0; i < cells.size(); ++i) {
                        g.cell([&](Ui& c) {
                            if (!cells[i]) return void(c.label("", t.text));
                            cell(c, {view.year, view.month, cells[i]}, std::to_string(*cells[i]));
                        });
                        // month_grid fills the last week up to seven cells, so this also closes
                        // the final row.
                        if (i % 7 == 6) g.end_row();
                    }
                    return;
                }
                case Precision::Month:
                    for (int m = 1; m <= 12; ++m) {
                        const PickedDate date = month_date(view.year, m);
                        g.cell([&](Ui& c) { cell(c, date, i18n::date_group_label(date.text(), true)); });
                        if (m % 4 == 0) g.end_row();
                    }
                    return;
                case Precision::Year: {
                    const std::int32_t first = block_of(view.year);
                    for (int row = 0; row < 3; ++row) {
                        const std::int32_t row_first = first + row * 4;
                        // The last page begins at 9996: its first row ends with 9999, and the two
                        // rows after it stay empty.
                        if (row_first <= LAST_YEAR)
                            for (std::int32_t y = row_first; y < row_first + 4 && y <= LAST_YEAR; ++y)
                                g.cell([&](Ui& c) { cell(c, year_date(y), fmt::format("{:04}", y)); });
                        g.end_row();
                    }
                    return;
                }
            }
        });
    }

    // Set by draw before content runs; content needs it to place the right-hand arrow.
    float width = WIDTH;

    // The popup's content, WIDTH wide unless the grid needed more in the last frame (long month
    // names).
    void draw(Ui& outer) {
        kit::Context& ctx = outer.ctx();
        // Stored under its own key beside the view, so opening the popup again resets the page but
        // not the width. The reference is held across content and receives the width measured
        // there, which counts from the next frame on.
        float& wide = ctx.get_temp_mut_or<float>(view_id(picker.id).with("width"), WIDTH);
        width = wide;
        const kit::Pos2 top = outer.cursor();
        Ui ui(ctx, outer.painter(), Rect{top, {top.x + width, top.y + 1e4f}}, outer.next_auto_id());
        content(ui);
        wide = std::max(WIDTH, ui.min_rect().width());
        outer.allocate_space({width, ui.min_rect().height()});
    }

    void content(Ui& ui) {
        kit::Context& ctx = ui.ctx();
        const theme::Tokens t = theme::tokens(ctx);
        // With a single precision there is nothing to switch, so the row is left out.
        if (picker.precisions.size() > 1) {
            ui.horizontal([&](Ui& row) {
                for (Precision p : picker.precisions) {
                    const Response r = row.selectable(view.precision == p, i18n::tr(label(p)));
                    widgets::register_widget(ctx, fmt::format("datePickerPrecision:{}:{}", key_word(p), picker.id), r.rect);
                    // Changed before the title and the grid are drawn, so both show the new
                    // precision in the same frame.
                    if (r.clicked()) view.precision = p;
                }
            });
            ui.separator({1, t.divider});
        }
        const float left = ui.cursor().x;
        ui.horizontal([&](Ui& row) {
            const Response prev = widgets::arrow_button(row, "", icons::Icon::ChevronLeft, true, "Previous page");
            widgets::register_widget(ctx, "datePickerPrev:" + picker.id, prev.rect);
            picker_cells::strong_label(row, title(view), t.text_strong);
            const float arrow = widgets::arrow_button_width("");
            // Fills the gap so that the next arrow ends at the right edge: with left 10, width
            // 230, arrow 20 and the cursor at 90, it adds 130. A title too long for the row gives
            // 0, not a negative gap.
            row.add_space(std::max(0.0f, left + width - arrow - row.cursor().x));
            const Response next = widgets::arrow_button(row, "", icons::Icon::ChevronRight, true, "Next page");
            widgets::register_widget(ctx, "datePickerNext:" + picker.id, next.rect);
            // The title is already laid out at this point, so it follows in the next frame, while
            // the grid below uses the new page at once.
            if (prev.clicked()) turn(view, -1);
            if (next.clicked()) turn(view, +1);
        });
        grid(ui);
        if (ctx.input().key_pressed(GLFW_KEY_ESCAPE)) {
            widgets::take_escape(ctx);
            ImGui::CloseCurrentPopup();
        }
        if (picked) ImGui::CloseCurrentPopup();
    }
};

}  // namespace

// Indexes by the enum's value, so the order of the labels must follow the order of Precision.
std::string_view label(Precision p) { return PRECISION_LABELS[static_cast<std::size_t>(p)]; }

// Fixed words for widget names, kept apart from the labels, which get translated.
std::string_view key_word(Precision p) {
    switch (p) {
        case Precision::Year: return "year";
        case Precision::Month: return "month";
        case Precision::Day: return "day";
    }
    return "day";
}

// A month outside 1 to 12 has 0 days, which leaves month_grid without any day. Century years are
// leap only when divisible by 400: February has 28 days in 1900 and 29 in 2000.
int days_in_month(std::int32_t year, int month) {
    static constexpr std::array<int, 12> DAYS{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 0;
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : DAYS[static_cast<std::size_t>(month - 1)];
}

std::optional<PickedDate> PickedDate::parse(std::string_view text) {
    const std::string_view s = base::trim_white(text);
    const std::size_t n = s.size();
    // The six lengths stand for year, month, day, hour, minute and second, as in 2024, 2024-05,
    // 2024-05-17 and 2024-05-17T08:30:00. Once the length is known, the fixed positions read below
    // lie inside the text.
    if (n != 4 && n != 7 && n != 10 && n != 13 && n != 16 && n != 19) return std::nullopt;
    if (!digits(s.substr(0, 4))) return std::nullopt;
    PickedDate date{number(s.substr(0, 4)), std::nullopt, std::nullopt};
    if (n == 4) return date;
    if (s[4] != '-' || !digits(s.substr(5, 2))) return std::nullopt;
    const int month = number(s.substr(5, 2));
    if (month < 1 || month > 12) return std::nullopt;
    date.month = static_cast<std::uint8_t>(month);
    if (n == 7) return date;
    if (s[7] != '-' || !digits(s.substr(8, 2))) return std::nullopt;
    const int day = number(s.substr(8, 2));
    // Needs the year as well as the month: 2024-02-29 passes, 2023-02-29 is refused.
    if (day < 1 || day > days_in_month(date.year, month)) return std::nullopt;
    date.day = static_cast<std::uint8_t>(day);
    if (n == 10) return date;
    if (s[10] != 'T' && s[10] != ' ') return std::nullopt;
    // The time is checked for its shape, digits with colons at 13 and 16, and then dropped; its
    // numbers aren't tested against a range.
    for (std::size_t i = 11; i < n; ++i) {
        const bool colon = i == 13 || i == 16;
        if (colon ? s[i] != ':' : !(s[i] >= '0' && s[i] <= '9')) return std::nullopt;
    }
    return date;
}

// A day without a month is left out, in line with precision, which calls such a date a Year.
std::string PickedDate::text() const {
    std::string out = fmt::format("{:04}", year);
    if (month) out += fmt::format("-{:02}", *month);
    if (month && day) out += fmt::format("-{:02}", *day);
    return out;
}

Precision PickedDate::precision() const {
    return !month ? Precision::Year : !day ? Precision::Month : Precision::Day;
}

// Cells for whole weeks beginning on Monday, empty before the first and after the last day. If the
// first of the month can't be converted to seconds, the days start without leading blanks.
std::vector<std::optional<std::uint8_t>> month_grid(std::int32_t year, int month) {
    std::vector<std::optional<std::uint8_t>> cells;
    if (const auto seconds = catalog::stacks::iso_seconds(fmt::format("{:04}-{:02}-01", year, month))) {
        // Floor division: days before 1970 are negative. 1970-01-01 was a Thursday.
        const std::int64_t days = *seconds >= 0 ? *seconds / 86400 : -((-*seconds + 86399) / 86400);
        // Blanks before the first, counted from Monday. Day 0 was a Thursday, so (0 + 3) % 7 gives
        // 3: Monday, Tuesday and Wednesday. The remainder of a negative number is negative in C++,
        // hence the second + 7 and % 7: day -4, a Sunday, goes from -1 to 6.
        const std::int64_t blanks = ((days + 3) % 7 + 7) % 7;
        cells.resize(static_cast<std::size_t>(blanks));
    }
    for (int d = 1; d <= days_in_month(year, month); ++d) cells.emplace_back(static_cast<std::uint8_t>(d));
    // Rounds up to full weeks: 3 blanks and 31 days make 34 cells, which become 35.
    cells.resize((cells.size() + 6) / 7 * 7);
    return cells;
}

// A date counts as inside as soon as its span touches the limits. With min 2024-05-17, the month
// 2024-05 can still be chosen but the day 2024-05-16 can't. A max of 2024 reaches to 2024-12-31. A
// missing limit leaves its side open.
bool in_bounds(const PickedDate& date, const std::optional<PickedDate>& min, const std::optional<PickedDate>& max) {
    if (min && end_of(date) < start_of(*min)) return false;
    if (max) return !(start_of(date) > end_of(*max));
    return true;
}

// Key of the stored page and, with "width" added, of the popup's width; pickers with the same id
// would share both.
kit::Id view_id(std::string_view id) { return kit::Id::of("datePicker").with(id); }

Response DatePicker::show(Ui& ui) const {
    kit::Context& ctx = ui.ctx();
    const std::string key = "datePicker:" + id;
    Response r = widgets::icon_button(ui, key, icons::Icon::Calendar, false, true, PICK_A_DATE, 24, 22);
    widgets::register_widget(ctx, key, r.rect);
    const kit::Id memory = view_id(id);
    const kit::Id popup = r.id.with("popup");
    if (r.clicked()) {
        // Stored before the read below, so a popup opening in this frame already shows the page of
        // the current value.
        ctx.insert_temp(memory, opening_view(*this));
        Ui::toggle_popup(ctx, popup);
    }
    View view = ctx.get_temp<View>(memory) ? *ctx.get_temp<View>(memory) : View{};
    Body body{*this, view, std::nullopt};
    if (Ui::is_popup_open(ctx, popup)) {
        ui.popup_below(popup, r, [&](Ui& p) { body.draw(p); });
        // Carries the page and precision the user turned to over to the next frame, since `view`
        // is a local copy.
        ctx.insert_temp(memory, view);
    }
    if (body.picked) {
        *value = body.picked;
        r.mark_changed();
    }
    return r;
}

}  // namespace zorva::ui::date_picker
