// The busy cursor the long runs show.

#include <QCursor>
#include <QGuiApplication>
#include <gtest/gtest.h>

#include "ui/BusyCursor.h"
#include "util/Error.h"

TEST(BusyCursor, ShowsTheWaitCursorAndPutsBackWhatWasSetBefore)
{
    // -1 stands for no override cursor at all, which is what a default screen cursor leaves.
    auto shape = [] {
        const QCursor *c = QGuiApplication::overrideCursor();
        return c ? int(c->shape()) : -1;
    };
    kv::setScreenCursor(kv::CursorDefault);
    ASSERT_EQ(shape(), -1);
    {
        kv::BusyCursor outer;
        EXPECT_EQ(shape(), int(Qt::WaitCursor));
        // The inner guard is left by an exception, and unwinding must still restore the outer
        // guard's wait cursor.
        try {
            kv::BusyCursor inner;
            throw kv::Error(QStringLiteral("写入失败"));
        } catch (const kv::Error &) {
        }
        EXPECT_EQ(shape(), int(Qt::WaitCursor)) << "the inner guard puts back the busy cursor";
    }
    EXPECT_EQ(shape(), -1);

    // Unlike the guards, screen cursor settings do not nest or count.
    kv::setScreenCursor(kv::CursorBusy);
    kv::setScreenCursor(kv::CursorBusy);
    kv::setScreenCursor(kv::CursorDefault);
    EXPECT_EQ(shape(), -1) << "one default setting ends the busy cursor";
}

