// Writes a PNG of every window of the tool in each state that matters, filled from a
// demo database, for scripts/screenshots. Not a test: it checks nothing, a person
// looks at the PNGs. It runs on a real X display with a window manager, and each
// picture is taken from the screen as the window manager framed the windows: title
// bars, buttons and placement show as a user sees them.
//
//   tavlo_screenshots OUTDIR DEMO.db [NAME...]   the shots named, or all of them
//   tavlo_screenshots --list                     the shots' names and what they show
//
// A shot is a name (the PNG's), a line saying what it shows, and a function that
// brings the windows into that state and returns the windows to take; a modal box or
// picker is taken while it is up. Every shot starts with no window of the tool open
// and ends with all of them unloaded. To add a state, add a shot to the function of
// its window below.

#include "ShotStaging.h"
#include "Shots.h"
#include "app/ToolPrinting.h"
#include "data/DemoDatabase.h"
#include "detail/POFrm.h"
#include "detail/PreviewFrm.h"
#include "detail/PrintInWindow.h"
#include "detail/PrintRecordFrm.h"
#include "print/BatchSummary.h"
#include "print/PrintHistory.h"
#include "search/ListFilterBar.h"
#include "search/POListFrm.h"
#include "search/POSearchFrm.h"
#include "search/RowStore.h"
#include "search/RowStoreView.h"
#include "shell/Common.h"
#include "shell/Database.h"
#include "shell/Settings.h"
#include "shell/ui/BusyScope.h"
#include "shell/ui/DefaultInstance.h"
#include "shell/ui/InProcessFrm.h"
#include "shell/ui/MainForm.h"
#include "shell/ui/MessageSeam.h"
#include "shell/ui/PropertyFrm.h"
#include "shell/ui/UiFont.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDateEdit>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <QTimer>
#include <QToolTip>

#include <functional>
#include <memory>
#include <vector>

