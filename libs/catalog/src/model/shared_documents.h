#pragma once
// Develop documents shared by their JSON text during one read: most photos of a library
// hold one of a few documents (the untouched default above all), and reading the same
// text always gives an equal document, so each distinct text is read once.
//
// Handed down as the read's context; the document reader then takes each document's text
// whole and reads it with its own parser. An error then counts its position from the
// document's start: a caller that needs exact error texts reads again without sharing.

#include <string_view>
#include <unordered_map>

#include "zorva/catalog/model/shared_settings.h"
#include "zorva/json/read.h"

namespace zorva::catalog::model {

class SharedDocuments : public json::ReadContext {
public:
    // The document of `span`'s text, read (and repaired) once per text and depth.
    json::Result<SettingsHandle> read(json::TextSpan span);
    // Forgets the texts met (before the text they view is changed).
    void clear() { by_text_.clear(); }
    // Their errors count from the document's start, so a caller wanting exact ones reads
    // again without sharing.
    bool failures_read_again() const override { return true; }

private:
    struct Entry {
        int depth;
        SettingsHandle doc;
    };
    json::TextReader reader_;
    // Keys view the text being read, which outlives this read.
    std::unordered_map<std::string_view, Entry> by_text_;
};

}  // namespace zorva::catalog::model
