/*
 * Checks that installChineseQtTranslations makes QMessageBox's standard buttons show Chinese
 * labels. The translator is then removed and deleted, so later tests in this process see the
 * default texts.
 */
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTranslator>
#include <gtest/gtest.h>

#include "HostLocale.h"
#include "support/QtPrinters.h"

TEST(HostLocale, StandardButtonsSpeakChineseOnceTheTranslationsAreLoaded)
{
    QTranslator *qt = kv::installChineseQtTranslations(*qApp);
    // A null translator means Qt's Chinese catalogue was not found.
    ASSERT_TRUE(qt) << "Qt's Chinese translations are not installed";
    QMessageBox box(QMessageBox::Question, QStringLiteral("提示"), QStringLiteral("确定要存储此运单吗?"),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Ok | QMessageBox::Cancel);
    EXPECT_TRUE(box.button(QMessageBox::Yes)->text().contains(QStringLiteral("是"))) << box.button(QMessageBox::Yes)->text().toStdString();
    EXPECT_TRUE(box.button(QMessageBox::No)->text().contains(QStringLiteral("否")));
    EXPECT_TRUE(box.button(QMessageBox::Ok)->text().contains(QStringLiteral("确定")));
    EXPECT_TRUE(box.button(QMessageBox::Cancel)->text().contains(QStringLiteral("取消")));
    QCoreApplication::removeTranslator(qt);
    delete qt;
}