namespace {

using namespace shotstaging;

// Adding a shot only stores its function; Shots::run calls it later, after main has prepared the
// database and the settings. A stage must therefore not hold references to locals of this
// function.
void addShellShots(Shots& shots) {
    shots.add(QStringLiteral("MainForm"), QStringLiteral("the startup window as it opens"),
              [](Shots&) -> QList<QWidget*> {
                  // Openers with nothing set are enough here, since the shot presses none of the
                  // window's buttons.
                  return {&DefaultInstance<MainForm>::show(MainForm::Openers{})};
              });
    shots.add(QStringLiteral("PropertyFrm"),
              QStringLiteral("the settings dialog with the stored settings"),
              [](Shots&) -> QList<QWidget*> { return {&DefaultInstance<PropertyFrm>::show()}; });
    // The order inside this stage matters: write the system-wide file, point XDG_CONFIG_DIRS at
    // it, remember the user's values, register their return, remove them, and only then open the
    // dialog, so that it reads the defaults.
    shots.add(QStringLiteral("PropertyFrm-defaults"),
              QStringLiteral("the settings dialog where the administrator's defaults are in "
                             "force, named under the buttons"),
              [](Shots& s) -> QList<QWidget*> {
                  // The office names the database and the printer; this user left both
                  // to it.
                  static QTemporaryDir system(QDir::tempPath() + QStringLiteral("/xdg-XXXXXX"));
                  // The directory is static, so the file outlives the stage and is still there
                  // while the dialog is being captured, which happens after this function has
                  // returned.
                  const QString file =
                      system.path() + QStringLiteral("/tavlo/") + gAppName + QStringLiteral(".ini");
                  QDir().mkpath(QFileInfo(file).absolutePath());
                  QFile out(file);
                  if (out.open(QIODevice::WriteOnly | QIODevice::Truncate))
                      out.write("[DATABASE]\nDBNAME=KAIGAI_PO\n"
                                "[PRINTER]\nDefPrinter=TavloPDF ON cups-pdf:/\n");
                  // Closing writes out the buffered text, so the settings reads that follow find
                  // the complete file.
                  out.close();
                  qputenv("XDG_CONFIG_DIRS", QFile::encodeName(system.path()));
                  // Both values are read while the user's own are still stored. Read after the
                  // removal below, they would give the administrator's defaults, and those would
                  // then be written back as the user's.
                  const QString dbName = ReadSetting(SettingKey::DbName).value();
                  const QString printer = ReadSetting(SettingKey::Printer).value();
                  // Registered before the settings are removed, so they are put back even when a
                  // removal fails and the stage returns no windows. The values are captured by
                  // copy because the callback runs after this function has ended.
                  s.atEnd([dbName, printer] {
                      qunsetenv("XDG_CONFIG_DIRS");
                      if (!WriteSetting(SettingKey::DbName, dbName) ||
                          !WriteSetting(SettingKey::Printer, printer))
                          err() << "the stored settings could not be put back\n";
                  });
                  // With the user's own values still stored, no default would be in force.
                  if (!UnsetSetting(SettingKey::DbName) || !UnsetSetting(SettingKey::Printer))
                      return {};
                  return {&DefaultInstance<PropertyFrm>::show()};
              });
    shots.add(QStringLiteral("PropertyFrm-context-menu"),
              QStringLiteral("a text box's own menu, in Japanese"), [](Shots&) -> QList<QWidget*> {
                  PropertyFrm& w = DefaultInstance<PropertyFrm>::show();
                  // The dialog has to be mapped first, as the menu's place comes from mapToGlobal,
                  // which is right only once the window has its position on the screen.
                  settle(w);
                  if (auto* box = child<QLineEdit>(w, "txtServerName")) {
                      box->setFocus();
                      // Menu entries that need a selection, such as copying, would be disabled
                      // without one.
                      box->selectAll();
                      const QPoint at(box->width() / 2, box->height() / 2);
                      QContextMenuEvent menu(QContextMenuEvent::Mouse, at, box->mapToGlobal(at));
                      QApplication::sendEvent(box, &menu);
                  }
                  // The menu is a popup window of its own. It is not returned, because take() adds
                  // visible popups that overlap the returned windows.
                  return {&w};
              });
    shots.addModal(QStringLiteral("PropertyFrm-folder-picker"),
                   QStringLiteral("the folder picker of the settings dialog, opened at the "
                                  "folder in the box, with its prompt"),
                   [] {
                       PropertyFrm& w = DefaultInstance<PropertyFrm>::show();
                       settle(w);
                       // The click does not return until the picker is closed; takeModal captures
                       // and dismisses it meanwhile. If the button is not found, no modal window
                       // appears and the shot counts as not taken.
                       if (auto* b = child<QPushButton>(w, "CmdPOPath"))
                           b->click();
                   });
    shots.addModal(
        QStringLiteral("MessageBox-long-path"),
        QStringLiteral("a failure box with a long folder path and an error description"), [] {
            const QString file =
                QStringLiteral("/home/tanaka/共有/海外生産管理/2026年度/12月分/"
                               "発行済みシート/KP-VERY-LONG-NUMBER-0000000001.xls");
            // The long PO number stands both in the sentence and in the path put in for %1, so the
            // box has to cope with two long stretches that offer few places to break.
            Messages().failure(
                nullptr,
                QStringLiteral("PO番号「KP-VERY-LONG-NUMBER-0000000001」のシートは「%1」に保存"
                               "しましたが、印刷できませんでした。抽出済みにはしていません。")
                    .arg(file),
                // As the print layer words a queue that refuses jobs.
                Error{ErrorCode::Printer,
                      QStringLiteral("プリンター「TavloPDF」は印刷を受け付けていません。")});
        });
    shots.addModal(
        QStringLiteral("MessageBox-batch-summary"),
        QStringLiteral("the message after a batch that stopped at a PO whose printer refused "
                       "it: what was printed and marked, where the sheets went, what was not "
                       "processed, and フォルダを開く"),
        [] {
            const QString folder = QStringLiteral("/home/tanaka/共有/海外生産管理/シート");
            std::vector<PrintPass::Item> work;
            PrintPass::Outcome outcome;
            // Five POs are asked for but only three get a report. PO-2026-0001 and 0002 are
            // printed as jobs 41 and 42 and marked, 0003 fails at printing, and 0004 and 0005
            // stand in work alone, which is what makes them unprocessed.
            for (int i = 1; i <= 5; ++i) {
                // The number is padded with zeros to four digits: 1 becomes PO-2026-0001.
                const QString po = QStringLiteral("PO-2026-%1").arg(i, 4, 10, QLatin1Char('0'));
                work.push_back({po, true, true});
                if (i > 3)
                    continue;
                PrintReport r;
                r.poNumber = po;
                r.savedFile = folder + QLatin1Char('/') + po + QStringLiteral(".xls");
                r.markAsked = true;
                if (i < 3) {
                    r.job = 40 + i;
                    r.marked = true;
                } else {
                    // The report keeps its savedFile, as this failure comes at the print stage,
                    // when the sheet has already been written.
                    r.fail(PrintReport::Stage::Print,
                           Error{9105, QStringLiteral("プリンター「TavloPDF」は停止しています。")});
                }
                outcome.reports.push_back(r);
            }
            // The text, the failed state and the folder come from the same SummarizeBatch the
            // program supplies, so the box shows its wording and not a copy kept here.
            const BatchSummary summary = SummarizeBatch(work, outcome);
            Messages().informWithFolder(nullptr, summary.text, summary.failed, summary.folder);
        });
    // The busy window of a batch of 12 at its third PO, over the list, then what the
    // shot adds.
    const auto busyOverList = [](const std::function<void(InProcessFrm&)>& then) {
        // The step is captured by copy, since the returned stage runs long after busyOverList and
        // its argument are gone.
        return [then](Shots& s) -> QList<QWidget*> {
            POListFrm& list =
                listOf(QStringLiteral("C001"), QStringLiteral("銀座アパレル株式会社"));
            settle(list);
            // The busy window must stay up after the stage returns, until the picture is taken.
            // The end callback shares ownership and so keeps the scope alive until Shots::run
            // clears its callbacks.
            auto busy = std::make_shared<BusyScope>(&list);
            busy->window().setCancellable(true);
            // Row 2 counts from zero, so the PO number shown is that of the third row, matching
            // the 3 of 12.
            busy->window().setProgress(3, 12, list.rowStore()->text(2, RowStore::ColPONumber));
            if (then)
                then(busy->window());
            // The list may be held by reference: it belongs to DefaultInstance and is unloaded
            // only after the end callbacks have run. Ending the busy state here means that the
            // list is not unloaded underneath it.
            s.atEnd([busy, &list] {
                busy->end();
                list.setEnabled(true);
            });
            // Both windows are returned, so the picture covers the union of their frames, wherever
            // the busy window was placed.
            return {&list, &busy->window()};
        };
    };
    // An empty function is passed, which the stage tests for; the window then stays as setProgress
    // left it.
    shots.add(QStringLiteral("InProcessFrm"),
              QStringLiteral("the busy window over the result list that called it"),
              busyOverList({}));
    // No batch is running behind the window, so the request changes what the window shows and
    // nothing is really stopped.
    shots.add(QStringLiteral("InProcessFrm-cancelling"),
              QStringLiteral("the busy window after 中止: the PO under way is finished, "
                             "the batch stops before the next"),
              busyOverList([](InProcessFrm& w) { w.requestCancel(); }));
    // The note is fetched from PrintInWindow, so a change of its wording shows up in the picture
    // without an edit here.
    shots.add(QStringLiteral("InProcessFrm-close-refused"),
              QStringLiteral("the busy window when the list was closed during its print: the "
                             "list stays until the print is over, and the busy window says so"),
              busyOverList([](InProcessFrm& w) { w.setNote(PrintInWindow::closeRefusedText()); }));
}

// Most stages begin with searchWith, which picks the first entry whose text starts with the code.
// If none does, the dialog keeps the entry it opened with and the shot is still taken, so the
// codes used here must exist in the demo data.
void addSearchShots(Shots& shots) {
    shots.add(QStringLiteral("POSearchFrm"),
              QStringLiteral("the search dialog with a customer chosen and the date range on"),
              [](Shots&) -> QList<QWidget*> {
                  POSearchFrm& search = searchWith(QStringLiteral("C001"));
                  // click() emits clicked() as a user's press does, whereas setChecked() would
                  // emit only toggled(); handlers tied to either signal run this way.
                  if (auto* chk = child<QCheckBox>(search, "ChkDate"))
                      chk->click();
                  return {&search};
              });
    shots.add(QStringLiteral("POSearchFrm-long-customer"),
              QStringLiteral("a customer longer than the box: its start shows, the whole "
                             "entry is the box's tooltip"),
              [](Shots&) -> QList<QWidget*> {
                  POSearchFrm& search = searchWith(kLongCustomerCode);
                  // The tooltip's place is worked out in screen coordinates, so the dialog must
                  // have reached its position first.
                  settle(search);
                  if (auto* com = child<QComboBox>(search, "ComTKI")) {
                      QLineEdit* edit = com->lineEdit();
                      // Shown directly rather than by resting the pointer, at the lower edge of
                      // the text field and 8 pixels in. It overlaps the dialog there, which is the
                      // condition for take() to include it.
                      QToolTip::showText(edit->mapToGlobal(QPoint(8, edit->height())),
                                         edit->toolTip(), edit);
                  }
                  return {&search};
              });
    shots.add(QStringLiteral("POSearchFrm-date-refused"),
              QStringLiteral("2026/02/30 typed into the from-date from its day part: the box "
                             "keeps 2026/02/03 and says why beside itself"),
              [](Shots&) -> QList<QWidget*> {
                  POSearchFrm& search = searchWith(QStringLiteral("C001"));
                  if (auto* chk = child<QCheckBox>(search, "ChkDate"))
                      chk->click();
                  settle(search);
                  // The date goes in key by key, starting at the day section, so it passes through
                  // the box's own input handling. Setting a date from code would bypass that, and
                  // 2026/02/30 is no valid QDate to set anyway.
                  if (auto* from = child<QDateEdit>(search, "DTFDate")) {
                      from->setFocus();
                      from->setSelectedSection(QDateTimeEdit::DaySection);
                      QTest::keyClicks(from, QStringLiteral("2026/02/30"));
                  }
                  return {&search};
              });
    shots.addModal(QStringLiteral("POSearchFrm-unknown-customer"),
                   QStringLiteral("a customer code typed that no customer has: a message and no "
                                  "search, the dialog stays"),
                   [] {
                       // Opened directly instead of through searchWith, because no entry is to be
                       // chosen here.
                       POSearchFrm& search = DefaultInstance<POSearchFrm>::show(ToolPrinting());
                       settle(search);
                       // setEditText() changes the text and leaves the current entry alone, so the
                       // box now holds a code that was typed and not picked.
                       if (auto* com = child<QComboBox>(search, "ComTKI"))
                           com->setEditText(QStringLiteral("C999"));
                       // The message opens inside this click, which returns once takeModal has
                       // dismissed the box.
                       if (auto* ok = child<QPushButton>(search, "CmdOK"))
                           ok->click();
                   });
    shots.add(QStringLiteral("POSearchFrm-calendar"),
              QStringLiteral("the from-date's calendar: Japanese names, weeks from Sunday"),
              [](Shots&) -> QList<QWidget*> {
                  POSearchFrm& search = searchWith(QStringLiteral("C001"));
                  if (auto* chk = child<QCheckBox>(search, "ChkDate"))
                      chk->click();
                  // The press below is aimed by the box's width and height, 6 pixels from its
                  // right edge at half height, so the layout must be finished before these are
                  // read.
                  settle(search);
                  // A press on the arrow opens the calendar, as a user's does.
                  if (auto* from = child<QDateEdit>(search, "DTFDate"))
                      QTest::mousePress(from, Qt::LeftButton, {},
                                        QPoint(from->width() - 6, from->height() / 2));
                  // The open calendar is a popup window and joins the picture through its overlap
                  // with the dialog.
                  return {&search};
              });
}

// The tooltip of a cell as the grid shows it for a pointer resting on the cell.
void showCellToolTip(POListFrm& list, int row, int column) {
    QTableView* grid = list.grid();
    // visualRect() answers in viewport coordinates, which is why the event goes to the viewport
    // and not to the grid. The cell must be scrolled into view, or the point lies outside the
    // visible part.
    const QPoint at = grid->visualRect(list.rowStore()->index(row, column)).center();
    QHelpEvent help(QEvent::ToolTip, at, grid->viewport()->mapToGlobal(at));
    // sendEvent() delivers the event at once, so it has been handled when this returns and no
    // hover delay has to pass. Callers set the state the tooltip reads before they call.
    QApplication::sendEvent(grid->viewport(), &help);
}

// Each stage that returns the list begins with listOf, which shows the shared window and runs the
// search again. Stages that scroll, or that place a menu or tooltip, call settle() before reading
// positions, as these are known only after layout.
void addListShots(Shots& shots) {
    shots.add(QStringLiteral("POListFrm"),
              QStringLiteral("the result list of a customer with ticks set, the cursor on the "
                             "first PO; the POs extracted already muted"),
              [](Shots&) -> QList<QWidget*> {
                  POListFrm& list =
                      listOf(QStringLiteral("C001"), QStringLiteral("銀座アパレル株式会社"));
                  // With fewer than two rows no tick is set, but the list is still returned and
                  // taken.
                  if (list.rowStore()->rowCount() > 1) {
                      list.rowStore()->setTicked(0, RowStore::ColPrint, true);
                      list.rowStore()->setTicked(1, RowStore::ColDone, true);
                  }
                  return {&list};
              });
    shots.add(QStringLiteral("POListFrm-scrolled-right"),
              QStringLiteral("a list wider than its window scrolled fully right: the print "
                             "tick, the PO number and the done tick stay in view"),
              [](Shots&) -> QList<QWidget*> {
                  POListFrm& list = listOf(kLongCustomerCode, kLongCustomerName);
                  settle(list);
                  list.rowStore()->setTicked(0, RowStore::ColPrint, true);
                  list.rowStore()->setTicked(1, RowStore::ColDone, true);
                  QScrollBar* sideways = list.grid()->horizontalScrollBar();
                  // The scroll bar's maximum depends on the laid out column widths, so it is read
                  // only after the list has settled.
                  sideways->setValue(sideways->maximum());
                  return {&list};
              });
    shots.add(QStringLiteral("POListFrm-after-detail"),
              QStringLiteral("a list scrolled sideways whose row's PO button opened the detail "
                             "window, back in front: the print tick, the PO number and the "
                             "done tick still at the left edge beside the record selectors"),
              [](Shots&) -> QList<QWidget*> {
                  POListFrm& list = listOf(kLongCustomerCode, kLongCustomerName);
                  settle(list);
                  RowStoreView* grid = list.grid();
                  QScrollBar* sideways = grid->horizontalScrollBar();
                  sideways->setValue(sideways->maximum() / 2);
                  // The fourth row, or the last one of a shorter list: ten rows give 3, two rows
                  // give 1.
                  const int row = qMin(3, list.rowStore()->rowCount() - 1);
                  const QModelIndex po = list.rowStore()->index(row, RowStore::ColPONumber);
                  // The PO number stays in view while the rest scrolls, so its column may be drawn
                  // by a view other than the grid itself. The click has to go to the viewport of
                  // the view that holds the button.
                  QTableView* view = grid->viewOf(RowStore::ColPONumber);
                  QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                                    grid->buttonRectOf(po).center());
                  // The detail window is given time to appear before the list is raised; mapped
                  // later, it could come up on top again. The pointer is null if the click opened
                  // nothing.
                  if (POFrm* detail = DefaultInstance<POFrm>::ifLoaded())
                      settle(*detail);
                  // Only the list is returned, but the picture is a piece of the screen, so the
                  // list must lie above the detail window to be seen whole.
                  list.raise();
                  list.activateWindow();
                  settle(list);
                  return {&list};
              });
    shots.add(QStringLiteral("POListFrm-extracted"),
              QStringLiteral("a search without dates: a PO extracted already is muted, its "
                             "tooltip says 抽出済"),
              [](Shots&) -> QList<QWidget*> {
                  POListFrm& list =
                      listOf(QStringLiteral("C001"), QStringLiteral("銀座アパレル株式会社"));
                  settle(list);
                  RowStore* rows = list.rowStore();
                  // Only one tooltip can show at a time, so the search ends at the first extracted
                  // row. Without such a row the list is taken with no tooltip.
                  for (int r = 0; r < rows->rowCount(); ++r) {
                      if (!rows->isExtracted(r))
                          continue;
                      showCellToolTip(list, r, RowStore::ColDelivery);
                      break;
                  }
                  return {&list};
              });
    shots.add(QStringLiteral("POListFrm-after-batch"),
              QStringLiteral("the list after a batch that stopped at a PO: the POs printed lose "
                             "their print tick, those marked show extracted, the failed one is "
                             "tinted and crossed, its failure its tooltip"),
              [](Shots&) -> QList<QWidget*> {
                  POListFrm& list =
                      listOf(QStringLiteral("C001"), QStringLiteral("銀座アパレル株式会社"));
                  settle(list);
                  RowStore* rows = list.rowStore();
                  // The scene needs four rows in different states. Returning no windows makes
                  // take() fail, so the shot is reported as not taken instead of showing half the
                  // scene.
                  if (rows->rowCount() < 4)
                      return {};
                  // Rows 0 and 1 lose their print tick as printed, while rows 2 and 3 keep it: the
                  // one that failed and the one the batch did not reach.
                  for (int r = 0; r < 4; ++r)
                      rows->setTicked(r, RowStore::ColPrint, r >= 2);
                  rows->setExtracted(0);
                  rows->setExtracted(1);
                  rows->setTicked(2, RowStore::ColDone, true);
                  PrintReport failed;
                  failed.poNumber = rows->text(2, RowStore::ColPONumber);
                  failed.fail(PrintReport::Stage::Sheet,
                              Error{ErrorCode::SheetFolder,
                                    QStringLiteral("シートの保存先フォルダに書き込めません。")});
                  // The failure text is built by PrintReportText from a filled report, so it reads
                  // as the program words it. It must be set before the tooltip is asked for below.
                  rows->setFailure(2, PrintReportText(failed));
                  showCellToolTip(list, 2, RowStore::ColDelivery);
                  return {&list};
              });
    shots.add(QStringLiteral("POListFrm-row-menu"),
              QStringLiteral("the row menu of an extracted PO, as the Menu key opens it: PDF, "
                             "the print record, 抽出済を戻す and CSV"),
              [](Shots&) -> QList<QWidget*> {
                  POListFrm& list =
                      listOf(QStringLiteral("C001"), QStringLiteral("銀座アパレル株式会社"));
                  settle(list);
                  RowStoreView* grid = list.grid();
                  // Row 0 serves as the fallback: without an extracted PO the menu still opens, on
                  // the first row.
                  int row = 0;
                  for (int r = 0; r < list.rowStore()->rowCount(); ++r)
                      if (list.rowStore()->isExtracted(r)) {
                          row = r;
                          break;
                      }
                  // The current row is set before the menu is filled from the grid's actions, so
                  // that the menu and the highlighted row belong to the same PO.
                  grid->setCurrentIndex(list.rowStore()->index(row, RowStore::ColPONumber));
                  const QPoint at =
                      grid->visualRect(list.rowStore()->index(row, RowStore::ColDelivery)).center();
                  // The grid's own menu as the key opens it, shown without waiting on it.
                  auto* menu = new QMenu(grid);
                  // The menu is a child of the grid and is deleted together with it. The actions
                  // stay the grid's own, as addActions() does not take ownership.
                  menu->addActions(grid->actions());
                  menu->popup(grid->viewport()->mapToGlobal(at));
                  return {&list};
              });
    shots.addModal(
        QStringLiteral("MessageBox-unmark-confirm"),
        QStringLiteral("the question before 抽出済を戻す, naming the PO"), [] {
            // The answer is not used, so dismissing the question changes no PO.
            Messages().ask(
                nullptr, QStringLiteral("PO番号「PO-2026-0004」の抽出済を戻して、未抽出にし"
                                        "ますか？\n次の検索から、また一覧に出るようになります。"));
        });
    shots.add(QStringLiteral("POListFrm-sorted-filtered"),
              QStringLiteral("the list sorted by 発行日, oldest first, showing 未印刷のみ, "
                             "scrolled right to the status; the counts above the grid"),
              [](Shots&) -> QList<QWidget*> {
                  POListFrm& list =
                      listOf(QStringLiteral("C001"), QStringLiteral("銀座アパレル株式会社"));
                  settle(list);
                  RowStore* rows = list.rowStore();
                  // The store is sorted directly and the header is then told the same column and
                  // order, so that the arrow shown agrees with the rows.
                  rows->sort(RowStore::ColIssueDate, Qt::AscendingOrder);
                  list.grid()->horizontalHeader()->setSortIndicator(RowStore::ColIssueDate,
                                                                    Qt::AscendingOrder);
                  list.filterBar()->unprintedOnly()->setChecked(true);
                  // The ticks come after sorting and filtering, because rows are addressed by
                  // number and an earlier tick would move away with its PO.
                  for (int r = 0; r < rows->rowCount() && r < 3; ++r)
                      rows->setTicked(r, RowStore::ColPrint, true);
                  if (rows->rowCount() > 1)
                      rows->setTicked(1, RowStore::ColDone, true);
                  // Settled a second time, since the filter and the ticks changed the list after
                  // the first wait and the scroll range is read next.
                  settle(list);
                  QScrollBar* sideways = list.grid()->horizontalScrollBar();
                  sideways->setValue(sideways->maximum());
                  return {&list};
              });
    shots.add(QStringLiteral("POListFrm-wide"),
              QStringLiteral("the list window made wider: the grid follows it and shows every "
                             "column, the buttons stay below it"),
              [](Shots&) -> QList<QWidget*> {
                  POListFrm& list =
                      listOf(QStringLiteral("C001"), QStringLiteral("銀座アパレル株式会社"));
                  settle(list);
                  // Multiplied before dividing, because 3 / 2 alone would be 1 in whole numbers. A
                  // window of 800 by 600 becomes 1200 by 500.
                  list.resize(list.width() * 3 / 2, list.height() * 5 / 6);
                  return {&list};
              });
}

} // namespace

