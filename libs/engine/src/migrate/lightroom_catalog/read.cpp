// The whole catalog read at one moment: both files read page by page as the tables need them,
// refused when either changed meanwhile, then its tables joined into one photo record each. Progress is one step per
// table; a cancel is seen before every table, keyword assignment and photo.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unordered_set>

#include <fmt/format.h>

#include "zorva/base/unicode.h"
#include "zorva/engine/migrate/doc_path.h"
#include "zorva/engine/import/import.h"
#include "zorva/engine/migrate/lightroom_catalog.h"
#include "zorva/sqlitefile/wal.h"

namespace zorva::engine::lightroom_catalog {

namespace catalog_rows = foreign::catalog_rows;

namespace {

namespace sq = sqlitefile;
using Rows = std::vector<catalog_rows::CatalogRow>;

// Bounds the named keywords in one path: a chain of 64 is accepted and a longer one fails the
// read.
constexpr std::size_t MAX_KEYWORD_DEPTH = 64;

// What the read compares to notice a file that changed while it was read.
struct FileStamp {
    // Size and modification time are compared together, so a change in either shows.
    std::uint64_t size = 0;
    std::int64_t seconds = 0;
    std::int64_t nanoseconds = 0;
    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

// The file's stamp, or the errno of a failed stat.
std::expected<FileStamp, int> stamp_of(const std::filesystem::path& p) {
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0) return std::unexpected(errno);
    return FileStamp{static_cast<std::uint64_t>(st.st_size), static_cast<std::int64_t>(st.st_mtim.tv_sec),
                     static_cast<std::int64_t>(st.st_mtim.tv_nsec)};
}

// Any failed stat gives an empty value, not only an absent file. Two empty values compare equal,
// so a log absent before and after counts as unchanged, while one that appears or vanishes counts
// as a change.
std::optional<FileStamp> stamp_if_any(const std::filesystem::path& p) {
    auto s = stamp_of(p);
    if (!s) return std::nullopt;
    return *s;
}

// One column of rows that share their column list (a table's): its place is looked up once.
class Column {
public:
    // Keeps a view of the name, so the string must outlive the column; the callers here pass
    // literals.
    explicit Column(std::string_view name) : name_(name) {}
    std::int64_t number(const catalog_rows::CatalogRow& row) { return catalog_rows::number_of(value(row)); }
    std::string_view text(const catalog_rows::CatalogRow& row) {
        const auto v = value(row);
        // A value that isn't text, or isn't there, reads as empty. The result is a view and holds
        // no copy.
        if (const auto* t = v ? std::get_if<std::string_view>(&*v) : nullptr) return *t;
        return {};
    }

private:
    std::optional<catalog_rows::RowValue> value(const catalog_rows::CatalogRow& row) {
        // The column list's address tells whether the remembered position still fits. A row with
        // another list causes a new lookup, and a list without this column yields no value.
        if (row.columns().get() != columns_) {
            columns_ = row.columns().get();
            position_ = columns_->find(name_);
        }
        return position_ ? row.at(*position_) : std::nullopt;
    }

    std::string_view name_;
    const catalog_rows::RowColumns* columns_ = nullptr;
    std::optional<std::size_t> position_;
};

// Rows by a column's number; a later row replaces an earlier one.
std::unordered_map<std::int64_t, std::size_t> index_by(const Rows& rows, std::string_view name) {
    // Holds positions, not rows, so the table must keep its order and size while the index is in
    // use.
    std::unordered_map<std::int64_t, std::size_t> out;
    out.reserve(rows.size());
    Column column(name);
    for (std::size_t i = 0; i < rows.size(); ++i) out.insert_or_assign(column.number(rows[i]), i);
    return out;
}

// Rows grouped by a column's number, in table order.
std::unordered_map<std::int64_t, Rows> group_by(Rows rows, std::string_view name) {
    std::unordered_map<std::int64_t, Rows> out;
    Column column(name);
    for (auto& row : rows) {
        // The key is read before the row is moved away.
        const auto key = column.number(row);
        out[key].push_back(std::move(row));
    }
    return out;
}

// Moves the value out and erases its entry, so a second request for the same key gets an empty
// value, as does an unknown key.
template <class T>
T take(std::unordered_map<std::int64_t, T>& map, std::int64_t key) {
    const auto it = map.find(key);
    if (it == map.end()) return {};
    T out = std::move(it->second);
    map.erase(it);
    return out;
}

// The state of one read: what it has been given and what it has built so far.
class CatalogRead {
public:
    // Path, flag, counter and watch are kept as references and must outlive the object. It serves
    // one `run`, which moves the result out at the end.
    CatalogRead(const std::filesystem::path& path, const std::atomic<bool>& cancel, std::atomic<std::uint64_t>& done,
                const ReadWatch& watch)
        : path_(path), cancel_(cancel), done_(done), watch_(watch) {}

