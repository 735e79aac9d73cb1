/*
 * Asks for the UI state over the link, pauses, and asks again, sending each readable snapshot to
 * the driver. An adapter puts the concrete link behind the LinkPort interface that the driver and
 * poller use.
 */
#include "loupedeck_zorva/driver.h"
#include "loupedeck_zorva/link.h"

namespace loupedeck_zorva::driver {
namespace {

// Shares ownership, so the link lives at least as long as a port made from it.
class LinkAdapter final : public LinkPort {
public:
    explicit LinkAdapter(std::shared_ptr<link::Link> link) : link_(std::move(link)) {}
    bool run(std::string_view command, const Json& params) override { return link_->run(command, params); }
    std::optional<Json> execute(std::string_view command, const Json& params) override {
        return link_->execute(command, params);
    }
    std::optional<Json> request(std::string_view method, const Json& params, std::chrono::milliseconds limit) override {
        return link_->request(method, params, limit);
    }
    bool write(std::string_view method, const Json& params) override { return link_->write(method, params); }

private:
    std::shared_ptr<link::Link> link_;
};

}  // namespace

std::shared_ptr<LinkPort> port_of(std::shared_ptr<link::Link> link) {
    return std::make_shared<LinkAdapter>(std::move(link));
}

// Blocks its thread until the driver's channel refuses a message or something throws.
void poll_ui(std::shared_ptr<LinkPort> link, Sender to_driver, Clock& clock) noexcept {
    try {
        for (;;) {
            // Taken before the request, so a snapshot carries the time it was asked for, not the
            // later time of the answer.
            const TimePoint sent = clock.now();
            const auto result = link->request("ui.inspect", Json::object(), POLL_LIMIT);
            if (result)
                if (auto snapshot = UiSnapshot::from_inspect(*result))
                    if (!to_driver.send(Msg{Msg::Ui{std::move(*snapshot), sent}})) return;
            clock.sleep_for(POLL_PERIOD);
        }
    } catch (...) {
        // The poller ends; the driver keeps its last belief.
    }
}

}  // namespace loupedeck_zorva::driver
