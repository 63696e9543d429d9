// The host's export of its search grid: what heads it, and a long list stopped from the progress
// window.
#include <QCoreApplication>
#include <QDir>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrintPreviewWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>

#include "ExportFixture.h"
#include "HostMainWindow.h"
#include "ui/BusyCursor.h"
#include "ui/ProgressWindow.h"
#include "util/Error.h"

using namespace kv;
using namespace exporttest;

namespace {

// A work window as the module's windows meet the host: created, shown in the MDI area,
// activated, its grid handed over for find and export.
void openInHost(HostMainWindow &host, QWidget *window, QObject *grid)
{
    // The events are sent in this order: created, then the window is added to the MDI area and
    // shown, then activated. sendEvent delivers each one before returning, so the host has seen
    // the window before ResetSearch hands it the grid.
    HostMessageEvent created(MsgWindowCreated, window);
    QCoreApplication::sendEvent(&host, &created);
    host.mdiArea()->addSubWindow(window)->show();
    HostMessageEvent activated(MsgWindowActivated, window);
    QCoreApplication::sendEvent(&host, &activated);
    // The grid passed here is the one that exportSearchGrid and searchGridHeader work on. Passing
    // nullptr, as the header test does later, leaves the host with no grid to export.
    host.ResetSearch(grid);
}

} // namespace

TEST(HostExport, ALongListStoppedInTheProgressWindowLeavesNoFileAndTheHostAsItWas)
{
    HostMainWindow host;
    host.show();
    // This gives enough rows past ExportProgressWindow::kFromRows that the export shows its
    // progress window, which the timer below waits for.
    GridWindow w(ExportProgressWindow::kFromRows + 500);
    openInHost(host, w.window, w.grid());

    QTemporaryDir dir;
    for (const char *name : {"day.xlsx", "day.pdf"}) {
        SCOPED_TRACE(name);
        // The clerk presses 取消 as soon as the window shows.
        bool shown = false;
        // A zero-interval timer fires from the event loop that runs while the export works. It
        // keeps polling until the progress window's cancel button is visible, checks the host's
        // state, and then clicks the button.
        QTimer clerk;
        clerk.setInterval(0);
        QObject::connect(&clerk, &QTimer::timeout, [&] {
            Tfrm_Progress *progress = currentProgress();
            // The first ticks can come before the progress window exists or is shown, so those
            // ticks just return.
            if (!progress || !progress->btnCancel->isVisible())
                return;
            shown = true;
            EXPECT_FALSE(host.isEnabled()) << "the host waits while the export runs";
            EXPECT_EQ(screenCursor(), CursorBusy);
            progress->btnCancel->click();
            clerk.stop();
        });
        clerk.start();
        const QString path = dir.filePath(QString::fromLatin1(name));
        // A stopped export returns false; it does not throw. The refusal in the header test, by
        // contrast, throws Error.
        EXPECT_FALSE(host.exportSearchGrid(path));
        clerk.stop();
        EXPECT_TRUE(shown);
        // Neither the target nor any hidden temporary file is left behind.
        EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
        EXPECT_TRUE(host.isEnabled());
        EXPECT_EQ(screenCursor(), CursorDefault);
        EXPECT_EQ(currentProgress(), nullptr);
        // No event loop runs between iterations, so objects queued with deleteLater during the
        // export are deleted here, before the next format's export starts.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Left alone, the same export runs to its end.
    EXPECT_TRUE(host.exportSearchGrid(dir.filePath(QStringLiteral("day.xlsx"))));
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("day.xlsx"))));
    // The module windows are closed while the host still exists, before it is destroyed at the end
    // of the scope.
    host.closeAllModuleWindows();
}

TEST(HostExport, TheHeaderNamesTheWindowAndTheTabPageOfItsGrid)
{
    HostMainWindow host;
    host.show();
    GridWindow w(3);
    auto *window = new QWidget;
    window->setWindowTitle(QStringLiteral("大货未入预付款查询"));
    auto *pages = new QTabWidget(window);
    pages->addTab(new QWidget, QStringLiteral("寄件网点汇总"));
    // The grid's window becomes the second page of a tab widget. The header caption is expected to
    // join the outer window's title and this page's tab text with " - ".
    pages->addTab(w.window, QStringLiteral("寄件网点大货明细")); // the grid's window as the second page
    pages->setCurrentIndex(1);
    // The outer window is the one the host sees, while the grid comes from inside the tab page, so
    // the host has to find the tab that holds the grid.
    openInHost(host, window, w.grid());

    const GridPrintHeader header = host.searchGridHeader();
    EXPECT_EQ(header.caption, QStringLiteral("大货未入预付款查询 - 寄件网点大货明细"));
    EXPECT_TRUE(header.criteria.isEmpty()) << "a window that tells no criteria";
    EXPECT_TRUE(header.printedAt.isValid());

    // Exporting again with no grid in front is refused in words.
    host.ResetSearch(nullptr);
    // With no grid handed over, exportSearchGrid throws Error with the message that the command
    // line also prints on standard error.
    try {
        host.exportSearchGrid(QDir::temp().filePath(QStringLiteral("none.xlsx")));
        FAIL() << "no error";
    } catch (const Error &e) {
        EXPECT_EQ(e.message(), QStringLiteral("当前窗口没有可导出的表格"));
    }
    host.closeAllModuleWindows();
}

TEST(HostExport, ThePreviewCommandShowsThePagesOfThePrint)
{
    HostMainWindow host;
    host.show();
    GridWindow w(130);
    openInHost(host, w.window, w.grid());
    QAction *preview = host.findChild<QAction *>(QStringLiteral("actPrintPreview"));
    ASSERT_NE(preview, nullptr);
    ASSERT_TRUE(preview->isEnabled());

    // On the paper the workstation's printer starts with.
    const GridPageLayout expected = layoutGridForPaper(w.snapshot(), GridPrintComponent::settingsFor(w.grid()),
                                                       host.searchGridHeader(),
                                                       QPrinter().pageLayout().pageSize().size(QPageSize::Millimeter));
    // The value -1 stays if the preview was never read, so the page-count check fails instead of
    // passing by accident.
    int pages = -1;
    QString title;
    QTimer reader;
    reader.setInterval(0);
    // preview->trigger() runs the modal preview dialog, and this timer fires inside the dialog's
    // event loop. It waits until the preview widget has rendered pages, records the page count and
    // the title, and then rejects the dialog so that trigger() returns.
    QObject::connect(&reader, &QTimer::timeout, [&] {
        auto *dialog = qobject_cast<QPrintPreviewDialog *>(QApplication::activeModalWidget());
        auto *view = dialog ? dialog->findChild<QPrintPreviewWidget *>() : nullptr;
        if (!view || view->pageCount() == 0)
            return;
        pages = view->pageCount();
        title = dialog->windowTitle();
        reader.stop();
        dialog->reject();
    });
    reader.start();
    preview->trigger();
    EXPECT_EQ(title, QStringLiteral("打印预览 - 中心大货查询"));
    EXPECT_EQ(pages, expected.pageCount()) << "the pages the print gives";
    // The 130 rows need more than one page on the printer's default paper.
    EXPECT_GT(pages, 1);
    host.closeAllModuleWindows();
}
