/*
 * A line edit bound to one field that shows, for the key stored in that field, the matching text
 * from a list dataset, and offers that list in a popup table. Key-to-text and text-to-key lookups
 * scan the list dataset row by row, comparing text forms. reload shows the field's key as list
 * text. Typing, setText and picking a popup row write a key back through the field link. The popup
 * is a QTableView over its own DataSetModel, and its keys are caught by eventFilter. m_loading
 * stops reload from replacing the box's text while a write is starting an edit.
 */
#include "ui/DBLookupComboBox.h"

#include <QAction>
#include <QFocusEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScrollBar>
#include <QStyle>
#include <QTableView>

#include "ui/DBEdit.h"
#include "ui/DataSetModel.h"
#include "ui/Dialogs.h"

namespace kv {

DBLookupComboBox::DBLookupComboBox(QWidget *parent)
    : QLineEdit(parent), m_link(new FieldDataLink(this)), m_listModel(new DataSetModel(this))
{
    // A refresh from the bound field shows its value again as list text.
    connect(m_link, &FieldDataLink::refresh, this, &DBLookupComboBox::reload);
    connect(this, &QLineEdit::textEdited, this, &DBLookupComboBox::typed);

    QAction *drop = addAction(style()->standardIcon(QStyle::SP_ArrowDown), QLineEdit::TrailingPosition);
    drop->setObjectName(QStringLiteral("dropDownButton"));
    connect(drop, &QAction::triggered, this, [this] { isDropDownVisible() ? hideDropDown() : showDropDown(); });

    m_view = new QTableView(this);
    // As a Qt popup window, the view floats above other widgets and closes on a click outside it.
    m_view->setWindowFlags(Qt::Popup);
    m_view->setModel(m_listModel);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setWordWrap(false);
    m_view->verticalHeader()->hide();
    m_view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_view->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    m_view->horizontalHeader()->setHighlightSections(false);
    m_view->setTabKeyNavigation(false);
    // Escape, F4 and Enter pressed in the popup reach eventFilter below.
    m_view->installEventFilter(this);
    connect(m_view, &QAbstractItemView::clicked, this, [this](const QModelIndex &index) {
        // The clicked index is a model row; viewRowOf turns it into a dataset row. A negative
        // result selects nothing, though the popup still closes.
        const int view = m_listModel->viewRowOf(index.row());
        hideDropDown();
        if (view >= 0)
            selectListRow(view);
    });
}

DBLookupComboBox::~DBLookupComboBox() = default;

// ---------------------------------------------------------------- list

void DBLookupComboBox::setListSource(DataSource *source)
{
    // Drops the old source's dataSetChanged connection so it can no longer rebind the model.
    if (m_listSource)
        disconnect(m_listSource, nullptr, this, nullptr);
    m_listSource = source;
    if (source)
        connect(source, &DataSource::dataSetChanged, this, [this] {
            m_listModel->setDataSet(listDataSet());
            reload();
        });
    m_listModel->setDataSet(listDataSet());
    reload();
}

DataSet *DBLookupComboBox::listDataSet() const { return m_listSource ? m_listSource->dataSet() : nullptr; }

void DBLookupComboBox::setKeyField(const QString &name)
{
    m_keyField = name;
    reload();
}

void DBLookupComboBox::setListField(const QString &name)
{
    m_listField = name;
    applyColumns();
    reload();
}

void DBLookupComboBox::setDropDownColumns(const QVector<LookupColumn> &columns)
{
    m_columns = columns;
    applyColumns();
}

void DBLookupComboBox::applyColumns()
{
    QVector<LookupColumn> shown = m_columns;
    // With no declared drop-down columns, the list field alone is shown, and the header stays
    // hidden because visibility follows m_columns.
    if (shown.isEmpty() && !m_listField.isEmpty())
        shown.append({m_listField, QString(), 0});
    QVector<ModelColumn> cols;
    for (const LookupColumn &c : shown)
        cols.append({c.fieldName, c.title, false, true});
    m_listModel->setColumns(cols);
    m_view->horizontalHeader()->setVisible(!m_columns.isEmpty());
    for (int i = 0; i < shown.size(); ++i)
        m_view->setColumnWidth(i, shown[i].width > 0 ? shown[i].width : std::max(width() - 4, 80));
}

static QString textOfValue(const QVariant &v) { return valueToText(v); }

QVariant DBLookupComboBox::keyOfText(const QString &text) const
{
    // Empty text maps to a null key, so clearing the box clears the field.
    if (text.isEmpty())
        return {};
    // When the key field is the list field, or there is no key field, the text is itself the key.
    if (m_keyField.compare(m_listField, Qt::CaseInsensitive) == 0 || m_keyField.isEmpty())
        return text;
    DataSet *list = listDataSet();
    if (!list || !list->active())
        return text;
    Field *lf = list->findField(m_listField);
    Field *kf = list->findField(m_keyField);
    if (!lf || !kf)
        return text;
    const int l = lf->index(), k = kf->index();
    // The first row whose list text matches wins, so duplicate texts resolve to the earliest row.
    // Text that matches no row falls through and is written unchanged.
    for (int r = 0; r < list->recordCount(); ++r)
        if (textOfValue(list->valueAt(r, l)) == text)
            return list->valueAt(r, k);
    return text;
}

QString DBLookupComboBox::textOfKey(const QVariant &key) const
{
    const QString keyText = textOfValue(key);
    // This mirrors keyOfText: an empty key, the same key and list field, or no list field shows
    // the key's own text.
    if (keyText.isEmpty() || m_keyField.compare(m_listField, Qt::CaseInsensitive) == 0 || m_listField.isEmpty())
        return keyText;
    DataSet *list = listDataSet();
    if (!list || !list->active())
        return keyText;
    Field *lf = list->findField(m_listField);
    Field *kf = list->findField(m_keyField);
    if (!lf || !kf)
        return keyText;
    const int l = lf->index(), k = kf->index();
    for (int r = 0; r < list->recordCount(); ++r)
        if (textOfValue(list->valueAt(r, k)) == keyText)
            return textOfValue(list->valueAt(r, l));
    return keyText;
}

// ---------------------------------------------------------------- the bound field

void DBLookupComboBox::reload()
{
    // Skipped while writeText or selectListRow starts an edit, so the refresh caused by that edit
    // cannot replace what the user typed.
    if (m_loading)
        return;
    Field *f = m_link->field();
    if (!f) {
        // With a source but no field the box is emptied; with no source its text is left alone.
        if (m_link->dataSource())
            QLineEdit::setText(QString());
        return;
    }
    const QString shown = textOfKey(f->value());
    // Setting the text only when it differs keeps an unchanged value from moving the cursor.
    if (shown != QLineEdit::text())
        QLineEdit::setText(shown);
}

void DBLookupComboBox::writeText(const QString &text)
{
    if (!m_link->field())
        return;
    m_loading = true; // an append started here must not wipe the text
    // edit() is tried only when the field is not already editing. If the dataset cannot enter
    // editing, reload puts the field's text back.
    const bool editing = m_link->editing() || m_link->edit();
    m_loading = false;
    if (!editing) {
        reload();
        return;
    }
    try {
        m_link->write(keyOfText(text));
    } catch (const Error &) {
        // A text that is not a value of the key's type stays in the box for the exit check.
    }
}

void DBLookupComboBox::typed(const QString &typedText)
{
    // As in every one-line box, a pasted line break or tab is the blank the box shows.
    const QString text = oneLineText(typedText);
    // When the cleaned text differs, it replaces the typed text at the same cursor position. The
    // modified flag is restored because QLineEdit::setText clears it.
    if (text != typedText) {
        const int at = cursorPosition();
        QLineEdit::setText(text);
        setCursorPosition(at);
        setModified(true);
    }
    writeText(text);
}

void DBLookupComboBox::setText(const QString &text)
{
    QLineEdit::setText(text);
    // Unlike typing, this never starts an edit; it writes only into a record already being edited.
    if (m_link->field() && m_link->editing()) {
        try {
            m_link->write(keyOfText(text));
        } catch (const Error &) {
        }
    }
}

// ---------------------------------------------------------------- drop-down

bool DBLookupComboBox::isDropDownVisible() const { return m_view->isVisible(); }

void DBLookupComboBox::showDropDown()
{
    DataSet *list = listDataSet();
    if (!list || !list->active())
        return;
    applyColumns();
    // The popup width is the scroll bar, both frames and all column widths, and it is never
    // narrower than the box.
    int w = m_view->verticalScrollBar()->sizeHint().width() + 2 * m_view->frameWidth();
    for (int c = 0; c < m_listModel->columnCount(); ++c)
        w += m_view->columnWidth(c);
    // At most m_dropDownRows rows, and at least one even for an empty list. With 3 records and a
    // limit of 8, the popup is 3 rows tall.
    const int rows = std::min(m_dropDownRows, std::max(1, m_listModel->rowCount()));
    int h = rows * m_view->verticalHeader()->defaultSectionSize() + 2 * m_view->frameWidth();
    if (m_view->horizontalHeader()->isVisible())
        h += m_view->horizontalHeader()->sizeHint().height();
    m_view->resize(std::max(w, width()), h);
    // The popup opens directly under the box, in screen coordinates.
    m_view->move(mapToGlobal(QPoint(0, height())));
    // Start at the listed row that the box shows.
    Field *lf = list->findField(m_listField);
    int at = -1;
    if (lf)
        for (int r = 0; r < list->recordCount() && at < 0; ++r)
            if (textOfValue(list->valueAt(r, lf->index())) == QLineEdit::text())
                at = r;
    m_view->show();
    if (at >= 0) {
        // The match is a dataset row; modelRowOf maps it to the model's row before selecting and
        // centring it.
        const QModelIndex idx = m_listModel->index(m_listModel->modelRowOf(at), 0);
        m_view->setCurrentIndex(idx);
        m_view->scrollTo(idx, QAbstractItemView::PositionAtCenter);
    }
    // Focus moves into the popup so its keys reach eventFilter.
    m_view->setFocus(Qt::PopupFocusReason);
}

void DBLookupComboBox::hideDropDown()
{
    if (m_view->isVisible())
        m_view->hide();
}

void DBLookupComboBox::selectListRow(int viewRow)
{
    DataSet *list = listDataSet();
    // viewRow is zero-based while setRecNo is one-based, so row 0 becomes record 1.
    if (!list || !list->active() || viewRow < 0 || viewRow >= list->recordCount())
        return;
    try {
        list->setRecNo(viewRow + 1);
        Field *lf = list->findField(m_listField);
        // Without a key field, the list field supplies the key.
        Field *kf = list->findField(m_keyField.isEmpty() ? m_listField : m_keyField);
        const QString shown = lf ? lf->asString() : QString();
        QLineEdit::setText(shown);
        if (m_link->field() && kf) {
            // This is the same guard as in writeText: the refresh from starting an edit must not
            // overwrite the chosen text.
            m_loading = true;
            const bool editing = m_link->editing() || m_link->edit();
            m_loading = false;
            if (editing)
                m_link->write(kf->value());
            else
                reload();
        }
    } catch (...) {
        // Any failure, whether moving the list or writing the key, goes to the standard error
        // display. listRowSelected is still emitted afterwards.
        Dialogs::showCurrentError();
    }
    emit listRowSelected(viewRow);
}

bool DBLookupComboBox::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_view && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Escape or F4 closes the popup and returns focus to the box. The key is consumed.
        if (key->key() == Qt::Key_Escape || key->key() == Qt::Key_F4) {
            hideDropDown();
            setFocus(Qt::PopupFocusReason);
            return true;
        }
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // The current row is read before the popup hides. The row is chosen only after focus
            // is back in the box.
            const QModelIndex cur = m_view->currentIndex();
            hideDropDown();
            setFocus(Qt::PopupFocusReason);
            if (cur.isValid())
                selectListRow(m_listModel->viewRowOf(cur.row()));
            return true;
        }
    }
    return QLineEdit::eventFilter(watched, event);
}

void DBLookupComboBox::keyPressEvent(QKeyEvent *event)
{
    // Both F4 and Alt+Down toggle the popup.
    const bool altDown = event->key() == Qt::Key_Down && event->modifiers().testFlag(Qt::AltModifier);
    if (event->key() == Qt::Key_F4 || altDown) {
        isDropDownVisible() ? hideDropDown() : showDropDown();
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void DBLookupComboBox::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    // exited fires only for an exit-type focus loss while the popup is closed, because opening the
    // popup itself takes focus from the box.
    if (isExitReason(event->reason()) && !isDropDownVisible())
        emit exited();
}

} // namespace kv