// Registers the shots, checks the arguments, then prepares a private database and settings and
// takes the pictures. The exit code is 0 when all went well, 1 when the preparation or a shot
// failed, and 2 for wrong arguments.
int main(int argc, char** argv) {
    QTemporaryDir home;
    // Set before QApplication and before any setting is read or written, so the settings stored
    // below land in the temporary directory and leave those of the person running the program
    // alone.
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/data")).toUtf8());
    qputenv("XDG_STATE_HOME", (home.path() + QStringLiteral("/state")).toUtf8());
    QApplication app(argc, argv);
    InstallUiFont();
    InstallUiLanguage();

    // Registered before the arguments are read, since both --list and the check of the names need
    // the full set. No stage runs yet.
    Shots shots;
    addShellShots(shots);
    addSearchShots(shots);
    addListShots(shots);
    addDetailShots(shots);

    const QStringList args = app.arguments();
    if (args.size() == 2 && args.at(1) == QStringLiteral("--list")) {
        QTextStream out(stdout);
        shots.list(out);
        return 0;
    }
    if (args.size() < 3) {
        err() << "usage: tavlo_screenshots OUTDIR DEMO.db [NAME...] | --list\n";
        return 2;
    }
    // Arguments 0 to 2 are the program, OUTDIR and DEMO.db. Without further names the list is
    // empty, which Shots::run takes as all shots.
    const QStringList only = args.mid(3);
    // Checked before anything is created, so a mistyped name ends the program at once instead of
    // being passed over silently by Shots::run.
    for (const QString& name : only) {
        if (!shots.has(name)) {
            err() << "no shot named " << name << "\n";
            return 2;
        }
    }
    const QString out = args.at(1);
    QDir().mkpath(out);

    // The demo data, and one customer whose name is longer than any box.
    const QString db = home.path() + QStringLiteral("/demo.db");
    // The shots work on a copy, so the POs added next and anything a window writes leave the given
    // file unchanged.
    if (!QFile::copy(args.at(2), db)) {
        err() << "cannot copy " << args.at(2) << "\n";
        return 1;
    }
    if (const Status s =
            DemoDatabase::addSyntheticPOs(db, 2, 3, kLongCustomerCode, kLongCustomerName, 9001);
        !s) {
        err() << "cannot add to the demo database: " << s.description() << "\n";
        return 1;
    }
    InitGlobals(QStringLiteral("tavlo-screenshots"));
    // A sheet folder as a user would have it, for the settings dialog and its picker.
    const QString sheets = home.path() + QStringLiteral("/海外生産管理/シート");
    // The subfolders give the folder picker something to list when it opens at this folder.
    QDir().mkpath(sheets + QStringLiteral("/2026年12月"));
    QDir().mkpath(sheets + QStringLiteral("/2027年1月"));
    // Section, key and value of each setting. The server name points the program at the copied
    // database by its absolute path, so it does not depend on the working directory.
    const QString settings[][3] = {
        {QStringLiteral("SERVER"), QStringLiteral("NAME"),
         QStringLiteral("sqlite:") + QFileInfo(db).absoluteFilePath()},
        {QStringLiteral("DIRSET"), QStringLiteral("POPATH"), sheets},
        {QStringLiteral("SERVER"), QStringLiteral("USERID"), QStringLiteral("tavlo")},
        {QStringLiteral("DATABASE"), QStringLiteral("DBNAME"), QStringLiteral("KAIGAI_PO")},
        {QStringLiteral("PRINTER"), QStringLiteral("DefPrinter"),
         QStringLiteral("TavloPDF ON cups-pdf:/")},
    };
    for (const auto& [section, key, value] : settings) {
        if (const Status s = WriteSetting(section, key, value); !s) {
            err() << "cannot store " << section << "/" << key << ": " << s.description() << "\n";
            return 1;
        }
    }

    // A failed shot does not stop the run: the remaining ones are still taken, and the failure
    // shows in the exit code.
    const bool ok = shots.run(out, only);
    if (!ok)
        err() << "some shots could not be taken\n";
    return ok ? 0 : 1;
}
