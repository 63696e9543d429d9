// The price service as the module calls it: both calling forms, GBK at the boundary, and a
// host value CalcPrice that names no price service.

#include <gtest/gtest.h>

#include "center/Ufrm_CenterEdit.h"
#include "center/Ufrm_CenterRecord.h"
#include "entry/ufrm_biggoodCenterInput.h"
#include "entry/ufrm_biggoodInput.h"
#include "module/PriceFunction.h"
#include "queries/Ufrm_CenterQuery.h"
#include "support/ModuleWindows.h"
#include "support/TestHost.h"

using kv::Dialogs;
using kvtest::bootWindow;
using kvtest::TestHost;

// ---------------------------------------------------------------- price function

TEST(PriceService, BothFormsPassTheirArgumentsInPlaceAsGbkAndReturnTheAmountUnchanged)
{
    TestHost host;
    // Running the window's entry creates it, and the test then fetches it from the host by name.
    host.exec(QStringLiteral("frm_CenterEdit111"));
    auto *w = qobject_cast<kv::Tfrm_CenterEdit *>(host.moduleWindow(QStringLiteral("frm_CenterEdit")));
    ASSERT_NE(w, nullptr);
    ASSERT_NE(w->priceFunction(), nullptr);
    const kv::PriceFunction &price = *w->priceFunction();
    // The recording service is shared and static: each call appends its form and arguments, and
    // result() sets the amount the next calls return.
    auto &calls = kvtest::RecordingPriceService::calls();

    kvtest::RecordingPriceService::result() = 12.345;
    EXPECT_EQ(price.price11(QStringLiteral("上海浦东网点"), QStringLiteral("北京朝阳网点"),
                            QStringLiteral("物品"), 31.5, QString(), QStringLiteral("中心大货费"),
                            QStringLiteral("七"), QString(), QStringLiteral("1"), 1.0,
                            QStringLiteral("十一")),
              12.345);
    // A result of zero must come back as 0.0 and must not be replaced by anything else.
    kvtest::RecordingPriceService::result() = 0;
    EXPECT_EQ(price.price14(QStringLiteral("上海浦东网点"), QString(), QStringLiteral("北京朝阳网点"),
                            QStringLiteral("物品"), 45.25, QStringLiteral("班车"),
                            QStringLiteral("派件大货费"), QStringLiteral("八"), QString(),
                            QStringLiteral("1"), 1.0, QStringLiteral("上海财务中心"),
                            QStringLiteral("北京财务中心"), QStringLiteral("2024-05-20 10:30:00")),
              0.0);
    kvtest::RecordingPriceService::result() = 7.5;
    // Each fee form has fewer parameters than its price form, but the host still receives the full
    // 11 or 14 slots. For fee11, its third and fourth arguments fill slots three and four and its
    // fifth fills slot six. Slots five, seven, eight and eleven are null, and slots nine and ten
    // are fixed at "1" and 1.0. fee14 also fixes slots four and six to constant texts.
    EXPECT_EQ(price.fee11(QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("中心大货费"), 2.0,
                          QStringLiteral("货款")),
              7.5);
    EXPECT_EQ(price.fee14(QStringLiteral("甲"), QStringLiteral("乙"), 3.0, QStringLiteral("大货费"),
                          QStringLiteral("丙"), QStringLiteral("丁"), QStringLiteral("2024-01-02 03:04:05")),
              7.5);

    // A default QVariant is what the host is expected to receive wherever an empty QString was
    // passed or a slot was left unfilled.
    const QVariant null;
    ASSERT_EQ(calls.size(), 4);
    EXPECT_EQ(calls[0].form, 11);
    // The arguments arrive in the order they were given. The two empty strings become nulls in
    // slots five and eight.
    EXPECT_EQ(calls[0].args,
              (QVariantList{QStringLiteral("上海浦东网点"), QStringLiteral("北京朝阳网点"),
                            QStringLiteral("物品"), 31.5, null, QStringLiteral("中心大货费"),
                            QStringLiteral("七"), null, QStringLiteral("1"), 1.0,
                            QStringLiteral("十一")}));
    EXPECT_EQ(calls[1].form, 14);
    EXPECT_EQ(calls[1].args,
              (QVariantList{QStringLiteral("上海浦东网点"), null, QStringLiteral("北京朝阳网点"),
                            QStringLiteral("物品"), 45.25, QStringLiteral("班车"),
                            QStringLiteral("派件大货费"), QStringLiteral("八"), null,
                            QStringLiteral("1"), 1.0, QStringLiteral("上海财务中心"),
                            QStringLiteral("北京财务中心"), QStringLiteral("2024-05-20 10:30:00")}));
    EXPECT_EQ(calls[2].args,
              (QVariantList{QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("中心大货费"),
                            2.0, null, QStringLiteral("货款"), null, null, QStringLiteral("1"), 1.0,
                            null}));
    EXPECT_EQ(calls[3].args,
              (QVariantList{QStringLiteral("甲"), null, QStringLiteral("乙"), QStringLiteral("物品"),
                            3.0, QStringLiteral("班车"), QStringLiteral("大货费"), null, null,
                            QStringLiteral("1"), 1.0, QStringLiteral("丙"), QStringLiteral("丁"),
                            QStringLiteral("2024-01-02 03:04:05")}));

    // Text that GBK cannot carry never reaches the host.
    EXPECT_THROW(price.fee11(QStringLiteral("😀"), QStringLiteral("乙"), QStringLiteral("物品"), 1.0,
                             QStringLiteral("大货费")),
                 kv::Error);
    // The count is still four, so the failed GBK conversion is raised before any call is recorded.
    EXPECT_EQ(calls.size(), 4);
}

