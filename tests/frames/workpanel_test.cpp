#include <gtest/gtest.h>

#include <QToolButton>
#include <QVBoxLayout>

#include "support/QtPrinters.h"
#include "frames/frame_Panel.h"

using namespace kv;

namespace {

const QString kFold = QStringLiteral("最小化面板");
const QString kUnfold = QStringLiteral("最大化面板");

// A window like the center entry window: a top entry panel of fixed height holding the work
// panel in its corner, and a grid filling the rest.
struct EntryWindow {
    EntryWindow()
    {
        window.resize(600, 400);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        panel = new QWidget(&window);
        panel->setFixedHeight(86);
        work = new TWorkPanel(panel);
        work->move(0, 0);
        grid = new QWidget(&window);
        layout->addWidget(panel);
        layout->addWidget(grid, 1);
        window.show();
        layout->activate();
    }
    QWidget window;
    QWidget *panel = nullptr;
    QWidget *grid = nullptr;
    TWorkPanel *work = nullptr;
};

// Painted rows of a glyph column, to tell the chevron's direction.
int lowestPaintedRow(const QImage &img, int x)
{
    for (int y = img.height() - 1; y >= 0; --y)
        if (qAlpha(img.pixel(x, y)) > 128)
            return y;
    return -1;
}

QColor dominantColor(const QImage &img)
{
    qint64 r = 0, g = 0, b = 0, n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qAlpha(img.pixel(x, y)) > 200) {
                const QColor c = QColor::fromRgba(img.pixel(x, y));
                r += c.red(), g += c.green(), b += c.blue(), ++n;
            }
    return n ? QColor(int(r / n), int(g / n), int(b / n)) : QColor();
}

} // namespace

TEST(WorkPanel, StartsUnfoldedWithTheFoldHint)
{
    TWorkPanel frame;
    EXPECT_EQ(frame.size(), QSize(106, 10));
    EXPECT_EQ(frame.minimumSize(), frame.maximumSize());
    EXPECT_EQ(frame.ShowSpeed->geometry(), QRect(0, 0, 22, 10));
    EXPECT_EQ(frame.ShowSpeed->toolTip(), kFold);
    EXPECT_EQ(frame.glyphIndex(), 1);
    EXPECT_EQ(frame.rememberedHeight(), 0);
}

TEST(WorkPanel, GlyphsAreABlueChevronDownAndAnOrangeChevronUp)
{
    TWorkPanel frame;
    ASSERT_EQ(frame.ShowHide.size(), 2);
    const QImage down = frame.ShowHide[0].toImage(), up = frame.ShowHide[1].toImage();
    EXPECT_EQ(down.size(), QSize(16, 16));
    EXPECT_EQ(up.size(), QSize(16, 16));
    const QColor blue = dominantColor(down), orange = dominantColor(up);
    EXPECT_GT(blue.blue(), blue.red());
    EXPECT_GT(orange.red(), orange.blue());
    // Down: the middle reaches lower than the sides; up: the sides reach lower than the middle.
    EXPECT_GT(lowestPaintedRow(down, 8), lowestPaintedRow(down, 4));
    EXPECT_LT(lowestPaintedRow(up, 8), lowestPaintedRow(up, 4));
}

TEST(WorkPanel, FoldsTheEntryPanelAndRestoresIt)
{
    EntryWindow w;
    ASSERT_EQ(w.panel->height(), 86);
    const int gridBefore = w.grid->height();

    w.work->ShowSpeed->click();
    w.window.layout()->activate();
    EXPECT_EQ(w.panel->height(), 10);
    EXPECT_EQ(w.work->ShowSpeed->toolTip(), kUnfold);
    EXPECT_EQ(w.work->glyphIndex(), 0);
    EXPECT_EQ(w.grid->height(), gridBefore + 76); // the grid gets the room

    w.work->ShowSpeed->click();
    w.window.layout()->activate();
    EXPECT_EQ(w.panel->height(), 86);
    EXPECT_EQ(w.work->ShowSpeed->toolTip(), kFold);
    EXPECT_EQ(w.work->glyphIndex(), 1);
    EXPECT_EQ(w.grid->height(), gridBefore);
}

TEST(WorkPanel, UnfoldsToTheHeightBeforeTheLastFold)
{
    EntryWindow w;
    w.work->ShowSpeed->click();
    w.work->ShowSpeed->click();
    w.panel->setFixedHeight(120); // the window changed it while unfolded
    w.window.layout()->activate();
    w.work->ShowSpeed->click();
    EXPECT_EQ(w.panel->height(), 10);
    w.work->ShowSpeed->click();
    w.window.layout()->activate();
    EXPECT_EQ(w.panel->height(), 120);

    // A container outside any layout, resized by hand between folds.
    QWidget free;
    free.resize(200, 50);
    TWorkPanel loose(&free);
    for (int height : {50, 73}) {
        free.resize(200, height);
        loose.ShowSpeedClick();
        EXPECT_EQ(free.height(), 10);
        loose.ShowSpeedClick();
        EXPECT_EQ(free.height(), height);
    }
}
