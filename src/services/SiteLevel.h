#pragma once

#include <QString>

namespace kv::SiteLevel {

// Site levels as the all-sites list spells a site's type.
inline const QString kFirstLevel = QStringLiteral("一级网点");
inline const QString kSecondLevel = QStringLiteral("二级网点");

// The network's rule for a site's type and the login site's: a type holding "二级" anywhere is
// a second-level site, which belongs to (sends and settles under) its superior site. Two places
// take a level by its exact spelling instead, each said where it stands: the signed-for step of
// the entry windows, and the subordinate-site box of the dispatch query.
inline bool isSecondLevel(const QString &type) { return type.contains(QStringLiteral("二级")); }

} // namespace kv::SiteLevel
