#pragma once
// The library's capture dates as a year/month/day tree, and the date headers of the grid.

#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zorva/catalog/catalog.h"
#include "zorva/catalog/dates/group_by.h"
#include "zorva/catalog/library_view.h"
#include "zorva/catalog/model/album.h"
#include "zorva/catalog/query/sort_key.h"

namespace zorva::catalog::dates {

// Years newest first, each with its months and days newest first. Photos in Recently
// Deleted, local photos and photos without a capture time of at least a date are left out.
std::vector<DateGroup> date_groups(PhotoWalk photos);

// The day ("YYYY-MM-DD") a photo's capture time names, when it names one.
std::optional<std::string_view> capture_day(const model::Photo& photo);
// Photos per capture day, newest first; the groups of such counts.
using DayCounts = std::map<std::string, std::uint64_t, std::greater<>>;
std::vector<DateGroup> date_groups(const DayCounts& days);

// The stack that holds a photo, or none.
using StackIdOf = json::FunctionRef<std::optional<model::StackId>(model::PhotoId)>;

// The runs of consecutive photos of `ids` (display order) under one date header. Only
// the three date sort keys group; members of a stack share the key of the first of them
// met in the list. With `until`, the runs stop before the first one that would start at
// or after that index: the photos up to it are covered, the last run whole.
std::vector<DateRun> date_runs(PhotoFind find, StackIdOf stack_of, std::span<const model::PhotoId> ids,
                               query::SortKey key, GroupBy group,
                               std::size_t until = std::numeric_limits<std::size_t>::max());

// The same over a catalog and its stacks.
std::vector<DateGroup> date_groups(const Catalog& catalog);
std::vector<DateRun> date_runs(const Catalog& catalog, std::span<const model::PhotoId> ids, query::SortKey key,
                               GroupBy group, std::size_t until = std::numeric_limits<std::size_t>::max());

}  // namespace zorva::catalog::dates