    std::expected<CatalogImport, base::ErrorCause> run();

private:
    // The watch is called before the flag is read, so a cancel set inside the watch takes effect
    // at this same point.
    std::expected<void, base::ErrorCause> point(ReadPoint at, std::string_view table = {}) {
        if (watch_) watch_(at, table);
        return ensure_read_active(cancel_);
    }
    std::expected<catalog_rows::Reader, base::ErrorCause> open();
    // The files are read as their tables are: neither may have changed since the read began.
    std::expected<void, base::ErrorCause> unchanged() const;
    std::expected<Rows, base::ErrorCause> table(const catalog_rows::Reader& reader, std::string_view name, bool required);
    std::expected<void, base::ErrorCause> keyword_paths(const Rows& keywords, const Rows& assignments);
    std::expected<void, base::ErrorCause> photos(Rows images, const Rows& files, const Rows& folders,
                                            const std::unordered_map<std::int64_t, RootFolder>& roots,
                                            const Rows& settings, const Rows& xmp_rows);

    const std::filesystem::path& path_;
    // Taken in `open` and compared in `unchanged`; an empty log stamp means its stat failed.
    std::optional<FileStamp> catalog_before_, log_before_;
    const std::atomic<bool>& cancel_;
    std::atomic<std::uint64_t>& done_;
    const ReadWatch& watch_;
    CatalogImport out_;
    // These three maps are keyed by image id. They are filled while the tables are read and
    // emptied image by image in `photos`, so they have to be complete before that runs.
    std::unordered_map<std::int64_t, std::vector<std::string>> keywords_;
    std::unordered_map<std::int64_t, Rows> history_;
    std::unordered_map<std::int64_t, Rows> snapshots_;
};

// A catalog that can no longer be examined is reported with its system error, and a difference in
// either file with CHANGED. The log is compared as an optional, so its appearance counts.
std::expected<void, base::ErrorCause> CatalogRead::unchanged() const {
    const auto catalog_after = stamp_of(path_);
    if (!catalog_after) return std::unexpected(base::ErrorCause::of_errno(catalog_after.error(), std::strerror(catalog_after.error())));
    if (*catalog_after != catalog_before_ || stamp_if_any(path_.native() + "-wal") != log_before_)
        return std::unexpected(base::ErrorCause{base::ErrorKind::Io, std::string(CHANGED)});
    return {};
}

std::expected<catalog_rows::Reader, base::ErrorCause> CatalogRead::open() {
    // Both stamps are taken before either file is opened. A write that falls between stamping and
    // opening is therefore noticed too.
    const auto catalog_before = stamp_of(path_);
    if (!catalog_before) return std::unexpected(base::ErrorCause::of_errno(catalog_before.error(), std::strerror(catalog_before.error())));
    catalog_before_ = *catalog_before;
    const std::filesystem::path log_path = path_.native() + "-wal";
    log_before_ = stamp_if_any(log_path);

    auto image = catalog_rows::open_catalog_file(path_);
    if (!image) return std::unexpected(std::move(image.error()));
    if (auto ok = point(ReadPoint::CatalogRead); !ok) return std::unexpected(std::move(ok.error()));

    sq::ByteSource log;
    // No log is normal and leaves `log` empty. Any other failure to look at it is an error, since
    // going on would quietly pass over changes that are only in the log.
    if (const auto now = stamp_of(log_path); now || now.error() != ENOENT) {
        if (!now) return std::unexpected(base::ErrorCause::of_errno(now.error(), std::strerror(now.error())));
        auto opened = catalog_rows::open_catalog_file(log_path);
        if (!opened) return std::unexpected(std::move(opened.error()));
        log = std::move(*opened);
    }
    // Only the committed part of the log is read along with the catalog, so a transaction still
    // being written stays out. This has to come before both sources are moved into the database.
    auto committed = sq::committed_wal_prefix(*image, log);
    if (!committed) return std::unexpected(base::ErrorCause::of(committed.error()));
    if (auto ok = point(ReadPoint::LogRead); !ok) return std::unexpected(std::move(ok.error()));

    auto database = sq::Database::open(std::move(*image), std::move(log), *committed);
    if (!database)
        return std::unexpected(base::ErrorCause{database.error().kind(), "invalid SQLite catalog: " + catalog_rows::quoted_message(database.error().message())});
    // Only notifies; a cancel set here is seen before the first table.
    if (watch_) watch_(ReadPoint::Opened, {});

    // Checked once after opening and again after the last table, because pages are still read from
    // both files in between.
    if (auto ok = unchanged(); !ok) return std::unexpected(std::move(ok.error()));
    return catalog_rows::Reader(std::move(*database));
}

// Failure of a required table ends the read. An optional one that can't be read leaves a warning
// and empty rows, so for those tables the callers' error checks catch only a cancel.
std::expected<Rows, base::ErrorCause> CatalogRead::table(const catalog_rows::Reader& reader, std::string_view name, bool required) {
    if (auto ok = point(ReadPoint::Table, name); !ok) return std::unexpected(std::move(ok.error()));
    auto rows = reader.table(name, required);
    if (!rows && required) return std::unexpected(std::move(rows.error()));
    // A skipped optional table counts as a step too, so the progress doesn't fall short because of
    // it.
    done_.fetch_add(1);
    if (!rows) {
        out_.warnings.push_back(fmt::format("skipping optional Lightroom table {}: {}", name, rows.error().message));
        return Rows{};
    }
    return rows;
}

// Builds one path per assignment, from the top keyword down to the assigned one. If "Oslo" has the
// parent "Norway", which has none, the names are gathered as Oslo, Norway and joined in reverse as
// "Norway|Oslo".
std::expected<void, base::ErrorCause> CatalogRead::keyword_paths(const Rows& keywords, const Rows& assignments) {
    const auto by_id = index_by(keywords, "id_local");
    Column tag("tag"), image("image"), name_of("name"), parent("parent");
    // Reused for each assignment. The names are views into the keyword rows, which must therefore
    // stay in place until the path is joined.
    std::vector<std::string_view> names;
    std::unordered_set<std::int64_t> visited;
    for (const auto& assignment : assignments) {
        if (auto ok = point(ReadPoint::Keyword); !ok) return ok;
        names.clear();
        visited.clear();
        // Climbs by parent id until it reaches 0. An id without a keyword row also ends the climb,
        // and the names found so far are kept.
        for (std::int64_t id = tag.number(assignment); id != 0;) {
            // A keyword met twice means a loop. The depth test counts named keywords only, so the
            // visited set is what stops a loop of nameless ones. Either case fails the whole read,
            // not just this assignment.
            if (names.size() >= MAX_KEYWORD_DEPTH || !visited.insert(id).second)
                return std::unexpected(base::ErrorCause{base::ErrorKind::Malformed, "cyclic or overly deep keyword hierarchy"});
            const auto it = by_id.find(id);
            if (it == by_id.end()) break;
            const catalog_rows::CatalogRow& keyword = keywords[it->second];
            // A nameless keyword is left out of the path, but its parent is still followed.
            if (const auto name = name_of.text(keyword); !name.empty()) names.push_back(name);
            id = parent.number(keyword);
        }
        // With no name found there is no path, and the image gets no entry for this assignment.
        if (names.empty()) continue;
        std::string joined;
        for (auto it = names.rbegin(); it != names.rend(); ++it) {
            if (!joined.empty()) joined += '|';
            joined += *it;
        }
        keywords_[image.number(assignment)].push_back(std::move(joined));
    }
    return {};
}

// Follows each image to its file, folder and root, and fails the read if a link is broken or the
// root path or file name is empty. Settings, XMP, keywords, history and snapshots are optional and
// stay empty if there are none.
std::expected<void, base::ErrorCause> CatalogRead::photos(Rows images, const Rows& files, const Rows& folders,
                                                     const std::unordered_map<std::int64_t, RootFolder>& roots,
                                                     const Rows& settings, const Rows& xmp_rows) {
    const auto file_at = index_by(files, "id_local");
    const auto folder_at = index_by(folders, "id_local");
    const auto settings_at = index_by(settings, "image");
    const auto xmp_at = index_by(xmp_rows, "image");
    Column id_local("id_local"), root_file("rootFile"), folder_of("folder"), root_folder("rootFolder"),
        file_name_of("idx_filename"), path_from_root("pathFromRoot"), id_global("id_global"), xmp_of("xmp"),
        settings_text("text");
    // Worked out once, since it depends only on the catalog's path and serves each photo.
    const std::string base = doc_path::absolute_base(path_);
    out_.photos.reserve(images.size());
    for (auto& row : images) {
        if (auto ok = point(ReadPoint::Photo); !ok) return ok;
        const std::int64_t id = id_local.number(row);
        const auto file = file_at.find(root_file.number(row));
        if (file == file_at.end()) return std::unexpected(base::ErrorCause{base::ErrorKind::Malformed, fmt::format("image {}: missing file record", id)});
        const catalog_rows::CatalogRow& file_row = files[file->second];
        const auto folder = folder_at.find(folder_of.number(file_row));
        if (folder == folder_at.end()) return std::unexpected(base::ErrorCause{base::ErrorKind::Malformed, fmt::format("image {}: missing folder record", id)});
        const catalog_rows::CatalogRow& folder_row = folders[folder->second];
        const auto root = roots.find(root_folder.number(folder_row));
        if (root == roots.end()) return std::unexpected(base::ErrorCause{base::ErrorKind::Malformed, fmt::format("image {}: missing root record", id)});
        const std::string_view file_name = file_name_of.text(file_row);
        if (root->second.path.empty() || file_name.empty())
            return std::unexpected(base::ErrorCause{base::ErrorKind::Malformed, fmt::format("image {}: incomplete original path", id)});

        CatalogPhoto photo;
        auto original = original_path_on(root->second.path, path_from_root.text(folder_row), file_name, base);
        // The root's reason replaces whatever the photo's own path gave, even if that path
        // resolved, because the root's text may not be its real name.
        if (!root->second.refused_photos.empty()) original.access = OriginalAccess::refused(root->second.refused_photos);
        // A refused root has already been reported once, so its photos don't repeat the warning.
        if (original.access.state == OriginalAccess::State::Refused && !root->second.refused)
            out_.warnings.push_back(fmt::format("image {}: {} is not opened: {}; listed as missing and not added", id,
                                                original.path, original.access.reason));
        photo.original_path = std::move(original.path);
        photo.original_access = std::move(original.access);
        if (const auto x = xmp_at.find(id); x != xmp_at.end()) photo.xmp = std::string(xmp_of.text(xmp_rows[x->second]));
        if (const auto s = settings_at.find(id); s != settings_at.end())
            photo.develop_settings = std::string(settings_text.text(settings[s->second]));
        // An image id that occurs twice finds these lists already taken the second time.
        photo.keywords = take(keywords_, id);
        photo.history = take(history_, id);
        photo.snapshots = take(snapshots_, id);
        photo.id_global = std::string(id_global.text(row));
        photo.id_local = id;
        // The row is moved only after its last column has been read.
        photo.image = std::move(row);
        out_.photos.push_back(std::move(photo));
    }
    return {};
}

// Reads the tables first and joins them afterwards, so the database can be released in between.
// Keyword paths, roots, history and snapshots are prepared along the way because the join looks
// them up by id.
std::expected<CatalogImport, base::ErrorCause> CatalogRead::run() {
    auto opened = open();
    if (!opened) return std::unexpected(std::move(opened.error()));
    // Dropped with the database once the last table is read, before the photos are built.
    std::optional<catalog_rows::Reader> reader(std::move(*opened));

    auto roots_rows = table(*reader, "AgLibraryRootFolder", true);
    if (!roots_rows) return std::unexpected(std::move(roots_rows.error()));
    auto folders = table(*reader, "AgLibraryFolder", true);
    if (!folders) return std::unexpected(std::move(folders.error()));
    auto files = table(*reader, "AgLibraryFile", true);
    if (!files) return std::unexpected(std::move(files.error()));
    auto settings = table(*reader, "Adobe_imageDevelopSettings", false);
    if (!settings) return std::unexpected(std::move(settings.error()));

    // This table has its own reader call, so the steps of `table` are repeated by hand: the watch
    // and cancel point, a warning instead of an error, and one progress step.
    if (auto ok = point(ReadPoint::Table, catalog_rows::XMP_TABLE); !ok) return std::unexpected(std::move(ok.error()));
    Rows xmp_rows;
    if (auto read = reader->xmp_table()) {
        xmp_rows = std::move(read->rows);
        for (auto& w : read->warnings) out_.warnings.push_back(std::move(w));
    } else {
        out_.warnings.push_back(fmt::format("skipping optional Lightroom table {}: {}", catalog_rows::XMP_TABLE, read.error().message));
    }
    done_.fetch_add(1);

    auto keywords = table(*reader, "AgLibraryKeyword", false);
    if (!keywords) return std::unexpected(std::move(keywords.error()));
    auto assignments = table(*reader, "AgLibraryKeywordImage", false);
    if (!assignments) return std::unexpected(std::move(assignments.error()));
    if (auto ok = keyword_paths(*keywords, *assignments); !ok) return std::unexpected(std::move(ok.error()));
    // The paths hold their own copies of the names, so the keyword rows can be let go before the
    // larger tables are read.
    keywords->clear();
    assignments->clear();
    // Adds its warnings ahead of those for single photos and marks the refused roots that `photos`
    // relies on.
    const auto roots = resolve_roots(*roots_rows, path_, out_.warnings);

    auto history = table(*reader, "Adobe_libraryImageDevelopHistoryStep", false);
    if (!history) return std::unexpected(std::move(history.error()));
    history_ = group_by(std::move(*history), "image");
    auto snapshots = table(*reader, "Adobe_libraryImageDevelopSnapshot", false);
    if (!snapshots) return std::unexpected(std::move(snapshots.error()));
    snapshots_ = group_by(std::move(*snapshots), "image");
    auto collections = table(*reader, "AgLibraryCollection", false);
    if (!collections) return std::unexpected(std::move(collections.error()));
    out_.collections = std::move(*collections);
    auto collection_images = table(*reader, "AgLibraryCollectionImage", false);
    if (!collection_images) return std::unexpected(std::move(collection_images.error()));
    out_.collection_images = std::move(*collection_images);
    auto collection_contents = table(*reader, "AgLibraryCollectionContent", false);
    if (!collection_contents) return std::unexpected(std::move(collection_contents.error()));
    out_.collection_contents = std::move(*collection_contents);
    auto images = table(*reader, "Adobe_images", true);
    if (!images) return std::unexpected(std::move(images.error()));
    reader.reset();
    // Pages were read right up to the last table, so only now is it known that the rows belong to
    // one state of the catalog. A change ends the read before any photo is built.
    if (auto ok = unchanged(); !ok) return std::unexpected(std::move(ok.error()));

    if (auto ok = photos(std::move(*images), *files, *folders, roots, *settings, xmp_rows); !ok)
        return std::unexpected(std::move(ok.error()));
    out_.catalog_path = base::to_valid_utf8(path_.native());
    // Runs on the complete list, because whether a copy is kept depends on its original.
    refuse_non_media(out_);
    // A cancel that arrives after the last photo's check still ends in an error, not in a finished
    // import.
    if (auto ok = ensure_read_active(cancel_); !ok) return std::unexpected(std::move(ok.error()));
    return std::move(out_);
}

}  // namespace

std::expected<void, base::ErrorCause> ensure_read_active(const std::atomic<bool>& cancel) {
    if (cancel.load()) return std::unexpected(base::ErrorCause{base::ErrorKind::Cancelled, std::string(CANCELLED)});
    return {};
}

// Sets both counters before any work, so a progress display starts from 0 with the total known. An
// early cancel returns before either file is opened.
std::expected<CatalogImport, base::ErrorCause> read_with_progress(const std::filesystem::path& path,
                                                             const std::atomic<bool>& cancel,
                                                             std::atomic<std::uint64_t>& total,
                                                             std::atomic<std::uint64_t>& done, const ReadWatch& watch) {
    total.store(PROGRESS_TOTAL);
    done.store(0);
    if (auto ok = ensure_read_active(cancel); !ok) return std::unexpected(std::move(ok.error()));
    CatalogRead read(path, cancel, done, watch);
    return read.run();
}

// Drops originals of an unsupported type together with their copies, each with its own warning. If
// image 10 is refused and image 11 has 10 as its master, both go. The refused ids are gathered in
// a first pass, since a copy may stand before its original in the list.
void refuse_non_media(CatalogImport& import) {
    std::unordered_set<std::int64_t> refused;
    for (const auto& photo : import.photos)
        if (photo.master() == 0 && !import::is_supported(std::filesystem::path(photo.original_path)))
            refused.insert(photo.id_local);
    // With nothing refused, the photo list stays as it is and isn't rebuilt.
    if (refused.empty()) return;
    std::vector<CatalogPhoto> kept;
    kept.reserve(import.photos.size());
    for (auto& photo : import.photos) {
        if (refused.contains(photo.id_local)) {
            import.warnings.push_back(fmt::format("image {}: not imported; {} isn't one of the file types Kelvara Zorva reads",
                                                  photo.id_local, photo.original_path));
        } else if (photo.master() != 0 && refused.contains(photo.master())) {
            import.warnings.push_back(fmt::format("image {}: not imported; its original was not imported", photo.id_local));
        } else {
            // Moving in list order keeps the remaining photos in their catalog order.
            kept.push_back(std::move(photo));
        }
    }
    import.photos = std::move(kept);
}

}  // namespace zorva::engine::lightroom_catalog
