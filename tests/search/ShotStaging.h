#pragma once

// What the shots of every window share: waiting for a window to be drawn, finding its
// controls, and the windows opened as the tool opens them.

#include "app/ToolPrinting.h"
#include "search/POListFrm.h"
#include "search/POSearchFrm.h"
#include "shell/ui/DefaultInstance.h"

#include <QComboBox>
#include <QString>
#include <QTest>
#include <QWidget>

class Shots;

namespace shotstaging {

// Lets a window be mapped and drawn before its state is changed further.
inline void settle(QWidget& w) {
    (void)QTest::qWaitForWindowExposed(&w);
    QTest::qWait(300);
}

template <class T> T* child(QWidget& w, const char* name) {
    return w.findChild<T*>(QString::fromLatin1(name));
}

// A long customer, to show how a name longer than its box reads.
inline const QString kLongCustomerCode = QStringLiteral("C900");
inline const QString kLongCustomerName =
    QStringLiteral("とても長い名前の国際アパレル貿易株式会社 東京本社 海外生産管理部");

// The search dialog with the entry of the given code chosen.
inline POSearchFrm& searchWith(const QString& code) {
    POSearchFrm& search = DefaultInstance<POSearchFrm>::show(ToolPrinting());
    if (auto* com = child<QComboBox>(search, "ComTKI")) {
        for (int i = 0; i < com->count(); ++i) {
            if (com->itemText(i).startsWith(code)) {
                com->setCurrentIndex(i);
                break;
            }
        }
    }
    return search;
}

// The result list of a customer, as the search dialog hands it over.
inline POListFrm& listOf(const QString& code, const QString& name) {
    POListFrm& list = DefaultInstance<POListFrm>::show(ToolPrinting());
    list.DataSearch(code, name, QString(), QString());
    return list;
}

} // namespace shotstaging

// The detail window and the preview, in DetailShots.cpp.
void addDetailShots(Shots& shots);
