// Copying a photo's descriptive metadata and pasting all or some of it onto other photos.

#include <nlohmann/json.hpp>

#include "library.h"
#include "zorva/engine/cmd/params.h"
#include "zorva/engine/session.h"
#include "zorva/json/write.h"

namespace zorva::engine::cmd::library {

using Json = nlohmann::json;

Outcome copy_metadata(Session& s, const Json&) {
    const auto active = s.active();
    const auto* photo = active ? s.library.catalog.find_photo(*active) : nullptr;
    // Returns before the clipboard is touched, so an earlier copy survives a failed one.
    if (!photo) return std::unexpected(bad("photo.copyMetadata", "no active photo"));
    Json copied = Json::object();
    for (const auto& [key, field] : meta_text_fields()) copied[std::string(key)] = photo->meta.*field;
    copied["copyrightStatus"] = zorva::json::to_value(photo->meta.copyright_status);
    copied["keywords"] = photo->meta.keywords;
    s.metadata_clipboard = copied;
    return copied;
}

Outcome paste_metadata(Session& s, const Json& params) {
    if (!s.metadata_clipboard) return std::unexpected(bad("photo.pasteMetadata", "nothing copied (photo.copyMetadata)"));
    const Json& copied = *s.metadata_clipboard;
    Json pasted = Json::object();
    const Json* fields = param(params, "fields");
    // Without a `fields` array everything is pasted. An empty array picks nothing, and names that
    // were not copied are passed over.
    if (!fields || !fields->is_array()) {
        pasted = copied;
    } else {
        for (const Json& name : *fields)
            if (name.is_string())
                if (const auto found = copied.find(name.get<std::string>()); found != copied.end())
                    pasted[found.key()] = *found;
    }
    // The pasting itself is left to photo.setMeta; `ids` is handed on unread, and only when the
    // caller gave it.
    if (params.is_object())
        if (const auto ids = params.find("ids"); ids != params.end()) pasted["ids"] = *ids;
    return s.execute("photo.setMeta", std::move(pasted));
}

}  // namespace zorva::engine::cmd::library
