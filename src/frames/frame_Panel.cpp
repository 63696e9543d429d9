/*
 * Draws the work panel's two chevron glyphs and folds or unfolds the panel's parent widget. The
 * button's height is the folded height; clicking while the parent is any other height remembers
 * that height and the parent's size limits, then pins it to the strip. The next click restores the
 * limits and the remembered height.
 */
#include "frames/frame_Panel.h"

#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

namespace kv {

namespace {
const QString kFoldHint = QStringLiteral("最小化面板");
const QString kUnfoldHint = QStringLiteral("最大化面板");
} // namespace

// Two stacked chevrons, each 3.5 px tall, drawn at y = 4.5 and y = 8.0, so the glyph spans rows
// 4.5 to 11.5 of the 16 × 16 pixmap.
QPixmap chevronGlyph(bool pointsDown)
{
    // Drawn within rows 4..11, so the whole chevron stays visible on the 10-pixel-high button.
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor color = pointsDown ? QColor(0x1E, 0x5A, 0xD2) : QColor(0xF0, 0x8C, 0x1E);
    QPen pen(color, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    const auto chevron = [&](qreal y) {
        QPainterPath path;
        if (pointsDown) {
            path.moveTo(3.5, y);
            path.lineTo(8, y + 3.5);
            path.lineTo(12.5, y);
        } else {
            path.moveTo(3.5, y + 3.5);
            path.lineTo(8, y);
            path.lineTo(12.5, y + 3.5);
        }
        p.drawPath(path);
    };
    chevron(4.5);
    chevron(8.0);
    return pixmap;
}

TWorkPanel::TWorkPanel(QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("WorkPanel1"));
    // The strip is 106 × 10 and the button 22 × 10, so the 16 × 16 icon is clipped to the button.
    setFixedSize(106, 10);
    ShowHide = {chevronGlyph(true), chevronGlyph(false)};

    ShowSpeed = new QToolButton(this);
    ShowSpeed->setObjectName(QStringLiteral("ShowSpeed"));
    ShowSpeed->setAutoRaise(true);
    ShowSpeed->setFocusPolicy(Qt::NoFocus);
    ShowSpeed->setGeometry(0, 0, 22, 10);
    ShowSpeed->setIconSize(QSize(16, 16));
    ShowSpeed->setToolTip(kFoldHint);
    connect(ShowSpeed, &QToolButton::clicked, this, &TWorkPanel::ShowSpeedClick);
    // The container starts unfolded, so the button first offers folding with glyph 1.
    setGlyph(1);
}

void TWorkPanel::setGlyph(int index)
{
    m_glyph = index;
    ShowSpeed->setIcon(QIcon(ShowHide.at(index)));
}

void TWorkPanel::ShowSpeedClick()
{
    QWidget *container = parentWidget();
    if (!container)
        return;
    const int buttonHeight = ShowSpeed->height();
    // For example, a container 200 px high with a 10 px button folds: 200 is remembered and the
    // container becomes 10 px high.
    if (container->height() != buttonHeight) {
        setGlyph(0);
        m_foldedFrom = container->height();
        // A layout sizes the container within its limits: pin it to the strip while folded and
        // hand the limits back on unfolding.
        m_savedMinHeight = container->minimumHeight();
        m_savedMaxHeight = container->maximumHeight();
        m_limitsSaved = true;
        container->setFixedHeight(buttonHeight);
        ShowSpeed->setToolTip(kUnfoldHint);
    } else {
        setGlyph(1);
        // The limits are restored only after a fold has saved them; otherwise the container keeps
        // its current limits.
        if (m_limitsSaved) {
            container->setMinimumHeight(m_savedMinHeight);
            container->setMaximumHeight(m_savedMaxHeight);
        }
        container->resize(container->width(), m_foldedFrom);
        ShowSpeed->setToolTip(kFoldHint);
    }
}

} // namespace kv
