#include "frames/frame_InputList.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui/Dialogs.h"

namespace kv {

namespace {

const QString kCaption = QStringLiteral("详细：");

// Blank in the sense of the emptiness test: control characters and the space.
bool isBlank(QChar c) { return c.unicode() <= 0x20; }

bool blankText(const QString &text)
{
    for (QChar c : text)
        if (!isBlank(c))
            return false;
    return true;
}

} // namespace

TInputList::TInputList(QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("InputList1"));
    QFont f(QStringLiteral("宋体"));
    f.setPixelSize(12);
    setFont(f);
    resize(130, 277);

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(20);

    CheckBox1 = new QCheckBox(QStringLiteral("按单号查询"), Panel1);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox1->setFocusPolicy(Qt::ClickFocus);
    CheckBox1->setGeometry(2, 2, 79, 17);
    CheckBox1->setChecked(false);

    SpeedButton1 = new QToolButton(Panel1);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setText(QStringLiteral("清空"));
    SpeedButton1->setAutoRaise(true);
    SpeedButton1->setFocusPolicy(Qt::NoFocus);
    SpeedButton1->setGeometry(81, 1, 48, 18);
    connect(SpeedButton1, &QToolButton::clicked, this, &TInputList::SpeedButton1Click);

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setTabChangesFocus(true);
    Memo1->setFocusPolicy(Qt::ClickFocus);
    Memo1->installEventFilter(this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Panel1);
    layout->addWidget(Memo1, 1);
}

void TInputList::SpeedButton1Click() { Memo1->setPlainText(QString()); }

void TInputList::Memo1KeyDown(QKeyEvent *event)
{
    // Enter in the list starts a new line: the window's key preview has already moved the focus
    // on for Enter, and the list takes it back, so a scanner that ends every number with Enter
    // fills the list line by line.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        Memo1->setFocus(Qt::OtherFocusReason);
}

bool TInputList::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Memo1 && event->type() == QEvent::KeyPress)
        Memo1KeyDown(static_cast<QKeyEvent *>(event));
    return QFrame::eventFilter(watched, event);
}

void TInputList::GetBillCodeInList(QString &List)
{
    List.clear();
    const QString text = Memo1->toPlainText();
    if (blankText(text)) {
        Dialogs::show(QStringLiteral("详细：没有输入任何运单编号！"), kCaption, Dialogs::Icon::Warning);
        return;
    }
    // Counted as the memo shows them: any line break ends a line, so numbers separated by lone
    // CRs count one by one against the limit.
    const QStringList lines = billCodeLines(text);
    if (lines.size() > kMaxBillCodes) {
        Dialogs::show(kCaption + QStringLiteral("您输入了\"%1\"个单号，最多只能输入\"%2\"个单号！")
                                     .arg(lines.size())
                                     .arg(kMaxBillCodes),
                      kCaption, Dialogs::Icon::Warning);
        return;
    }
    // Show one number per line: rewrite the memo when some line break did not start a line of
    // its own in it (a line separator pasted from another program).
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    if (shown != text || Memo1->blockCount() != shown.count(QLatin1Char('\n')) + 1)
        Memo1->setPlainText(shown);
    List = billCodeInList(lines);
}

} // namespace kv
