#pragma once

#include "PrintTestSupport.h"
#include "TestDb.h"
#include "UiTestSupport.h"
#include "detail/LineGrid.h"
#include "detail/LineStore.h"
#include "detail/POFrm.h"
#include "detail/Today.h"
#include "shell/Common.h"
#include "shell/Settings.h"
#include "shell/ui/DefaultInstance.h"
#include "shell/ui/InProcessFrm.h"
#include "shell/ui/MessageSeam.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <memory>

class SeamLog : public MessageSeam {
public:
    void inform(QWidget*, const QString& text) override { informs << text; }
    void failure(QWidget*, const QString& lead, const Error& error) override {
        failures << FailureText(lead, error);
        leads << lead;
    }
    QString browseForFolder(const QString&, QWidget*) override { return QString(); }
    bool openFolder(const QString& folder) override {
        opened << folder;
        return true;
    }
    void clear() {
        informs.clear();
        failures.clear();
        leads.clear();
        opened.clear();
    }
    QStringList informs;
    QStringList failures;
    QStringList leads;
    QStringList opened; // the folders handed to the file manager
};

// Header column → the control that shows it as plain text.
inline const QList<QPair<const char*, const char*>> kTextBoxes = {
    {"txtTKICD", "得意先CD"},
    {"txtTokui", "得意先名"},
    {"txtTanTouCD", "発注元担当者CD"},
    {"txtTanTou", "発注元担当者名"},
    {"txtNouhinE", "納品先名"},
    {"txtNouHinC", "納品先名中文"},
    {"txtNouhinADE", "納品先住所1"},
    {"txtNouhinADE1", "納品先住所2"},
    {"txtNouhinADC", "納品先住所1中文"},
    {"txtNouhinADC1", "納品先住所2中文"},
    {"txtNouhinTel", "納品先TEL番号"},
    {"txtNouhinFAX", "納品先FAX番号"},
    {"txtNouhinTantou", "納品先担当者名"},
    {"txtNouhinCD", "納品先CD"},
    {"txtSeikyu", "請求先名"},
    {"txtSeikyuBN", "請求先部門"},
    {"txtSeikyuCD", "請求先CD"},
    {"txtSeikyuAD", "請求先住所1"},
    {"txtSeikyuAD1", "請求先住所2"},
    {"txtSeikyuTEL", "請求先TEL番号"},
    {"txtSeikyuFax", "請求先FAX番号"},
    {"txtSeikyuTantou", "請求先担当者名"},
    {"txtKP", "KP番号"},
    {"txtKKNO", "客先契約番号"},
    {"txtBikou(0)", "備考1"},
    {"txtBikou(1)", "備考2"},
    {"txtBikou(2)", "備考3"},
    {"txtBikou(3)", "備考4"},
    {"txtBikou(4)", "備考5"},
    {"txtCM1", "ケースマーク"},
    {"txtKK1", "決済経路1"},
    {"txtKK2", "決済経路2"},
    {"txtKK3", "決済経路3"},
    {"txtKK4", "決済経路4"},
    {"txtKK5", "決済経路5"},
};
inline const QList<QPair<const char*, const char*>> kComboBoxes = {
    {"ComNKT", "納品形態"}, {"ComNHH", "出荷方法"}, {"ComU", "運賃形態"},     {"ComTN", "建値区分"},
    {"ComTK", "通貨区分"},  {"ComHKT", "販売形態"}, {"ComSST", "商品集積地"},
};

inline QString u(const char* s) {
    return QString::fromUtf8(s);
}

inline QVariantMap lineValues(const QString& code, const QVariant& qty = 10) {
    return {{u("商品CD"), code},
            {u("品名1"), code + u("名")},
            {u("品名2"), code + u("名2")},
            {u("客先商品CD"), code + u("客")},
            {u("数量"), qty},
            {u("下代"), 1.25},
            {u("上代"), 300}};
}

// What the tests of the detail window run over: one SQLite database for the whole
// program, today fixed at 2004-12-28, the boxes answered and recorded, "PO印刷"
// printing through a fake office; and, after each test, the window gone and the
// settings a test pointed elsewhere put back. A test class derives from it and calls
// start, reset, closeWindows and stop from its initTestCase, init, cleanup and
// cleanupTestCase.
class POFrmTestFixture {
protected:
    std::unique_ptr<TestDb> m_db;
    SeamLog m_seam;
    // What "PO印刷" prints through, unless a test asks for the tool's own printing.
    std::unique_ptr<FakePrinting> m_printing;
    int m_serial = 0;

