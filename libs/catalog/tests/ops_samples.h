// One operation of every alternative, beside the compact text it is written as.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model_samples.h"
#include "zorva/catalog/ops/op.h"
#include "zorva/json/read.h"
#include "zorva/json/write.h"

namespace zorva_test {

namespace ops = zorva::catalog::ops;
namespace zj = zorva::json;

// Pairs an op with the exact JSON expected for it, so one table can serve checks of writing and of
// reading.
struct OpCase {
    ops::Op op;
    // Holds no whitespace between tokens and starts with the "op" key, so a plain string
    // comparison is sensitive to key order as well as to values.
    std::string text;
};

// The label is taken by value and moved into the step. The settings come from edited_document, so
// a step made with 1.5 is built from the same call as doc below.
inline zm::HistoryStep history_step(std::string label, double exposure) {
    return zm::HistoryStep{std::move(label), edited_document(exposure)};
}

// Scalar fields are spelled out by hand in the texts, while nested objects such as the photo,
// album and meta are spliced in through zj::to_text. Those cases therefore pin the op's own keys
// and their order, not the inner layout of the nested object. The first group covers the filled-in
// forms and the pushed cases the absent ones, with a few exceptions on both sides. A new
// alternative needs a row here, and a second one if it has an optional field.
inline std::vector<OpCase> every_alternative() {
    const zm::PhotoId p7{7};
    // The largest 64-bit id is written as 18446744073709551615. A reader or writer that went
    // through a double would round it to 18446744073709551616, so these rows show that ids stay
    // integers.
    const zm::PhotoId pmax{U64_MAX};
    const zm::AlbumId a3{3};
    const zm::SharedSettings doc = edited_document(1.5);
    // Rendered once because both SetDevelop texts splice it in.
    const std::string doc_text = zj::to_text(doc);
    const zm::Photo photo = full_photo();
    const zm::Meta meta = full_meta();
    const zm::Album album = full_album();
    const zm::Version version{"V1", "2026-09-28T09:30:00", doc, true};
    const zm::HistoryStep step = history_step("Exposure", 1.5);
    // The result is dereferenced without a check, so the arguments must be ones make accepts. 0.25
    // and 0.5 are exact in binary, so no rounding digits can creep into the text.
    const zm::Analysis analysis = *zm::Analysis::make(0.25f, 0.5f, 4u, true);
    zm::EmbeddedLens lens;
    // Only warp is assigned; the rest of the lens keeps its defaults.
    lens.warp = zorva::develop::settings::EmbeddedWarp{};
    zorva::catalog::query::Filter rules;
    rules.text = "sea";
    // Synonyms, person and new_keywords_inside are set here, while the three export flags keep
    // their default of true, as the SetKeyword text shows.
    zorva::catalog::keywords::KeywordInfo info;
    info.synonyms = {"Nature"};
    info.person = true;
    info.new_keywords_inside = true;
    // Already carries its surrounding quotes, which is why the texts place it straight after a
    // colon. It serves the SetDevelop label and the RenameAlbum name, where characters needing
    // escapes must survive.
    const std::string q = zj::quoted(AWKWARD);

    // Several rows hold edge values on purpose. SetAlbumPhotos lists photo 7 twice and expects
    // [7,max,7], so neither order nor duplicates may be lost. SetHistory has an empty list,
    // SetContent a height of 0, and Batch nests both an empty batch and a batch inside a batch.
    // SetAsShotWb expects 5200.0, so whole doubles keep their decimal point.
    std::vector<OpCase> cases = {
        {ops::AddPhoto{photo}, R"({"op":"addPhoto","photo":)" + zj::to_text(photo) + "}"},
        {ops::RemovePhoto{pmax}, R"({"op":"removePhoto","id":18446744073709551615})"},
        {ops::SetRating{p7, 3}, R"({"op":"setRating","id":7,"rating":3})"},
        {ops::SetFlag{p7, zm::Flag::Pick}, R"({"op":"setFlag","id":7,"flag":"pick"})"},
        {ops::SetLabel{p7, std::nullopt}, R"({"op":"setLabel","id":7,"label":null})"},
        {ops::SetDevelop{p7, doc, AWKWARD, "2026-09-28T09:31:00"},
         R"({"op":"setDevelop","id":7,"settings":)" + doc_text + R"(,"label":)" + q +
             R"(,"edited":"2026-09-28T09:31:00"})"},
        {ops::SetMeta{p7, meta}, R"({"op":"setMeta","id":7,"meta":)" + zj::to_text(meta) + "}"},
        {ops::SetDeleted{p7, true}, R"({"op":"setDeleted","id":7,"deleted":true})"},
        {ops::SetLocal{p7, false}, R"({"op":"setLocal","id":7,"local":false})"},
        {ops::SetVersions{p7, {version, version}},
         R"({"op":"setVersions","id":7,"versions":[)" + zj::to_text(version) + "," + zj::to_text(version) + "]}"},
        {ops::SetHistory{p7, {}}, R"({"op":"setHistory","id":7,"history":[]})"},
        {ops::PushHistory{p7, step}, R"({"op":"pushHistory","id":7,"step":)" + zj::to_text(step) + "}"},
        {ops::SetHistoryCursor{p7, U64_MAX}, R"({"op":"setHistoryCursor","id":7,"cursor":18446744073709551615})"},
        {ops::AddAlbum{album}, R"({"op":"addAlbum","album":)" + zj::to_text(album) + "}"},
        {ops::RemoveAlbum{a3}, R"({"op":"removeAlbum","id":3})"},
        {ops::RenameAlbum{a3, AWKWARD}, R"({"op":"renameAlbum","id":3,"name":)" + q + "}"},
        {ops::MoveAlbum{zm::AlbumId{7}, std::nullopt}, R"({"op":"moveAlbum","id":7,"parent":null})"},
        {ops::SetAlbumOrder{a3, U32_MAX}, R"({"op":"setAlbumOrder","id":3,"order":4294967295})"},
        {ops::SetAlbumPhotos{a3, {p7, pmax, p7}},
         R"({"op":"setAlbumPhotos","id":3,"photos":[7,18446744073709551615,7]})"},
        {ops::SetAlbumCover{a3, p7}, R"({"op":"setAlbumCover","id":3,"cover":7})"},
        {ops::SetAlbumRules{a3, rules}, R"({"op":"setAlbumRules","id":3,"rules":)" + zj::to_text(rules) + "}"},
        {ops::AddStack{zm::Stack{zm::StackId{2}, {p7, zm::PhotoId{8}}, true}},
         R"({"op":"addStack","stack":{"id":2,"photos":[7,8],"collapsed":true}})"},
        {ops::RemoveStack{zm::StackId{U64_MAX}}, R"({"op":"removeStack","id":18446744073709551615})"},
        {ops::SetStack{zm::StackId{2}, {zm::PhotoId{8}, p7}, false},
         R"({"op":"setStack","id":2,"photos":[8,7],"collapsed":false})"},
        {ops::SetCaptured{p7, "2024-05-01T10:00:00"}, R"({"op":"setCaptured","id":7,"captured":"2024-05-01T10:00:00"})"},
        {ops::SetAnalysis{p7, analysis}, R"({"op":"setAnalysis","id":7,"analysis":)" + zj::to_text(analysis) + "}"},
        {ops::SetFile{p7, "b.jpg", zm::Source::file("/p/b.jpg")},
         R"({"op":"setFile","id":7,"file_name":"b.jpg","source":)" + zj::to_text(zm::Source::file("/p/b.jpg")) + "}"},
        {ops::Relink{p7, "c.cr3", zm::Source::file("/q/c.cr3"), "CR3"},
         R"({"op":"relink","id":7,"file_name":"c.cr3","source":)" + zj::to_text(zm::Source::file("/q/c.cr3")) +
             R"(,"format":"CR3"})"},
        {ops::SetContent{p7, U32_MAX, 0, U64_MAX, "abc", "unsupported codec", "1.2.0"},
         R"({"op":"setContent","id":7,"width":4294967295,"height":0,"file_size":18446744073709551615,)"
         R"("content_hash":"abc","preview_only":"unsupported codec","preview_checked":"1.2.0"})"},
        {ops::SetEmbeddedLens{p7, ops::Box<zm::EmbeddedLens>(lens)},
         R"({"op":"setEmbeddedLens","id":7,"lens":)" + zj::to_text(lens) + "}"},
        {ops::SetAsShotWb{p7, std::pair{5200.0, 8.0}}, R"({"op":"setAsShotWb","id":7,"wb":[5200.0,8.0]})"},
        {ops::SetLabelName{zm::ColorLabel::Purple, "Clients"}, R"({"op":"setLabelName","label":"purple","name":"Clients"})"},
        {ops::SetBrowsed{"/p/2024", "2026-09-28T09:30:00"}, R"({"op":"setBrowsed","folder":"/p/2024","at":"2026-09-28T09:30:00"})"},
        {ops::SetKeyword{"Places|Sea", info},
         R"({"op":"setKeyword","path":"Places|Sea","info":{"synonyms":["Nature"],"includeOnExport":true,)"
         R"("exportContaining":true,"exportSynonyms":true,"person":true,"newKeywordsInside":true}})"},
        {ops::SetFolderRecord{"/p", zorva::catalog::folders::FolderRecord{zm::ColorLabel::Green}},
         R"({"op":"setFolderRecord","folder":"/p","record":{"label":"green"}})"},
        {ops::Batch{{ops::SetRating{p7, 3}, ops::Batch{}, ops::Batch{{ops::SetStack{zm::StackId{2}, {p7}, true}}}}},
         R"({"op":"batch","ops":[{"op":"setRating","id":7,"rating":3},{"op":"batch","ops":[]},)"
         R"({"op":"batch","ops":[{"op":"setStack","id":2,"photos":[7],"collapsed":true}]}]})"},
    };
    // None values where the alternative leaves a key out or writes null.
    cases.push_back({ops::SetLabel{p7, zm::ColorLabel::Red}, R"({"op":"setLabel","id":7,"label":"red"})"});
    // An empty label is written as "", while a missing edit time is written as null; the two must
    // not be merged.
    cases.push_back({ops::SetDevelop{p7, doc, "", std::nullopt},
                     R"({"op":"setDevelop","id":7,"settings":)" + doc_text + R"(,"label":"","edited":null})"});
    // No cursor is null, which stays distinct from the U64_MAX cursor in the table above.
    cases.push_back({ops::SetHistoryCursor{p7, std::nullopt}, R"({"op":"setHistoryCursor","id":7,"cursor":null})"});
    cases.push_back({ops::SetAlbumOrder{a3, std::nullopt}, R"({"op":"setAlbumOrder","id":3,"order":null})"});
    cases.push_back({ops::SetAlbumCover{a3, std::nullopt}, R"({"op":"setAlbumCover","id":3,"cover":null})"});
    cases.push_back({ops::SetCaptured{p7, std::nullopt}, R"({"op":"setCaptured","id":7,"captured":null})"});
    cases.push_back({ops::SetAnalysis{p7, std::nullopt}, R"({"op":"setAnalysis","id":7,"analysis":null})"});
    // An unset format drops its key, so the text closes right after the source. SetCaptured, by
    // contrast, keeps its key and writes null.
    cases.push_back({ops::Relink{p7, "c.cr3", zm::Source::demo(3), std::nullopt},
                     R"({"op":"relink","id":7,"file_name":"c.cr3","source":)" + zj::to_text(zm::Source::demo(3)) +
                         "}"});
    // Both conventions meet in one op: a missing content_hash stays as null, while a missing
    // preview_only and an empty preview_checked leave no key at all.
    cases.push_back({ops::SetContent{p7, 1, 2, 3, std::nullopt, std::nullopt, ""},
                     R"({"op":"setContent","id":7,"width":1,"height":2,"file_size":3,"content_hash":null})"});
    cases.push_back({ops::SetEmbeddedLens{p7, std::nullopt}, R"({"op":"setEmbeddedLens","id":7,"lens":null})"});
    // The pair is written as a two-element array when present and as a bare null when absent,
    // never as an array of nulls.
    cases.push_back({ops::SetAsShotWb{p7, std::nullopt}, R"({"op":"setAsShotWb","id":7,"wb":null})"});
    cases.push_back({ops::SetLabelName{zm::ColorLabel::Red, std::nullopt}, R"({"op":"setLabelName","label":"red","name":null})"});
    cases.push_back({ops::SetBrowsed{"/p", std::nullopt}, R"({"op":"setBrowsed","folder":"/p","at":null})"});
    // A null info differs from the default KeywordInfo in the next case, which still writes an
    // object.
    cases.push_back({ops::SetKeyword{"A", std::nullopt}, R"({"op":"setKeyword","path":"A","info":null})"});
    // Empty synonyms and a false newKeywordsInside are left out, but person is written even when
    // false. A writer that skipped every false flag would fail here.
    cases.push_back({ops::SetKeyword{"A", zorva::catalog::keywords::KeywordInfo{}},
                     R"({"op":"setKeyword","path":"A","info":{"includeOnExport":true,"exportContaining":true,)"
                     R"("exportSynonyms":true,"person":false}})"});
    // An empty record is {} and no record is null, so the two remain distinguishable after a round
    // trip.
    cases.push_back({ops::SetFolderRecord{"/p", zorva::catalog::folders::FolderRecord{}},
                     R"({"op":"setFolderRecord","folder":"/p","record":{}})"});
    cases.push_back({ops::SetFolderRecord{"/p", std::nullopt}, R"({"op":"setFolderRecord","folder":"/p","record":null})"});
    // The table moves an album to the top level with a null parent; this is the form with a
    // parent, again at the largest id.
    cases.push_back({ops::MoveAlbum{a3, zm::AlbumId{U64_MAX}}, R"({"op":"moveAlbum","id":3,"parent":18446744073709551615})"});
    return cases;
}

}  // namespace zorva_test
