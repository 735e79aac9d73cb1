#pragma once
// A develop document as catalog records hold it: immutable and shared by every record
// that points to it (the photo, its newest history step, a version, a queued edit). A
// change builds a new document. Records compare documents by value, never by handle.
//
// JSON: the document's own form, repaired on reading as the document's reader always does.
// Reading gives each record a document of its own, except inside a read that shares
// documents of identical text (a whole snapshot, see SharedDocuments): equality is by
// value, so the sharing is invisible.

#include <memory>
#include <utility>

#include "zorva/develop/document.h"
#include "zorva/json/codec.h"

namespace zorva::catalog::model {

using develop::settings::DevelopSettings;
using develop::settings::SettingsHandle;

class SharedSettings {
public:
    // The neutral default document: one immutable copy serves every record that holds it.
    // Out of line, like the comparison: inline they would make every unit that sees a
    // record compile the whole document's construction, move and comparison.
    SharedSettings();
    explicit SharedSettings(DevelopSettings doc);
    // A null handle stands for the default document.
    explicit SharedSettings(SettingsHandle doc);

    const DevelopSettings& operator*() const { return *doc_; }
    const DevelopSettings* operator->() const { return doc_.get(); }
    const SettingsHandle& handle() const { return doc_; }

    friend bool operator==(const SharedSettings& a, const SharedSettings& b);

private:
    static const SettingsHandle& neutral();

    SettingsHandle doc_;  // never null
};

}  // namespace zorva::catalog::model

template <>
struct zorva::json::Codec<zorva::catalog::model::SharedSettings> {
    using Value = catalog::model::SharedSettings;
    using Document = catalog::model::DevelopSettings;

    // Under a compact writer with repeated texts, a document written before is copied.
    static void write(Writer& w, const Value& v);
    static Result<void> read(Source& s, Value& out);
};
