#include "shell/ui/InProcessFrm.h"

#include "shell/ui/MessageLines.h"
#include "shell/ui/Twips.h"
#include "shell/ui/UiFont.h"

#include "shell/ui/ValueLabel.h"
#include <QCloseEvent>
#include <QCoreApplication>

#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>

#include <algorithm>

// No title bar: a title bar would carry buttons (window managers such as openbox keep
// minimise, maximise and close whatever the window asks), and with no title the window
// system would show the program's name there instead.
InProcessFrm::InProcessFrm(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint) {
    ApplyUiFont(this);
    setWindowTitle(QString());
    // The fixed text as designed, with one more line below it for the progress.
    setFixedSize(TwipsSize(3450, 1005));

    auto* label = new QLabel(QStringLiteral("処理中、暫くお待ちください."), this);
    label->setObjectName(QStringLiteral("Label1"));
    PlaceTwips(label, 720, 120, 2295, 375);

    // A PO number too long for the line ends in "…", the whole as tooltip.
    m_progress = new ValueLabel(this);
    m_progress->setObjectName(QStringLiteral("LabProgress"));
    m_progress->setAlignment(Qt::AlignCenter);
    PlaceTwips(m_progress, 120, 540, 3210, 375);
    FitToFont(this);

    // A row under the progress: the bar, and 「中止」 at its right.
    m_bar = new QProgressBar(this);
    m_bar->setObjectName(QStringLiteral("BarProgress"));
    m_bar->setTextVisible(false);
    m_cmdCancel = new QPushButton(QStringLiteral("中止"), this);
    m_cmdCancel->setObjectName(QStringLiteral("CmdCancel"));
    m_cmdCancel->setAutoDefault(false);
    m_cmdCancel->setToolTip(QStringLiteral("作成中のPOを終えてから、残りのPOを中止します。"));
    {
        const QRect under = m_progress->geometry();
        const int buttonWidth =
            std::max(m_cmdCancel->sizeHint().width(),
                     m_cmdCancel->fontMetrics().horizontalAdvance(QStringLiteral("中止します…")) +
                         Twips(240));
        const int rowHeight = m_cmdCancel->sizeHint().height();
        const int top = under.bottom() + 1 + Twips(60);
        m_cmdCancel->setGeometry(under.right() + 1 - buttonWidth, top, buttonWidth, rowHeight);
        m_bar->setGeometry(under.left(), top + (rowHeight - Twips(195)) / 2,
                           under.width() - buttonWidth - Twips(120), Twips(195));
        m_barRow = rowHeight + Twips(60);
    }
    m_bar->hide();
    m_cmdCancel->hide();
    connect(m_cmdCancel, &QPushButton::clicked, this, &InProcessFrm::requestCancel);

    // Below the progress, only once there is something to say.
    m_note = new QLabel(this);
    m_note->setObjectName(QStringLiteral("LabNote"));
    m_note->setAlignment(Qt::AlignCenter);
    m_note->hide();
}

void InProcessFrm::setNote(const QString& text) {
    // Broken where Japanese allows, not between any two characters.
    QRect under = m_progress->geometry();
    if (isCancellable())
        under.moveBottom(m_cmdCancel->geometry().bottom());
    const QStringList lines = BreakMessageLines(text, m_note->fontMetrics(), under.width());
    const int height = int(lines.size()) * m_note->fontMetrics().lineSpacing();
    const int grows = height - (m_note->isHidden() ? 0 : m_note->height());
    m_note->setGeometry(under.left(), under.bottom() + 1, under.width(), height);
    m_note->setText(lines.join(QLatin1Char('\n')));
    setFixedHeight(this->height() + grows);
    m_note->show();
    if (isVisible())
        repaint();
}

QString InProcessFrm::noteText() const {
    return m_note->isHidden() ? QString() : m_note->text().remove(QLatin1Char('\n'));
}

QString InProcessFrm::ProgressText(int current, int total, const QString& poNumber) {
    return QStringLiteral("%1 / %2\u3000%3").arg(current).arg(total).arg(poNumber);
}

void InProcessFrm::setCancellable(bool cancellable) {
    if (cancellable == isCancellable())
        return;
    m_bar->setVisible(cancellable);
    m_cmdCancel->setVisible(cancellable);
    const int grows = cancellable ? m_barRow : -m_barRow;
    if (!m_note->isHidden())
        m_note->move(m_note->x(), m_note->y() + grows);
    setFixedHeight(height() + grows);
}

bool InProcessFrm::isCancellable() const {
    return !m_cmdCancel->isHidden();
}

void InProcessFrm::requestCancel() {
    if (m_cancelRequested)
        return;
    m_cancelRequested = true;
    // The PO under way is finished first: the press is acknowledged, not repeated.
    m_cmdCancel->setEnabled(false);
    m_cmdCancel->setText(QStringLiteral("中止します…"));
    if (isVisible())
        repaint();
}

void InProcessFrm::setProgress(int current, int total, const QString& poNumber) {
    m_progress->setValue(ProgressText(current, total, poNumber));
    // The bar counts the POs done before the one begun.
    m_bar->setRange(0, std::max(total, 1));
    m_bar->setValue(std::clamp(current > 0 ? current - 1 : 0, 0, std::max(total, 1)));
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

void InProcessFrm::centreOver(const QWidget* caller) {
    const QWidget* over = caller->window();
    const QRect callerFrame = over->frameGeometry();
    // Frameless: its own size is all the room it takes.
    const QSize outer = size();
    QPoint topLeft(callerFrame.left() + (callerFrame.width() - outer.width()) / 2,
                   callerFrame.top() + (callerFrame.height() - outer.height()) / 2);
    if (const QScreen* screen = over->screen()) {
        const QRect avail = screen->availableGeometry();
        topLeft.setX(std::clamp(topLeft.x(), avail.left(),
                                std::max(avail.left(), avail.right() + 1 - outer.width())));
        topLeft.setY(std::clamp(topLeft.y(), avail.top(),
                                std::max(avail.top(), avail.bottom() + 1 - outer.height())));
    }
    move(topLeft);
}

void InProcessFrm::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    // Its own border, as a window frame would draw it.
    QPainter p(this);
    p.setPen(palette().color(QPalette::Shadow));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    p.setPen(palette().color(QPalette::Light));
    p.drawRect(rect().adjusted(1, 1, -2, -2));
}

void InProcessFrm::closeEvent(QCloseEvent* event) {
    event->ignore();
}
