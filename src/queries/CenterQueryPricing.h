#pragma once

#include <QString>
#include <optional>

namespace kv {

class DataSet;
class PriceFunction;

// A row of the center query being posted is priced again: its dispatch finance center is taken
// from the site list (the site named by its dispatch site, matched exactly), then the big-goods
// fee ("大货费") and the dispatch fee ("派件大货费") come from the host's price function in its
// fourteen-argument form. Answers the refusal text when the row cannot be priced: no dispatch
// finance center, or no price function; the row is then left as it was.
std::optional<QString> priceCenterQueryRow(DataSet &row, DataSet *allSites, const PriceFunction *price);

} // namespace kv
