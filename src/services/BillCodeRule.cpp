#include "services/BillCodeRule.h"

#include <memory>

#include "services/PerlRegEx.h"
#include "ui/Dialogs.h"

namespace kv {

namespace {
// One object for the whole module: it keeps the last rule compiled, so checking many numbers
// against the same rule compiles it once.
std::unique_ptr<TPerlRegEx> &sharedRegEx()
{
    static std::unique_ptr<TPerlRegEx> regEx;
    return regEx;
}
} // namespace

TPerlRegEx *billCodeRegEx() { return sharedRegEx().get(); }

void releaseBillCodeRegEx() { sharedRegEx().reset(); }

bool IsCompanyBillCode(const QString &billCode, const QString &rule, bool showMessage)
{
    try {
        auto &regEx = sharedRegEx();
        if (!regEx)
            regEx = std::make_unique<TPerlRegEx>();
        regEx->setSubject(billCode);
        regEx->setRegEx(rule);
        const bool found = regEx->match();
        if (!found && showMessage)
            Dialogs::show(QStringLiteral("详细：") +
                              QStringLiteral("运单编号\"%1\"不是本公司的单号！").arg(billCode),
                          QStringLiteral("单号错误"), Dialogs::Icon::Warning);
        return found;
    } catch (...) {
        // A missing or broken rule refuses the number; the callers report it with their own text.
        return false;
    }
}

} // namespace kv
