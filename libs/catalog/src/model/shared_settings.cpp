/*
 * Holds a develop document through a shared handle; a default or null one becomes the single
 * neutral document, so that equality may dereference both sides once the cheaper handle comparison
 * fails.
 */
#include "zorva/catalog/model/shared_settings.h"

namespace zorva::catalog::model {

SharedSettings::SharedSettings() : doc_(neutral()) {}

SharedSettings::SharedSettings(DevelopSettings doc) : doc_(DevelopSettings::share(std::move(doc))) {}

SharedSettings::SharedSettings(SettingsHandle doc) : doc_(doc ? std::move(doc) : neutral()) {}

bool operator==(const SharedSettings& a, const SharedSettings& b) { return a.doc_ == b.doc_ || *a.doc_ == *b.doc_; }

const SettingsHandle& SharedSettings::neutral() {
    static const SettingsHandle doc = DevelopSettings::share({});
    return doc;
}

}  // namespace zorva::catalog::model
