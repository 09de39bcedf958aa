// The shots of the detail window, its menu, the print record and the previews.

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

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolTip>

#include <memory>

using namespace shotstaging;

namespace {

// The PO with long values: a copy of a demo PO whose number, names, addresses, codes
// and product names run longer than their boxes. Empty when it cannot be written.
const QString kLongPO = QStringLiteral("KP-VERY-LONG-NUMBER-0000000001");

// Writes the copy into the database the tool itself is set to use and returns its number. The
// copying is left to SQL, one INSERT ... SELECT for the header and one for the lines, so from must
// name a PO that is there: selecting from a missing one inserts no rows, which SQL does not count
// as an error.
QString addLongPO(const QString& from) {
    // The keys are column names, and these values replace the ones copied from the demo PO. PO番号
    // has to be among them, or the copy would carry the number of its source.
    const QMap<QString, QString> header = {
        {QStringLiteral("PO番号"), kLongPO},
        {QStringLiteral("発注先名"),
         QStringLiteral("上海華興服装有限公司 浦東新区第二工場 海外生産部")},
        {QStringLiteral("発注元名"),
         QStringLiteral("タブロ海外生産株式会社 東京本社 海外生産管理部 第一グループ")},
        {QStringLiteral("得意先CD"), QStringLiteral("C900-0001-TOKYO")},
        {QStringLiteral("得意先名"), kLongCustomerName},
        {QStringLiteral("発注元担当者名"), QStringLiteral("山田 太郎左衛門")},
        {QStringLiteral("納品先CD"), QStringLiteral("D-YOKOHAMA-0002")},
        {QStringLiteral("納品先名"),
         QStringLiteral("Tavlo Logistics Center International Distribution Warehouse No.2 "
                        "(Yokohama Bay Area)")},
        {QStringLiteral("納品先名中文"),
         QStringLiteral("塔夫洛物流中心国际配送第二仓库（横滨湾区）")},
        {QStringLiteral("納品先住所1"),
         QStringLiteral("1-2-3 Minato Mirai, Nishi-ku, Yokohama-shi, Kanagawa 220-0012")},
        {QStringLiteral("納品先住所2"), QStringLiteral("Building B, 12th Floor, Dock 7")},
        {QStringLiteral("納品先TEL番号"), QStringLiteral("+81-45-5555-0101 ext. 2345")},
        {QStringLiteral("納品先FAX番号"), QStringLiteral("+81-45-5555-0102 ext. 2346")},
        {QStringLiteral("請求先名"),
         QStringLiteral("銀座アパレル株式会社 経理部 海外支払グループ 第二チーム")},
        {QStringLiteral("請求先部門"), QStringLiteral("経理部 海外支払グループ")},
        {QStringLiteral("納品形態"), QStringLiteral("ハンガー輸送（個別包装付き）")},
        {QStringLiteral("出荷方法"), QStringLiteral("航空便（混載・フォワーダー指定）")},
        {QStringLiteral("KP番号"), kLongPO},
        {QStringLiteral("客先契約番号"), QStringLiteral("C-2026-0000123456-REV3")},
        {QStringLiteral("備考1"),
         QStringLiteral("検品後出荷。ケースマークは客先指定のとおり、外箱二面に印刷すること。"
                        "詳細は別紙の仕様書を参照。")},
        {QStringLiteral("ケースマーク"),
         QStringLiteral("TAVLO / TOKYO / C/NO.1-UP / MADE IN CHINA")},
        {QStringLiteral("決済経路1"), QStringLiteral("タブロ海外生産株式会社 東京本社")},
    };
    // Without a database name there is nothing to connect to, so the shot gets the empty number
    // here, before anything is changed.
    const Result<QString> source = ReadSetting(QStringLiteral("SERVER"), QStringLiteral("NAME"));
    if (!source.isOk())
        return {};
    Connection con;
    con.setProvider(gProvider);
    con.setProperty(QStringLiteral("Data Source"), source.value());
    if (!con.open())
        return {};
    // Every column copied from the demo PO but those given here.
    const auto copy = [&](const QString& table, const QStringList& columns,
                          const QMap<QString, QString>& values) {
        // picked keeps the order of columns, as the INSERT matches the two lists by position, and
        // params grows in step with the question marks. For columns a, b, c with a value given for
        // b alone, picked becomes a, ?, c and params holds the value of b.
        QStringList picked;
        QVariantList params;
        for (const QString& c : columns) {
            if (values.contains(c)) {
                picked << QStringLiteral("?");
                params << values.value(c);
            } else {
                picked << c;
            }
        }
        // Goes in last because its question mark, the one in the WHERE clause, comes after those
        // of the SELECT list.
        params << from;
        // %1 stands twice, so the table read is also the table written. The three texts go in
        // through a single arg call, which fills all the places at once and does not search the
        // inserted text for further place markers.
        return con.execute(
            QStringLiteral("INSERT INTO %1 (%2) SELECT %3 FROM %1 WHERE PO番号 = ?")
                .arg(table, columns.join(QLatin1Char(',')), picked.join(QLatin1Char(','))),
            params);
    };
    // The deletes come first so that a copy left by an earlier run is neither doubled nor in the
    // way. The chain ends at the first step that fails, and steps already done are not taken back
    // here; the deletes of the next call clear such a remainder.
    bool ok =
        con.execute(QStringLiteral("DELETE FROM TBL_PO_H WHERE PO番号 = ?"), {kLongPO}) &&
        con.execute(QStringLiteral("DELETE FROM TBL_PO_M WHERE PO番号 = ?"), {kLongPO}) &&
        copy(QStringLiteral("TBL_PO_H"), DemoDatabase::headerColumns(), header) &&
        copy(QStringLiteral("TBL_PO_M"), DemoDatabase::lineColumns(),
             {{QStringLiteral("PO番号"), kLongPO},
              {QStringLiteral("品名1"),
               QStringLiteral("綿ブラウス 長袖 フリル襟 くるみボタン 裏地付き（オフホワイト）")},
              {QStringLiteral("客先商品CD"), QStringLiteral("K-2026-SS-BLOUSE-000123")}});
    // Reached whether the copy succeeded or not, as ok only keeps the result until the connection
    // is closed.
    con.close();
    return ok ? kLongPO : QString();
}

// The detail window of the first PO of the demo customer's list, in view mode.
POFrm& detailOfFirstPO() {
    // The list is opened just to learn the number in its row 0, so the search must find at least
    // one PO. The number is taken into a string of its own before the list is unloaded, since the
    // list reference must not be used after that. The reference returned is to the shared default
    // window and holds only until someone unloads POFrm.
    POListFrm& list = listOf(QStringLiteral("C001"), QStringLiteral("銀座アパレル株式会社"));
    const QString po = list.rowStore()->text(0, RowStore::ColPONumber);
    DefaultInstance<POListFrm>::unload();
    POFrm& detail = DefaultInstance<POFrm>::show(ToolPrinting().parts);
    detail.GetPOContents(po);
    return detail;
}

} // namespace

