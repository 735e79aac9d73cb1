/*
 * Finds MIDI sources by name, connects to each match and turns raw messages into console events
 * for the driver. `open_midi` lists the sources with a probe client, then gives each match a
 * client of its own, whose callback runs `console_event` and sends on what it yields. An error
 * partway returns at once and drops the connections made so far.
 */
#include "loupedeck_zorva/midi.h"

#include <algorithm>

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <fmt/format.h>

#include "loupedeck_zorva/log.h"

namespace loupedeck_zorva::platform {

// Uses the root locale so the result does not change with the user's language; Turkish rules, for
// example, would turn "I" into a dotless letter.
std::string lower_case(std::string_view text) {
    auto unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
    std::string out;
    unicode.toLower(icu::Locale::getRoot()).toUTF8String(out);
    return out;
}

bool source_matches(std::string_view name, std::string_view source) {
    return lower_case(name).find(lower_case(source)) != std::string::npos;
}

std::optional<driver::ConsoleEvent> console_event(std::span<const std::uint8_t> message) {
    using driver::EventKind;
    if (message.size() < 3) return std::nullopt;
    const auto control = static_cast<std::uint8_t>(message[1] & 0x7F);
    const int value = message[2] & 0x7F;
    // The high four bits are the message kind. The channel in the low four is ignored, so 0x90 and
    // 0x93 are both a note-on.
    switch (message[0] >> 4) {
    case 0x8:
        return driver::ConsoleEvent{EventKind::Release, control, 0};
    case 0x9:
        // By MIDI convention a note-on with velocity 0 means the key was let go.
        return driver::ConsoleEvent{value == 0 ? EventKind::Release : EventKind::Press, control, 0};
    case 0xB:
        // Turns are relative, in seven-bit two's complement: 1 is one step forward, 127 gives 127
        // - 128 = -1, and 64 gives -64.
        return driver::ConsoleEvent{EventKind::Turn, control, value < 64 ? value : value - 128};
    default:
        return std::nullopt;
    }
}

// Unreadable names are left out, so a position in this list need not be the index that `connect`
// takes.
std::expected<std::vector<std::string>, std::string> midi_ports(MidiSystem& system) {
    auto client = system.create_client(MIDI_CLIENT_NAME);
    if (!client) return std::unexpected(std::move(client.error()));
    std::vector<std::string> names;
    for (auto& name : (*client)->sources())
        if (name) names.push_back(std::move(*name));
    return names;
}

std::expected<Midi, std::string> open_midi(MidiSystem& system, std::string_view source,
                                           const driver::Sender& to_driver) {
    auto probe = system.create_client(MIDI_CLIENT_NAME);
    if (!probe) return std::unexpected(std::move(probe.error()));
    const std::string wanted = lower_case(source);
    std::vector<std::pair<std::size_t, std::string>> matching;
    const auto listed = (*probe)->sources();
    for (std::size_t index = 0; index < listed.size(); ++index)
        if (listed[index] && lower_case(*listed[index]).find(wanted) != std::string::npos)
            matching.emplace_back(index, *listed[index]);
    if (matching.empty())
        return std::unexpected(fmt::format(
            "không thấy thiết bị MIDI tên chứa \"{}\". Loupedeck+ đã cắm chưa? Nếu phần mềm Loupedeck của hãng "
            "đang chạy thì tắt nó (nó chiếm thiết bị). Xem tên các cổng: loupedeck-zorva ports",
            source));

    std::vector<std::unique_ptr<MidiClient>> connections;
    for (const auto& [index, name] : matching) {
        auto client = system.create_client(MIDI_CLIENT_NAME);
        if (!client) return std::unexpected(std::move(client.error()));
        // A new client lists afresh, and a source may have come or gone since the probe.
        const auto now_listed = (*client)->sources();
        std::size_t at = index;
        // The old index holds only while it still has the same name. If a source listed ahead of
        // it has gone, index 2 may now be 1, and the search by name finds it there.
        if (at >= now_listed.size() || now_listed[at] != name) {
            at = std::find(now_listed.begin(), now_listed.end(), std::optional<std::string>(name)) - now_listed.begin();
            if (at == now_listed.size()) return std::unexpected(name + ": invalid port");
        }
        // The callback owns its copy of the sender because it lives on in the client after this
        // call returns.
        auto callback = [sender = driver::Sender(to_driver)](std::span<const std::uint8_t> message) {
            if (const auto event = console_event(message)) sender.send(driver::Msg{driver::Msg::Event{*event}});
        };
        if (auto connected = (*client)->connect(at, MIDI_PORT_NAME, std::move(callback)); !connected)
            return std::unexpected(name + ": " + connected.error());
        log::line("→ đang nghe " + name);
        connections.push_back(std::move(*client));
    }
    return Midi(std::move(connections));
}

}  // namespace loupedeck_zorva::platform
