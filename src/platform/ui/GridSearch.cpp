/*
 * Attaches a search object to a grid as its child and filters the grid's events; install reuses an
 * existing one. Printable keys and committed input-method text go to type(), which extends m_text
 * only when searchFrom finds a row in the current or selected column, and moveTo makes that row
 * current. The m_moving flag lets currentMoved tell its own moves from the user's, which clear the
 * text. A label on the viewport shows the text, and the find dialog is made on first use and kept
 * for F3.
 */
#include "ui/GridSearch.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>

#include "ui/DBGrid.h"
#include "ui/GridFindDialog.h"

namespace kv {

// Returning the existing child keeps a second call from adding a second event filter to the grid.
GridSearch *GridSearch::install(DBGrid *grid)
{
    if (GridSearch *existing = of(grid))
        return existing;
    return new GridSearch(grid);
}

GridSearch *GridSearch::of(const DBGrid *grid)
{
    return grid ? grid->findChild<GridSearch *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

GridSearch::GridSearch(DBGrid *grid) : QObject(grid), m_grid(grid)
{
    grid->installEventFilter(this);
    // Chinese is typed through an input method: the grid must take its text.
    grid->setAttribute(Qt::WA_InputMethodEnabled, true);
    // The label is parented to the viewport so it sits over the cells, and it goes away with the
    // grid.
    m_label = new QLabel(grid->viewport());
    m_label->setObjectName(QStringLiteral("GridSearchText"));
    m_label->setAutoFillBackground(true);
    m_label->setFrameShape(QFrame::Box);
    m_label->setVisible(false);
    // The model is replaced only by the grid itself, before this exists; its current cell is
    // followed from here on.
    connect(grid->selectionModel(), &QItemSelectionModel::currentChanged, this, &GridSearch::currentMoved);
    connect(grid->model(), &QAbstractItemModel::modelReset, this, &GridSearch::clear);
}

bool GridSearch::incrementalActive() const
{
    if (!m_grid)
        return false;
    const GridOperations ops = m_grid->allowedOperations();
    return !ops.testFlag(GridOperation::Update) && !ops.testFlag(GridOperation::Insert) &&
           !ops.testFlag(GridOperation::Append);
}

bool GridSearch::rowMatches(int row, int column, const QString &text) const
{
    const QModelIndex index = m_grid->model()->index(row, column);
    // Prefix test that ignores case: with text "ab", a cell "Abc" matches and "xab" does not.
    return index.data(Qt::DisplayRole).toString().startsWith(text, Qt::CaseInsensitive);
}

bool GridSearch::searchFrom(int firstRow, int step, const QString &text)
{
    const QModelIndex current = m_grid->currentIndex();
    // Without a current cell the grid's selected column is used instead; with neither, nothing is
    // searched.
    int column = current.isValid() ? current.column() : -1;
    if (column < 0) {
        const GridColumn *selected = m_grid->selectedColumn();
        column = selected ? selected->logicalIndex() : -1;
    }
    if (column < 0 || text.isEmpty())
        return false;
    const int rows = m_grid->model()->rowCount();
    // step is 1 or -1, and the loop stops at either end without wrapping: from row 5 going
    // backwards it checks rows 4 down to 0.
    for (int row = firstRow; row >= 0 && row < rows; row += step) {
        if (rowMatches(row, column, text)) {
            moveTo(m_grid->model()->index(row, column));
            return true;
        }
    }
    return false;
}

void GridSearch::moveTo(const QModelIndex &index)
{
    // Raised during the move so that the currentChanged signal emitted by setCurrentIndex does not
    // clear the search.
    m_moving = true;
    m_grid->setCurrentIndex(index);
    m_grid->scrollTo(index);
    m_moving = false;
}

bool GridSearch::type(const QString &text)
{
    if (!m_grid || !incrementalActive() || text.isEmpty())
        return false;
    // The candidate is kept apart so that a key matching nothing leaves m_text as it was; each
    // search starts again at row 0.
    const QString wanted = m_text + text;
    if (!searchFrom(0, 1, wanted)) {
        QApplication::beep();
        return false;
    }
    m_text = wanted;
    showText();
    return true;
}

bool GridSearch::backspace()
{
    if (m_text.isEmpty())
        return false;
    m_text.chop(1);
    if (!m_text.isEmpty())
        searchFrom(0, 1, m_text);
    showText();
    return true;
}

void GridSearch::clear()
{
    m_text.clear();
    showText();
}

bool GridSearch::findNextMatch(bool backwards)
{
    if (!m_grid || m_text.isEmpty())
        return false;
    const int row = m_grid->currentIndex().row();
    // Starting one row past the current one lets repeated Ctrl+Enter walk through the matches; an
    // invalid current index gives row -1, so a forward search then begins at row 0.
    return searchFrom(backwards ? row - 1 : row + 1, backwards ? -1 : 1, m_text);
}

void GridSearch::currentMoved()
{
    if (!m_moving && !m_text.isEmpty())
        clear(); // the user moved on: a new search starts with the next key
}

void GridSearch::showText()
{
    if (m_text.isEmpty()) {
        m_label->setVisible(false);
        return;
    }
    m_label->setText(QStringLiteral(" 查找：%1 ").arg(m_text));
    m_label->adjustSize();
    m_label->move(2, m_grid->viewport()->height() - m_label->height() - 2);
    m_label->setVisible(true);
    m_label->raise();
}

GridFindDialog *GridSearch::findDialog()
{
    // Created once with the grid and kept, so that later F3 presses reach the same dialog.
    if (!m_dialog && m_grid)
        m_dialog = new GridFindDialog(m_grid);
    return m_dialog;
}

void GridSearch::showFindDialog()
{
    GridFindDialog *dialog = findDialog();
    if (!dialog)
        return;
    clear();
    dialog->prepare();
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

bool GridSearch::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_grid)
        return false;
    // Losing focus ends the search, but the event still reaches the grid.
    if (event->type() == QEvent::FocusOut) {
        clear();
        return false;
    }
    if (event->type() == QEvent::InputMethod) {
        auto *im = static_cast<QInputMethodEvent *>(event);
        // Only committed text counts; preedit updates pass through to the grid untouched.
        if (!incrementalActive() || im->commitString().isEmpty())
            return false;
        type(im->commitString());
        event->accept();
        return true;
    }
    if (event->type() == QEvent::ShortcutOverride) {
        // The grid's own find comes before a window's shortcut for the same keys.
        auto *key = static_cast<QKeyEvent *>(event);
        // Accepting the override makes Qt deliver these keys to the grid as a KeyPress, which is
        // handled below; F3 is taken only once a dialog exists.
        if (key->matches(QKeySequence::Find) || (key->key() == Qt::Key_F3 && m_dialog)) {
            event->accept();
            return true;
        }
        return false;
    }
    if (event->type() != QEvent::KeyPress)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    // The keypad flag is removed so that keys from the number pad compare like keys on the main
    // keyboard.
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    if (key->matches(QKeySequence::Find)) {
        showFindDialog();
        return true;
    }
    if (key->key() == Qt::Key_F3 && mods == Qt::NoModifier && m_dialog) {
        m_dialog->findNext();
        return true;
    }
    if (!incrementalActive())
        return false;
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (enter && mods.testFlag(Qt::ControlModifier) && !m_text.isEmpty()) {
        findNextMatch(mods.testFlag(Qt::ShiftModifier));
        return true;
    }
    if (key->key() == Qt::Key_Backspace && mods == Qt::NoModifier)
        return backspace();
    if (key->key() == Qt::Key_Escape && !m_text.isEmpty()) {
        clear();
        return true;
    }
    const QString text = key->text();
    if (!text.isEmpty() && text.at(0).isPrint() && !(mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        type(text);
        return true; // a refused key is swallowed too: it must not start Qt's own search
    }
    return false;
}

} // namespace kv
