#include "shell/ui/MainForm.h"

#include "shell/ui/Twips.h"
#include "shell/ui/TwipsBuilder.h"
#include "shell/ui/UiFont.h"

#include <QFocusEvent>
#include <QPushButton>

MainForm::MainForm(Openers openers, QWidget* parent)
    : QWidget(parent), m_openers(std::move(openers)) {
    // The shared state is filled by the process's entry (the command-line entries
    // need it too) before this window exists; loading reads no setting and touches
    // no database.
    ApplyUiFont(this);
    setWindowTitle(QStringLiteral("海外生産管理ファイル"));
    setFixedSize(TwipsSize(4350, 2040));

    const TwipsBuilder on(this);
    m_cmdSearch = on.button("CmdSearch", QStringLiteral("海外生産管理（PO）ファイル検索"),
                            {840, 240, 2775, 615});
    m_cmdProperty = on.button("CmdProperty", QStringLiteral("環境設定"), {840, 1080, 2775, 615});

    setTabOrder(m_cmdProperty, m_cmdSearch);
    m_cmdProperty->setFocus();
    m_cmdSearch->installEventFilter(this);
    m_cmdProperty->installEventFilter(this);

    FitToFont(this);

    connect(m_cmdSearch, &QPushButton::clicked, this, &MainForm::CmdSearch_Click);
    connect(m_cmdProperty, &QPushButton::clicked, this, &MainForm::CmdProperty_Click);
}

bool MainForm::eventFilter(QObject* watched, QEvent* event) {
    // The style draws the focus only once a key has moved it, and forgets it whenever
    // the window is activated; a clerk who starts with Enter should see where it goes.
    // A click still hides it, as everywhere.
    if (event->type() == QEvent::FocusIn) {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason == Qt::ActiveWindowFocusReason || reason == Qt::OtherFocusReason)
            setAttribute(Qt::WA_KeyboardFocusChange);
    }
    return QWidget::eventFilter(watched, event);
}

void MainForm::CmdSearch_Click() {
    if (m_openers.search)
        m_openers.search();
}

void MainForm::CmdProperty_Click() {
    if (m_openers.property)
        m_openers.property();
}
