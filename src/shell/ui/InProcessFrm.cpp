#include "InProcessFrm.h"

#include "Twips.h"
#include "UiFont.h"

#include <QCoreApplication>
#include <QLabel>

InProcessFrm::InProcessFrm(QWidget* parent) : QWidget(parent, Qt::Window | Qt::WindowTitleHint) {
    ApplyUiFont(this);
    setWindowTitle(QString());
    // The fixed text as designed, with one more line below it for the progress.
    setFixedSize(TwipsSize(3450, 1005));

    m_label1 = new QLabel(QStringLiteral("処理中、暫くお待ちください."), this);
    m_label1->setObjectName(QStringLiteral("Label1"));
    PlaceTwips(m_label1, 720, 120, 2295, 375);

    m_progress = new QLabel(this);
    m_progress->setObjectName(QStringLiteral("LabProgress"));
    m_progress->setAlignment(Qt::AlignCenter);
    PlaceTwips(m_progress, 120, 540, 3210, 375);
    FitTextWidths(this);
}

QString InProcessFrm::ProgressText(int current, int total, const QString& poNumber) {
    return QStringLiteral("%1 / %2\u3000%3").arg(current).arg(total).arg(poNumber);
}

void InProcessFrm::setProgress(int current, int total, const QString& poNumber) {
    m_progress->setText(ProgressText(current, total, poNumber));
    if (isVisible()) {
        repaint();
        // Lets the window system map and paint the window. Input is delivered too, as
        // sheet generation does after every line: the disabled caller drops it. Input
        // held back here would reach the caller once it is enabled again.
        QCoreApplication::processEvents();
    }
}

QString InProcessFrm::progressText() const {
    return m_progress->text();
}
