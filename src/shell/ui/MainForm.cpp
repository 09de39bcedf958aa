/*
 * Builds the startup window, whose two buttons each run a process-wide opener looked up at the
 * moment of the click. An opener installed after the window is built therefore still takes effect,
 * and an empty one makes its button do nothing.
 */
#include "shell/ui/MainForm.h"

#include "shell/ui/DefaultInstance.h"
#include "shell/ui/PropertyFrm.h"
#include "shell/ui/Twips.h"
#include "shell/ui/TwipsBuilder.h"
#include "shell/ui/UiFont.h"

#include <QPushButton>

namespace {
// A function-local static is constructed on first use, so the setter may run before any window
// exists. This opener starts empty, unlike the settings one.
MainForm::Opener& searchOpener() {
    static MainForm::Opener opener;
    return opener;
}
MainForm::Opener& propertyOpener() {
    static MainForm::Opener opener = [] { DefaultInstance<PropertyFrm>::show(); };
    return opener;
}
} // namespace

MainForm::MainForm(QWidget* parent) : QWidget(parent) {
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

    // The search button is created first, so without this call Tab would visit it before the
    // settings button.
    setTabOrder(m_cmdProperty, m_cmdSearch);
    m_cmdProperty->setFocus();

    FitToFont(this);

    connect(m_cmdSearch, &QPushButton::clicked, this, &MainForm::CmdSearch_Click);
    connect(m_cmdProperty, &QPushButton::clicked, this, &MainForm::CmdProperty_Click);
}

void MainForm::setSearchOpener(Opener opener) {
    searchOpener() = std::move(opener);
}

void MainForm::setPropertyOpener(Opener opener) {
    propertyOpener() = std::move(opener);
}

void MainForm::CmdSearch_Click() {
    if (searchOpener())
        searchOpener()();
}

void MainForm::CmdProperty_Click() {
    if (propertyOpener())
        propertyOpener()();
}
