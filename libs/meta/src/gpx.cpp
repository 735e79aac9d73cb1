/*
 * Turns the bytes of a GPX document into a Tracklog in one pass over its XML events. The parser
 * keeps the open element names on a stack, gathers text in one buffer and fills at most one open
 * point, which finish_point checks and stores when its element closes. Points without a usable
 * position or time are left out and do not fail the document, while bad XML, a missing root or an
 * exceeded limit ends the reading with an error. At the end the points are sorted by time, which
 * Tracklog::locate relies on.
 */
#include "zorva/meta/gpx.h"

#include <algorithm>
#include <charconv>
#include <compare>
#include <utility>
#include <cmath>

#include "text.h"
#include "zorva/meta/xml.h"

namespace zorva::meta::gpx {

namespace {

// The part after the last ':', so that a namespace prefix does not matter.
std::string_view local(std::string_view name) {
    const auto colon = name.rfind(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// The whole trimmed text must be a number: "12.5m" gives none, because from_chars stops before its
// end. from_chars takes no leading '+', so that sign is removed first.
std::optional<double> number(std::string_view text) {
    text = detail::trim(text);
    if (text.starts_with('+')) text.remove_prefix(1);
    double v = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    if (r.ec != std::errc() || r.ptr != text.data() + text.size() || text.empty()) return std::nullopt;
    return v;
}

// Everything the reading keeps between events.
class Parser {
public:
    explicit Parser(const Limits& limits) : limits_(limits) {}

    std::expected<Tracklog, GpxError> run(std::string_view text) {
        xml::Reader reader(text);
        for (;;) {
            auto event = reader.next();
            if (!event) return std::unexpected(GpxError::malformed(event.error().message()));
            std::expected<void, GpxError> step;
            switch (event->kind) {
                case xml::Kind::Start:
                case xml::Kind::Empty: step = open(*event); break;
                case xml::Kind::End: step = close(event->name); break;
                case xml::Kind::Text:
                case xml::Kind::CData: buffer_ += event->content; break;
                case xml::Kind::Eof: return finish();
                default: break;  // comments, declarations, instructions, doctype, references
            }
            if (!step) return std::unexpected(step.error());
        }
    }

private:
    std::string_view parent() const { return stack_.empty() ? std::string_view() : stack_.back(); }

    std::expected<void, GpxError> open(const xml::Event& e) {
        const std::string_view name = local(e.name);
        if (name == "gpx" && stack_.empty()) root_seen_ = true;
        if (name == "trk" && parent() == "gpx") ++log_.tracks;
        // The number moves on only when the last stored point used it, so segments that store
        // nothing do not use one up. After points in segment 0, an empty trkseg moves it to 1 and
        // the trkseg after that still gets 1.
        if (name == "trkseg" && parent() == "trk" && !log_.points.empty() && log_.points.back().segment == segment_)
            ++segment_;
        if (name == "trkpt" && parent() == "trkseg") point_ = read_position(e.content);
        buffer_.clear();
        // An empty element is not pushed, as no End event is expected for it, so a self-closed
        // trkpt has to be finished here. It holds no time and can at most raise the untimed count.
        if (e.kind == xml::Kind::Empty) {
            if (name == "trkpt") return finish_point(point_, segment_, log_, limits_);
            return {};
        }
        if (stack_.size() >= limits_.max_open) return std::unexpected(GpxError::too_large());
        stack_.push_back(name);
        return {};
    }

    static OpenPoint read_position(std::string_view raw) {
        OpenPoint p;
        xml::Attributes attributes(raw);
        while (auto a = attributes.next()) {
            if (!*a) continue;  // a faulty attribute is skipped
            const std::string_view name = local((*a)->name);
            if (name == "lat") p.lat = number((*a)->value);
            if (name == "lon") p.lon = number((*a)->value);
        }
        return p;
    }

    std::expected<void, GpxError> close(std::string_view raw_name) {
        if (stack_.empty()) return {};
        const std::string_view name = local(raw_name);
        // Popped first, so that parent() below names the element around the closed one, not the
        // closed one itself.
        stack_.pop_back();
        std::expected<void, GpxError> result;
        if (point_ && parent() == "trkpt") {
            if (name == "time") point_->time = parse_time(detail::trim(buffer_));
            if (name == "ele") point_->ele = number(buffer_);
        }
        if (name == "trkpt") result = finish_point(point_, segment_, log_, limits_);
        buffer_.clear();
        return result;
    }

    std::expected<Tracklog, GpxError> finish() {
        if (!root_seen_) return std::unexpected(GpxError::not_gpx());
        if (!stack_.empty()) return std::unexpected(GpxError::malformed("unclosed GPX elements"));
        // Points with equal times keep their file order. strong_order ranks all doubles, so the
        // comparison is a valid ordering whatever the values.
        std::stable_sort(log_.points.begin(), log_.points.end(), [](const TrackPoint& a, const TrackPoint& b) {
            return std::strong_order(a.time, b.time) < 0;
        });
        return std::move(log_);
    }

    const Limits& limits_;
    // Views, not copies: the text they point into must outlive the entries.
    std::vector<std::string_view> stack_;
    std::optional<OpenPoint> point_;
    std::uint32_t segment_ = 0;
    bool root_seen_ = false;
    std::string buffer_;
    Tracklog log_;
};

}  // namespace

std::expected<void, GpxError> finish_point(std::optional<OpenPoint>& point, std::uint32_t segment, Tracklog& log,
                                           const Limits& limits) {
    // The open point is taken out whatever follows, so a rejected one cannot carry over into the
    // next trkpt.
    std::optional<OpenPoint> p = std::exchange(point, std::nullopt);
    if (!p || !p->lat || !p->lon) return {};
    if (!(std::abs(*p->lat) <= 90) || !(std::abs(*p->lon) <= 180)) return {};  // NaN fails too
    // Tested after the position, so only points with a valid position count as untimed. They take
    // no room from max_points.
    if (!p->time) {
        ++log.untimed;
        return {};
    }
    if (log.points.size() >= limits.max_points) return std::unexpected(GpxError::too_large());
    log.points.push_back(TrackPoint{*p->time, *p->lat, *p->lon, p->ele, segment});
    return {};
}

std::expected<Tracklog, GpxError> parse_gpx(std::span<const std::uint8_t> bytes, const Limits& limits) {
    return Parser(limits).run(detail::as_text(bytes));
}

}  // namespace zorva::meta::gpx
