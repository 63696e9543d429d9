#pragma once

#include <QFrame>
#include <QLabel>
#include <QString>

#include "frames/SiteLookupBox.h"
#include "ui/Named.h"

namespace kv {

// The caption boxes beside the entry windows' controls: framed text that takes no focus.
inline QLabel *captionBox(const QString &text, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setFrameShape(QFrame::StyledPanel);
    l->setAlignment(Qt::AlignCenter);
    l->setMinimumWidth(64);
    return l;
}

// The drop-down of the delivering-site box of both entry windows.
inline QVector<LookupColumn> deliveringSiteColumns()
{
    return {{QStringLiteral("SITE_CODE"), QStringLiteral("网点编号"), 80},
            {QStringLiteral("SITE_NAME"), QStringLiteral("网点名称"), 120},
            {QStringLiteral("SUPERIOR_FINANCE_CENTER"), QStringLiteral("所属财务中心"), 0},
            {QStringLiteral("SUPERIOR_SITE"), QStringLiteral("所属网点"), 120}};
}

} // namespace kv
