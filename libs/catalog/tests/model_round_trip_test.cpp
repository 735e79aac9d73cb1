// Every catalog record, empty and with extreme values, written to each sink and read back
// from each input.
#include <gtest/gtest.h>

#include <stdio.h>
#include <unistd.h>

#include <map>
#include <string>

#include "model_samples.h"
#include "zorva/catalog/local/fnv.h"
#include "zorva/json/json.h"

namespace zj = zorva::json;
namespace zm = zorva::catalog::model;

namespace {

// The bytes a buffered file receives.
template <class T>
std::string file_text(const T& v) {
    // The temporary file vanishes when it is closed. A failure here uses EXPECT and a plain
    // return, since ASSERT cannot be used in a function that returns a value.
    FILE* f = tmpfile();
    EXPECT_NE(f, nullptr);
    if (!f) return {};
    std::string out;
    {
        // Both calls report an error by a true result. Flushing explicitly lets the test see a
        // failure to write the last buffered bytes, before anything is read back.
        zj::FdSink sink(fileno(f));
        EXPECT_FALSE(zj::write_to_file(sink, v));
        EXPECT_FALSE(sink.flush());
    }
    // The sink writes through the descriptor, which shares its file position with the stream.
    // Without the rewind, reading would begin at the end and find nothing.
    rewind(f);
    char buffer[4096];
    std::size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, n);
    fclose(f);
    return out;
}

// Takes one value through every sink and every input, with the compact text as the reference. A
// failed ASSERT leaves only this call, so the caller goes on to its next value, and the trace
// names the one that failed.
template <class T>
void round_trip(const T& v, const char* what) {
    SCOPED_TRACE(what);
    const std::string text = zj::to_text(v);
    zorva::catalog::local::Fnv hash;
    hash.write(text);
    // Hashing the record directly must give the same result as hashing its finished text.
    EXPECT_EQ(zj::fnv_hash(v), hash.finish());
    EXPECT_EQ(file_text(v), text);

    auto from_text = zj::from_text<T>(text);
    ASSERT_TRUE(from_text) << from_text.error().message() << "\n" << text;
    EXPECT_TRUE(*from_text == v) << text;
    EXPECT_EQ(zj::to_text(*from_text), text);

    auto from_pretty = zj::from_text<T>(zj::to_pretty_text(v));
    ASSERT_TRUE(from_pretty) << from_pretty.error().message();
    EXPECT_TRUE(*from_pretty == v);

    auto from_value = zj::from_value<T>(zj::to_value(v));
    ASSERT_TRUE(from_value) << from_value.error().message();
    EXPECT_TRUE(*from_value == v);

    auto content = zj::parse_content(text);
    ASSERT_TRUE(content);
    // The parsed content is a named local, so it outlives the read made from it.
    auto from_content = zj::from_content<T>(*content);
    ASSERT_TRUE(from_content) << from_content.error().message();
    EXPECT_TRUE(*from_content == v);
}

TEST(ModelRoundTrip, IdsAndEnumerations) {
    round_trip(zm::PhotoId{}, "photo id 0");
    round_trip(zm::AlbumId{zorva_test::U64_MAX}, "album id max");
    round_trip(zm::StackId{zorva_test::U64_MAX}, "stack id max");
    for (auto l : {zm::ColorLabel::Red, zm::ColorLabel::Yellow, zm::ColorLabel::Green, zm::ColorLabel::Blue,
                   zm::ColorLabel::Purple})
        round_trip(l, "label");
    for (auto f : {zm::Flag::None, zm::Flag::Pick, zm::Flag::Reject}) round_trip(f, "flag");
    for (auto k : {zm::MediaKind::Image, zm::MediaKind::Raw, zm::MediaKind::Video}) round_trip(k, "kind");
    for (auto s : {zm::CopyrightStatus::Unknown, zm::CopyrightStatus::Copyrighted, zm::CopyrightStatus::PublicDomain})
        round_trip(s, "copyright status");
    // Here the labels serve as object keys, so they must also be written and read as key text, not
    // just as values.
    round_trip(std::map<zm::ColorLabel, std::string>{{zm::ColorLabel::Purple, zorva_test::AWKWARD},
                                                     {zm::ColorLabel::Red, ""}},
               "label names");
}

TEST(ModelRoundTrip, SmallRecords) {
    round_trip(zm::Source{}, "empty file source");
    round_trip(zm::Source::file(zorva_test::AWKWARD), "file source");
    round_trip(zm::Source::demo(zorva_test::U32_MAX), "demo source");
    round_trip(zm::Analysis{}, "empty analysis");
    // The largest and the smallest positive float: the text needs enough digits to give back
    // exactly the same number.
    round_trip(*zm::Analysis::make(std::numeric_limits<float>::max(), std::numeric_limits<float>::denorm_min(),
                                   zorva_test::U32_MAX, true),
               "extreme analysis");
    // Minus zero equals zero under ==, so a lost sign could show only where texts are compared.
    round_trip(*zm::Analysis::make(-std::numeric_limits<float>::max(), -0.0f, 0u, false), "negative analysis");
    round_trip(zm::Meta{}, "empty meta");
    round_trip(zorva_test::full_meta(), "full meta");
}

TEST(ModelRoundTrip, VersionsAlbumsStacks) {
    round_trip(zm::Version{}, "empty version");
    round_trip(zm::Version{zorva_test::AWKWARD, "2026-09-28T09:30:00", zorva_test::edited_document(-5), true},
               "version");
    round_trip(zm::HistoryStep{}, "empty step");
    round_trip(zm::HistoryStep{zorva_test::AWKWARD, zorva_test::edited_document(5)}, "step");
    round_trip(zm::Album{}, "empty album");
    round_trip(zorva_test::full_album(), "full album");
    round_trip(zm::Stack{}, "empty stack");
    // The largest id comes before 0, so a reader that sorted the members would be caught.
    round_trip(zm::Stack{zm::StackId{zorva_test::U64_MAX}, {zm::PhotoId{zorva_test::U64_MAX}, zm::PhotoId{0}}, true},
               "full stack");
}

TEST(ModelRoundTrip, Photos) {
    round_trip(zm::Photo{}, "empty photo");
    round_trip(zorva_test::minimal_photo(), "new photo");
    round_trip(zorva_test::full_photo(), "full photo");
    std::map<zm::PhotoId, zm::Photo> photos{{zm::PhotoId{10}, zorva_test::full_photo()},
                                            {zm::PhotoId{2}, zorva_test::minimal_photo()}};
    const std::string text = zj::to_text(photos);
    // Ids order as numbers, so 2 comes before 10. Ordered as strings, "10" would come first.
    EXPECT_LT(text.find(R"("2":)"), text.find(R"("10":)"));
    round_trip(photos, "photo map");
}

}  // namespace