// Two broken states are tried: text that does not parse as an integer, and the value removed
// altogether, whose message then quotes empty text. In each state, every window that prices opens
// and shows. Each raises exactly one error dialog and ends up with no price function.
TEST(PriceService, CalcPriceThatIsNotAWholeNumberFailsCreationAndTheWindowStillOpens)
{
    const char *pricing[] = {"frm_biggoodInput", "frm_biggoodCenterInput", "frm_CenterQuery",
                             "frm_CenterEdit", "frm_CenterRecord"};
    for (const QString &text : {QStringLiteral("12ab"), QString()}) {
        TestHost host;
        if (text.isEmpty())
            host.removeGlobalValue(QStringLiteral("CalcPrice"));
        else
            host.setGlobalValue(QStringLiteral("CalcPrice"), text);
        for (const char *name : pricing) {
            // Dialogs are cleared before each window, so the count of one belongs to the window
            // just opened.
            host.dialogs->clear();
            host.exec(QString::fromLatin1(name) + QStringLiteral("111"));
            kv::Tfrm_BasicBoot *w = bootWindow(host, QString::fromLatin1(name));
            ASSERT_NE(w, nullptr) << name;
            EXPECT_TRUE(w->isVisible()) << name;
            ASSERT_EQ(host.dialogs->messages.size(), 1) << name;
            EXPECT_EQ(host.dialogs->last().text, QStringLiteral("'%1' 不是有效的整数").arg(text));
            EXPECT_EQ(host.dialogs->last().icon, Dialogs::Icon::Error);
            const QObject *opened = w;
            // The fallback is a real, non-null object. If the window matches none of the casts, fn
            // still points at it and the null check fails, so a missed cast cannot pass as "no
            // price function".
            const kv::PriceFunction unset(kvtest::RecordingPriceService::table());
            const kv::PriceFunction *fn = &unset;
            if (auto *x = qobject_cast<const kv::Tfrm_biggoodInput *>(opened))
                fn = x->priceFunction();
            else if (auto *x = qobject_cast<const kv::Tfrm_biggoodCenterInput *>(opened))
                fn = x->priceFunction();
            else if (auto *x = qobject_cast<const kv::Tfrm_CenterQuery *>(opened))
                fn = x->priceFunction();
            else if (auto *x = qobject_cast<const kv::Tfrm_CenterEdit *>(opened))
                fn = x->priceFunction();
            else if (auto *x = qobject_cast<const kv::Tfrm_CenterRecord *>(opened))
                fn = x->priceFunction();
            EXPECT_EQ(fn, nullptr) << name << " has no price function";
            // The window sits in its slot like any other: the next call only brings it forward.
            host.exec(QString::fromLatin1(name) + QStringLiteral("111"));
            // After the repeat call, w must have received message number 1127 exactly once.
            EXPECT_EQ(host.messageNumbers(w).count(1127), 1) << name;
        }
    }
}

