#pragma once

#include <QFrame>
#include <QPixmap>
#include <QVector>

class QToolButton;

namespace kv {

// A tiny frame with one flat button that folds away the panel it sits in (its parent) down to
// the button's height, and unfolds it again to the height it had before the fold.
class TWorkPanel : public QFrame {
    Q_OBJECT
public:
    explicit TWorkPanel(QWidget *parent = nullptr);

    QToolButton *ShowSpeed = nullptr;
    // The two 16 × 16 glyphs: 0 a blue chevron pointing down (offers unfolding), 1 an orange
    // chevron pointing up (offers folding).
    QVector<QPixmap> ShowHide;

    // Folds the container when its height differs from the button's, unfolds it otherwise.
    void ShowSpeedClick();

    // The glyph the button shows now (0 or 1).
    int glyphIndex() const { return m_glyph; }
    // The container's height before the last fold; 0 before the first.
    int rememberedHeight() const { return m_foldedFrom; }

private:
    void setGlyph(int index);

    int m_glyph = -1;
    int m_foldedFrom = 0;
    int m_savedMinHeight = 0;
    int m_savedMaxHeight = QWIDGETSIZE_MAX;
    bool m_limitsSaved = false;
};

// The chevron glyph drawn for the work panel: pointing down in blue, or up in orange.
QPixmap chevronGlyph(bool pointsDown);

} // namespace kv
