#pragma once

#include <QLocale>
#include <QStringView>
#include <vector>

#include "util/platform_export.h"

namespace kv {

// The order text columns sort in: the collation of a locale, as the desktop of that locale sorts
// (for Chinese: by pinyin, so 上海宝山区 comes before 上海嘉定区), not the order of code points.
// The host sets the locale from its settings; until it does, Chinese (China).
KV_PLATFORM_EXPORT void setTextCollationLocale(const QLocale &locale);
KV_PLATFORM_EXPORT QLocale textCollationLocale();

// <0, 0 or >0 as a sorts before, with or after b in the collation.
KV_PLATFORM_EXPORT int collateTexts(QStringView a, QStringView b, bool caseInsensitive);

// The collation order of many texts at once, for a sort: ranks[i] is the place of texts[i] among
// the distinct texts, so that comparing ranks compares the texts (texts the collation holds equal
// share a rank). A collation key is made once per distinct text, never per comparison; texts of
// ASCII digits alone order by their characters in every collation and need no key at all.
KV_PLATFORM_EXPORT std::vector<int> collationRanks(const std::vector<QStringView> &texts, bool caseInsensitive);

} // namespace kv
