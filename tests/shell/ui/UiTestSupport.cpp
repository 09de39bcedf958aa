#include "UiTestSupport.h"

#include "Common.h"
#include "Database.h"
#include "DemoDatabase.h"
#include "Settings.h"
#include "Twips.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTest>
#include <QWidget>

TestEnv::TestEnv(const QString& appName, Use use) {
    // Before anything touches the store: settings and the key file stay in here,
    // and no keyring of the machine is used.
    qputenv("XDG_CONFIG_HOME", (m_dir.path() + QStringLiteral("/config")).toUtf8());
    qputenv("XDG_DATA_HOME", (m_dir.path() + QStringLiteral("/data")).toUtf8());
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    InitGlobals(appName);
    if (use == NoDatabase)
        return;
    const Status s = DemoDatabase::createSchema(dbPath());
    if (!s)
        qFatal("schema: %s", qPrintable(s.description()));
    setServer(QStringLiteral("sqlite:") + dbPath());
}

TestEnv::~TestEnv() {
    DBClose();
}

void TestEnv::setServer(const QString& dataSource) const {
    const Status s = WriteSetting(QStringLiteral("SERVER"), QStringLiteral("NAME"), dataSource);
    if (!s)
        qFatal("settings: %s", qPrintable(s.description()));
}

void TestEnv::exec(const QString& sql, const QVariantList& params) const {
    Connection c;
    c.setProvider(QStringLiteral("SQLOLEDB"));
    c.setProperty(QStringLiteral("Data Source"), QStringLiteral("sqlite:") + dbPath());
    Status s = c.open();
    if (s)
        s = c.execute(sql, params);
    if (!s)
        qFatal("exec %s: %s", qPrintable(sql), qPrintable(s.description()));
}

QStringList TestEnv::column(const QString& sql, const QVariantList& params) const {
    Connection c;
    c.setProvider(QStringLiteral("SQLOLEDB"));
    c.setProperty(QStringLiteral("Data Source"), QStringLiteral("sqlite:") + dbPath());
    Status s = c.open();
    QStringList out;
    Recordset rs;
    if (s)
        s = rs.open(sql, c, params, CursorType::ForwardOnly);
    while (s && !rs.eof()) {
        out << fieldText(rs.valueAt(0));
        s = rs.moveNext();
    }
    if (!s)
        qFatal("query %s: %s", qPrintable(sql), qPrintable(s.description()));
    return out;
}

void TestEnv::header(const QVariantMap& columns) const {
    QStringList names;
    QStringList marks;
    QVariantList values;
    for (auto it = columns.begin(); it != columns.end(); ++it) {
        names << it.key();
        marks << QStringLiteral("?");
        values << it.value();
    }
    exec(QStringLiteral("INSERT INTO TBL_PO_H (%1) VALUES (%2)")
             .arg(names.join(QLatin1Char(',')), marks.join(QLatin1Char(','))),
         values);
}

QStringList CutOffTexts(QWidget* window) {
    QStringList cut;
    const auto check = [&](QWidget* w, const QString& text, int need, int needH) {
        if (!w->isVisibleTo(window) || text.isEmpty())
            return;
        if (need > w->width() || needH > w->height())
            cut << QStringLiteral("%1 \"%2\" needs %3x%4, has %5x%6")
                       .arg(w->objectName(), text)
                       .arg(need)
                       .arg(needH)
                       .arg(w->width())
                       .arg(w->height());
    };
    for (QLabel* l : window->findChildren<QLabel*>()) {
        if (l->window() != window || l->inherits("QMessageBox"))
            continue;
        const QSize text = l->fontMetrics().size(Qt::TextSingleLine, l->text());
        // The glyphs must fit; the font's line gap may overlap the next control.
        check(l, l->text(), text.width(),
              l->fontMetrics().ascent() + l->fontMetrics().descent() - l->fontMetrics().leading());
    }
    for (QAbstractButton* b : window->findChildren<QAbstractButton*>()) {
        if (b->window() != window || b->objectName().isEmpty())
            continue;
        // Text plus the indicator of a check box, or the margins of a push button.
        const int text = b->fontMetrics().horizontalAdvance(b->text());
        const int extra = qobject_cast<QCheckBox*>(b)
                              ? b->style()->pixelMetric(QStyle::PM_IndicatorWidth) +
                                    b->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing)
                              : 2 * b->style()->pixelMetric(QStyle::PM_ButtonMargin);
        check(b, b->text(), text + extra, b->fontMetrics().height() - 2);
    }
    for (QGroupBox* g : window->findChildren<QGroupBox*>())
        check(g, g->title(), g->fontMetrics().horizontalAdvance(g->title()), 0);
    return cut;
}

QString TwipsMismatch(QWidget* control, int left, int top, int width, int height) {
    const QRect want = TwipsRect(left, top, width, height);
    const QRect got = control->geometry();
    const auto* button = qobject_cast<QAbstractButton*>(control);
    const bool push = button && !qobject_cast<QCheckBox*>(control);
    const bool fits = qobject_cast<QLabel*>(control) || button;
    bool ok = got.top() == want.top() && got.height() == want.height();
    if (!fits)
        ok = ok && got == want;
    else if (push)
        ok = ok && got.width() >= want.width() && qAbs(got.center().x() - want.center().x()) <= 1;
    else
        ok = ok && got.width() >= want.width() && got.left() == want.left();
    if (ok)
        return {};
    return QStringLiteral("%1 at %2,%3 %4x%5, designed %6,%7 %8x%9")
        .arg(control->objectName())
        .arg(got.x())
        .arg(got.y())
        .arg(got.width())
        .arg(got.height())
        .arg(want.x())
        .arg(want.y())
        .arg(want.width())
        .arg(want.height());
}