    POFrm& window() { return DefaultInstance<POFrm>::show(m_printing->parts()); }
    // The window as loaded, not brought to the front.
    POFrm& loaded() { return DefaultInstance<POFrm>::get(m_printing->parts()); }
    template <class T> T* child(const char* name) {
        T* w = loaded().findChild<T*>(u(name));
        if (!w) {
            qFatal("no control %s", name);
        }
        return w;
    }
    // The next widget the Tab key reaches, skipping the inner parts of compound controls.
    static QWidget* nextTab(QWidget* from) {
        QWidget* w = from->nextInFocusChain();
        while (w != from && (!(w->focusPolicy() & Qt::TabFocus) || w->focusProxy() ||
                             w->parentWidget()->inherits("QComboBox") ||
                             w->parentWidget()->inherits("QAbstractSpinBox"))) {
            w = w->nextInFocusChain();
        }
        return w;
    }
    // The inputs that show the PO's values: every text box but the caption boxes, the
    // combo boxes and the date pickers.
    static QList<QWidget*> valueInputs(QWidget& w) {
        QList<QWidget*> inputs;
        for (QWidget* c : w.findChildren<QWidget*>()) {
            const bool part = c->parentWidget()->inherits("QComboBox") ||
                              c->parentWidget()->inherits("QAbstractSpinBox");
            const bool caption = c->objectName().startsWith(QStringLiteral("txtLab("));
            if ((qobject_cast<QLineEdit*>(c) && !part && !caption) || qobject_cast<QComboBox*>(c) ||
                qobject_cast<QDateEdit*>(c)) {
                inputs << c;
            }
        }
        return inputs;
    }
    static bool isReadOnly(QWidget* input) {
        if (auto* c = qobject_cast<QComboBox*>(input)) {
            return c->lineEdit()->isReadOnly();
        }
        if (auto* d = qobject_cast<QDateEdit*>(input)) {
            return d->isReadOnly();
        }
        return qobject_cast<QLineEdit*>(input)->isReadOnly();
    }
    // The widget that draws an input's text.
    static QWidget* textOf(QWidget* input) {
        if (auto* c = qobject_cast<QComboBox*>(input)) {
            return c->lineEdit();
        }
        if (qobject_cast<QDateEdit*>(input)) {
            return input->findChild<QLineEdit*>();
        }
        return input;
    }
    // Everything the window shows as values, in one text.
    static QString shownValues(QWidget& w) {
        QStringList all;
        for (QWidget* i : valueInputs(w)) {
            if (auto* c = qobject_cast<QComboBox*>(i)) {
                all << c->currentText();
            } else if (auto* d = qobject_cast<QDateEdit*>(i)) {
                all << d->date().toString(Qt::ISODate);
            } else {
                all << qobject_cast<QLineEdit*>(i)->text();
            }
        }
        return all.join(QLatin1Char('|'));
    }
    // Fails, naming the widget, unless its text is dark and reads well on its ground.
    static bool readable(QWidget* w, const QColor& text, const QColor& ground) {
        const double ratio = ContrastRatio(text, ground);
        if (text.lightness() < 80 && ratio >= 4.5) {
            return true;
        }
        qWarning("%s: %s on %s, contrast %.1f", qPrintable(w->objectName()),
                 qPrintable(text.name()), qPrintable(ground.name()), ratio);
        return false;
    }
    QString text(const char* name) { return child<QLineEdit>(name)->text(); }
    QString combo(const char* name) { return child<QComboBox>(name)->currentText(); }
    LineStore& store() { return loaded().lineStore(); }
    LineGrid* grid() { return child<LineGrid>("TDBGrid1"); }
    QString newPO() { return QStringLiteral("T%1").arg(++m_serial, 5, 10, QLatin1Char('0')); }
    // A PO that passes every entry check, with the given number of complete lines.
    QString completePO(int lines = 1) {
        const QString po = newPO();
        m_db->header(CompleteHeader(po));
        for (int i = 1; i <= lines; ++i) {
            m_db->line(po, i, lineValues(QStringLiteral("P%1").arg(i)));
        }
        return po;
    }
    void clickAndSettle(const char* button) {
        QTest::mouseClick(child<QPushButton>(button), Qt::LeftButton);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }

    void start(const QString& name) {
        // The offscreen platform cannot raise windows; that is no fault of the window.
        static QtMessageHandler previous = nullptr;
        previous =
            qInstallMessageHandler([](QtMsgType t, const QMessageLogContext& c, const QString& m) {
                if (!m.contains(QStringLiteral("does not support raise()"))) {
                    previous(t, c, m);
                }
            });
        m_db = std::make_unique<TestDb>(name);
        m_db->useSqlite();
        m_printing = std::make_unique<FakePrinting>(m_db->dir());
        SetMessageSeam(&m_seam);
        SetTodayForTesting(QDate(2004, 12, 28));
    }
    void reset() {
        m_seam.clear();
        m_printing->clear();
    }
    void closeWindows() {
        DefaultInstance<POFrm>::unload();
        DefaultInstance<InProcessFrm>::unload();
        QCOMPARE(gConnected, qint16(0));
        // What a test pointed elsewhere.
        m_db->useSqlite();
        QVERIFY(WriteSetting(SettingKey::Printer, QString()));
    }
    void stop() { SetMessageSeam(nullptr); }
};
