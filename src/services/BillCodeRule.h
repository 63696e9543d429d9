#pragma once

#include <QString>

namespace kv {

class TPerlRegEx;

// Whether the waybill number contains a match of the company's rule (the host's AllBill
// value, a PCRE pattern used as it stands: it matches anywhere in the number unless it anchors
// itself). With showMessage a refused number is reported in a message box. An empty rule or one
// that does not compile refuses every number and shows nothing.
bool IsCompanyBillCode(const QString &billCode, const QString &rule, bool showMessage);

// The module-wide expression object behind IsCompanyBillCode: null before the first check and
// after releaseBillCodeRegEx.
TPerlRegEx *billCodeRegEx();
// Frees the module-wide object (module unload).
void releaseBillCodeRegEx();

} // namespace kv