// Gives each shot a name, a text saying what the picture shows, and a function that stages the
// windows and returns those to picture. The functions capture nothing from here, so each one
// builds its own scene. Where a step of the staging can fail and is tested, the function returns
// an empty list instead of a half-built window.
void addDetailShots(Shots& shots) {
    shots.add(QStringLiteral("POFrm"),
              QStringLiteral("the detail window of a PO in view mode: locked, every value "
                             "black on the read-only ground"),
              [](Shots&) -> QList<QWidget*> { return {&detailOfFirstPO()}; });
    shots.add(QStringLiteral("POFrm-long-values"),
              QStringLiteral("a PO whose number, names and codes are longer than their boxes: "
                             "each shows its start, a long value is its box's tooltip"),
              [](Shots&) -> QList<QWidget*> {
                  // The source is a fixed demo PO; the copy gets its own number, so the source's
                  // rows stay as they were.
                  const QString po = addLongPO(QStringLiteral("PO-2026-0003"));
                  if (po.isEmpty())
                      return {};
                  POFrm& detail = DefaultInstance<POFrm>::show(ToolPrinting().parts);
                  detail.GetPOContents(po);
                  // Comes before the tooltip because the tooltip's place is worked out from the
                  // box's position and height.
                  settle(detail);
                  // No mouse rests on the box here, so its tooltip is opened by hand, 8 pixels in
                  // from the left and at the box's lower edge: a box 24 high gives the point (8,
                  // 24), turned into screen coordinates.
                  if (auto* kp = child<QLineEdit>(detail, "txtKP"))
                      QToolTip::showText(kp->mapToGlobal(QPoint(8, kp->height())), kp->toolTip(),
                                         kp);
                  return {&detail};
              });
    shots.add(QStringLiteral("PreviewFrm"),
              QStringLiteral("the preview of a PO's sheet as the printer gets it, its pages "
                             "named as the sheet numbers them"),
              [](Shots& s) -> QList<QWidget*> {
                  // The detail window serves only to tell the PO's number, which is read from its
                  // label before the window is unloaded; detail must not be used below that.
                  POFrm& detail = detailOfFirstPO();
                  const QString po = child<QLabel>(detail, "LabPONum")->text();
                  DefaultInstance<POFrm>::unload();
                  // Shared because the folder, and the PDF in it, must outlive this function while
                  // the preview is on screen. QTemporaryDir deletes its folder when destroyed,
                  // which happens once the last holder lets go; on the early return below that is
                  // at once.
                  auto work = std::make_shared<QTemporaryDir>();
                  const QString pdf = work->filePath(QStringLiteral("preview.pdf"));
                  if (!PrintPass(ToolPrinting().parts).preview(po, pdf))
                      return {};
                  // Created without a parent and not through DefaultInstance, so it has to free
                  // itself: closing it deletes it.
                  auto* preview = new PreviewFrm;
                  preview->setAttribute(Qt::WA_DeleteOnClose);
                  preview->show();
                  preview->ShowPdf(pdf, po);
                  // Turns null if the window is closed and deleted earlier, so the closing at the
                  // end never touches a dead pointer.
                  QPointer<PreviewFrm> shown(preview);
                  // Holding work in the capture is what keeps the folder alive; the function has
                  // no other use for it.
                  s.atEnd([shown, work] {
                      if (shown)
                          shown->close();
                  });
                  return {preview};
              });
    shots.add(QStringLiteral("POFrm-more-menu"),
              QStringLiteral("the detail window's … button with its menu open: 印刷履歴 and "
                             "メールで送る with their keys"),
              [](Shots&) -> QList<QWidget*> {
                  POFrm& detail = detailOfFirstPO();
                  settle(detail);
                  auto* more = child<QPushButton>(detail, "CmdMore");
                  if (!more || !more->menu())
                      return {};
                  // popup returns at once and leaves the menu open, where exec would wait for a
                  // choice nobody makes. The point (0, height) puts the menu's corner at the
                  // button's lower left.
                  more->menu()->popup(more->mapToGlobal(QPoint(0, more->height())));
                  return {&detail};
              });
    shots.add(QStringLiteral("PrintRecordFrm"),
              QStringLiteral("the print record of a PO: every print, mark and mark taken back, "
                             "the newest first, with who, printer, job, result and PDF"),
              [](Shots&) -> QList<QWidget*> {
                  const QString po = QStringLiteral("PO-2026-0001");
                  const PrintHistory history;
                  // The folder may not exist yet, and opening a file for writing does not create
                  // one.
                  QDir().mkpath(history.folder());
                  QFile file(history.filePath());
                  // Truncate drops whatever the history file held, so the record shows these four
                  // entries and no others.
                  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
                      return {};
                  // A fixed moment, not the current time, keeps the picture the same from run to
                  // run.
                  const QDateTime at(QDate(2026, 12, 18), QTime(9, 12, 5));
                  PrintRecord printed;
                  printed.poNumber = po;
                  printed.printerQueue = QStringLiteral("TavloPDF");
                  printed.jobId = 41;
                  // Copies the printer and PO of the good print, then clears the job number, as a
                  // failed print got none.
                  PrintRecord failed = printed;
                  failed.jobId.reset();
                  failed.error =
                      Error{ErrorCode::Printer,
                            QStringLiteral("プリンター \"TavloPDF\" は停止しています。")};
                  PrintRecord marked = printed;
                  marked.jobId = 57;
                  marked.marked = true;
                  marked.pdfPath = QStringLiteral("/home/tanaka/海外生産管理/シート/") + po +
                                   QStringLiteral(".pdf");
                  // Starts from an empty record rather than a copy, so that taking a mark back
                  // carries no printer or job.
                  PrintRecord unmarked;
                  unmarked.poNumber = po;
                  unmarked.unmarked = true;
                  // Written oldest first, whatever order the records were built in: the failure on
                  // 18 December at 9:12:05, the print 300 seconds later at 9:17:05, the mark on
                  // the 20th and its taking back on the 21st.
                  file.write(PrintHistory::lineFor(failed, at) + '\n');
                  file.write(PrintHistory::lineFor(printed, at.addSecs(300)) + '\n');
                  file.write(PrintHistory::lineFor(marked, at.addDays(2)) + '\n');
                  file.write(PrintHistory::lineFor(unmarked, at.addDays(3)) + '\n');
                  // Closing flushes the lines to disk, which must happen before the window is
                  // asked to show them.
                  file.close();
                  PrintRecordFrm& record = DefaultInstance<PrintRecordFrm>::show();
                  record.ShowRecords(po);
                  return {&record};
              });
    shots.add(QStringLiteral("PreviewFrm-batch"),
              QStringLiteral("the one preview of the POs ticked to print in the list, each page "
                             "named by its PO and its own page number; its 印刷 is the list's"),
              [](Shots&) -> QList<QWidget*> {
                  POListFrm& list =
                      listOf(QStringLiteral("C001"), QStringLiteral("銀座アパレル株式会社"));
                  settle(list);
                  // Ticks the first and third rows and skips the one between, so the list must
                  // hold at least three POs.
                  for (int r : {0, 2})
                      list.rowStore()->setTicked(r, RowStore::ColPrint, true);
                  // Goes through the list's own button, as a user would, so the preview belongs to
                  // the list and is fetched from it below; it is null when the click brought none
                  // up.
                  if (auto* b = child<QPushButton>(list, "CmdPreview"))
                      b->click();
                  PreviewFrm* preview = list.preview();
                  if (!preview)
                      return {};
                  // Asks for a page near the end, where the later PO's pages are: a count of 4
                  // gives 2. This counts on at least two pages, since a single one would give -1.
                  preview->showPage(preview->pageCount() - 2);
                  return {preview};
              });
    shots.add(QStringLiteral("POFrm-entry"),
              QStringLiteral("the detail window as it loads, an empty entry form before a PO "
                             "is shown"),
              [](Shots&) -> QList<QWidget*> {
                  // GetPOContents is not called here, unlike in the other shots of this window, so
                  // no PO is loaded into the form.
                  return {&DefaultInstance<POFrm>::show(ToolPrinting().parts)};
              });
}
