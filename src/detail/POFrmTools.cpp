#include "detail/POFrm.h"

#include "detail/MailSender.h"
#include "detail/PrintRecordFrm.h"
#include "shell/ui/DefaultInstance.h"
#include "shell/ui/TwipsBuilder.h"
#include "shell/ui/ValueLabel.h"

#include <QAction>
#include <QMenu>
#include <QPushButton>

// The tools beside the PO shown that are no part of printing it: its print record and
// sending its sheet by mail, in the menu of the "…" button at the end of the bottom
// strip, each with a key of its own.

void POFrm::addToolActions() {
    const TwipsBuilder on(this);
    m_CmdMore = on.button("CmdMore", QStringLiteral("…"), {8340, 9480, 765, 255});
    m_CmdMore->setToolTip(QStringLiteral("その他の操作（印刷履歴、メールで送る）"));
    m_CmdMore->setAccessibleName(QStringLiteral("その他の操作"));

    m_actRecord = new QAction(QStringLiteral("印刷履歴(&H)…"), this);
    m_actRecord->setObjectName(QStringLiteral("ActRecord"));
    m_actRecord->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
    m_actMail = new QAction(QStringLiteral("メールで送る(&M)…"), this);
    m_actMail->setObjectName(QStringLiteral("ActMail"));
    m_actMail->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_M));
    for (QAction* a : {m_actRecord, m_actMail}) {
        a->setShortcutContext(Qt::WindowShortcut);
        a->setShortcutVisibleInContextMenu(true);
        addAction(a);
    }
    auto* menu = new QMenu(m_CmdMore);
    menu->setObjectName(QStringLiteral("MnuMore"));
    menu->addAction(m_actRecord);
    menu->addAction(m_actMail);
    m_CmdMore->setMenu(menu);
    setTabOrder(m_CmdPrint, m_CmdMore);

    connect(m_actRecord, &QAction::triggered, this, &POFrm::ActRecord_Click);
    connect(m_actMail, &QAction::triggered, this, &POFrm::ActMail_Click);
}

void POFrm::ActRecord_Click() {
    const QString poNumber = m_LabPONum->text();
    if (poNumber.isEmpty())
        return;
    DefaultInstance<PrintRecordFrm>::show().ShowRecords(poNumber);
}

void POFrm::ActMail_Click() {
    const QString poNumber = m_LabPONum->text();
    // The supplier gets what "PO印刷" would print: a PO that fails a check is not sent.
    if (poNumber.isEmpty() || CheckInputs())
        return;
    MailSender::SendPOByMail(this, m_printing, poNumber);
}
