// Develop documents written once per command: the storability check keeps the texts of the
// documents it writes, and the append copies them. The log's bytes must be exactly those of
// writing every operation anew, wherever a document stands and however often.

#include <limits>

#include "journal_samples.h"
#include "zorva/json/repeated_texts.h"

namespace {

using namespace zorva_test;
namespace zds = zorva::develop::settings;

zmo::SharedSettings kept_doc(double exposure, double contrast = 0) {
    zds::DevelopSettings doc;
    doc.light.exposure = exposure;
    doc.light.contrast = contrast;
    return zmo::SharedSettings(doc);
}

// An edit as the develop commands make it: the document set and pushed to History.
zop::Op kept_edit(std::uint64_t id, const zmo::SharedSettings& doc) {
    return zop::Batch{{zop::SetDevelop{zmo::PhotoId{id}, doc, "Exposure", "2026-09-28T09:30:00"},
                       zop::PushHistory{zmo::PhotoId{id}, {"Exposure", doc}}}};
}

// The record line of writing the operation anew, put together by hand.
std::string line_of(std::uint64_t seq, const zop::Op& op) {
    const std::string text = zorva::json::to_text(op);
    return "{\"seq\":" + std::to_string(seq) + ",\"crc\":" + std::to_string(zjn::crc32_of(text)) + ",\"op\":" + text +
           "}\n";
}

struct KeptCase {
    const char* name;
    std::vector<zop::Op> command;
};

std::vector<KeptCase> kept_cases() {
    const auto a = kept_doc(0.5), b = kept_doc(-1, 20);
    zop::Batch many;  // more documents than are kept at once
    for (std::uint64_t i = 0; i < 3 * zorva::json::RepeatedTexts::MAX_ENTRIES; ++i)
        many.ops.push_back(kept_edit(i % 4 + 1, kept_doc(static_cast<double>(i) / 10)));
    return {
        {"AnEdit", {kept_edit(1, a)}},
        {"TheDefaultDocument", {kept_edit(1, zmo::SharedSettings())}},
        {"AHistoryHoldingOneDocumentThrice",
         {zop::SetHistory{zmo::PhotoId{1}, {{"Exposure", a}, {"Exposure", a}, {"Contrast", b}, {"Exposure", a}}}}},
        {"VersionsAndTheDocumentTheyHold",
         {zop::SetVersions{zmo::PhotoId{2}, {{"One", "2026-09-28T09:30:00", b, false}, {"Two", "2026-09-28T09:31:00", b, true}}},
          kept_edit(2, b)}},
        {"EditsOfTwoPhotosAndARating", {kept_edit(1, a), rate(1, 4), kept_edit(2, b), kept_edit(3, a)}},
        {"MoreDocumentsThanAreKept", {zop::Op(many)}},
        {"NoDocument", {rate(1, 2), flag(1, zmo::Flag::Pick)}},
    };
}

TEST(JournalKeptTexts, RecordsAreTheBytesOfWritingEveryOperationAnew) {
    for (const auto& c : kept_cases()) {
        SCOPED_TRACE(c.name);
        auto disk = library_with(0);
        auto opened = open_ok(disk);
        zorva::json::RepeatedTexts texts;
        for (const auto& op : c.command) ASSERT_TRUE(zjn::Journal::check_storable(op, texts));
        ASSERT_TRUE(opened.journal.append(c.command, texts));
        // A second command over the texts the first kept.
        ASSERT_TRUE(opened.journal.append(c.command, texts));
        const zop::Op record = c.command.size() == 1 ? c.command[0] : zop::Op(zop::Batch{c.command});
        const std::string expected = line_of(1, record) + line_of(2, record);
        EXPECT_EQ(disk->durable_files().at("catalog.log"), expected);
        EXPECT_EQ(opened.journal.log_bytes(), expected.size());
    }
}

TEST(JournalKeptTexts, LinesBuiltInPlaceAreTheRecordOfTheOperation) {
    const std::uint64_t numbers[] = {1, 9, 10, 4294967295u, std::numeric_limits<std::uint64_t>::max()};
    for (const auto& c : kept_cases()) {
        SCOPED_TRACE(c.name);
        zorva::json::RepeatedTexts texts;
        for (const auto& op : c.command)
            for (const auto seq : numbers) {
                const auto built = zjn::encode_line(seq, op, texts);
                EXPECT_EQ(built.line(), line_of(seq, op)) << seq;
                const auto decoded = zjn::decode_line(built.line().substr(0, built.line().size() - 1));
                ASSERT_TRUE(std::holds_alternative<zjn::Record>(decoded)) << seq;
                EXPECT_EQ(std::get<zjn::Record>(decoded).op, op);
            }
    }
}

// A kept text is the document's as written, so a number the writer can't hold is still
// found when the document is met again.
TEST(JournalKeptTexts, ANumberThatIsntFiniteIsRefusedEveryTimeItsDocumentIsChecked) {
    const auto bad = kept_doc(std::numeric_limits<double>::quiet_NaN());
    zorva::json::RepeatedTexts texts;
    for (int i = 0; i < 2; ++i) {
        const auto r = zjn::Journal::check_storable(kept_edit(1, bad), texts);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message(),
                  "invalid: the change holds a number that isn't finite (NaN or infinity), so it can't be saved");
    }
    EXPECT_TRUE(zjn::Journal::check_storable(kept_edit(1, kept_doc(1)), texts));
}

}  // namespace
