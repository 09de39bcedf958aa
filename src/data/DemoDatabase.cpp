/*
 * Builds SQLite files holding the two PO tables and fills them with rows worked out from a small
 * integer per PO, so equal calls on the same day give equal rows. The two column lists drive
 * everything: table definitions, INSERT texts and value lists all walk them in the same order,
 * which is how values meet their placeholders. createSchema makes the file and the tables over a
 * connection of its own; create calls it and then fills the tables over a second one, while
 * addSyntheticPOs expects a file that already has them. Both fillers put their POs in through
 * insertPO inside one transaction, so a failure leaves none of their rows.
 */
#include "data/DemoDatabase.h"

#include "data/PORow.h"
#include "shell/Database.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QHash>

namespace DemoDatabase {

namespace {

// Header columns that hold numbers or NULL. columnType declares them NUMERIC, so that a 0 or 1 is
// kept as a number and not as text.
const QStringList kNumberColumns = {QStringLiteral("伝票抽出"), QStringLiteral("運賃請求"),
                                    QStringLiteral("ロス率"), QStringLiteral("ロス請求の有無")};

// Picks the declared type by column name and falls back to TEXT. A new column meant for numbers
// has to be named here as well, because SQLite turns a number stored in a TEXT column into text.
QString columnType(const QString& c) {
    if (c == QStringLiteral("PO発行日") || c == QStringLiteral("希望納期")) {
        // SQLite has no date type of its own: the ISO text bound for these columns cannot be read
        // as a number, so it stays text, and its year-month-day order makes it sort by date.
        return QStringLiteral("DATE");
    }
    if (kNumberColumns.contains(c)) {
        return QStringLiteral("NUMERIC");
    }
    if (c == QStringLiteral("PO行")) {
        return QStringLiteral("INTEGER");
    }
    if (c == QStringLiteral("数量") || c == QStringLiteral("下代") || c == QStringLiteral("上代")) {
        return QStringLiteral("NUMERIC");
    }
    return QStringLiteral("TEXT");
}

// Columns PO番号 and PO行 give "(PO番号 TEXT, PO行 INTEGER)". Names go into the SQL unquoted, so each
// must be a valid bare identifier. No key or NOT NULL is declared, so the table accepts NULLs and
// repeated PO numbers.
QString createTable(const QString& table, const QStringList& cols) {
    QStringList defs;
    for (const QString& c : cols) {
        defs << c + QLatin1Char(' ') + columnType(c);
    }
    return QStringLiteral("CREATE TABLE ") + table + QStringLiteral(" (") +
           defs.join(QStringLiteral(", ")) + QStringLiteral(")");
}

// One placeholder per column: columns a and b give "(a,b) VALUES (?,?)". The values bound to it
// must come in the order of cols and be equally many.
QString insertInto(const QString& table, const QStringList& cols) {
    QStringList marks;
    for (int i = 0; i < cols.size(); ++i) {
        marks << QStringLiteral("?");
    }
    return QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (") +
           cols.join(QLatin1Char(',')) + QStringLiteral(") VALUES (") +
           marks.join(QLatin1Char(',')) + QStringLiteral(")");
}

class Db {
public:
    Status open(const QString& path) {
        m_con.setProvider(QStringLiteral("SQLOLEDB"));
        m_con.setProperty(QStringLiteral("Data Source"), QStringLiteral("sqlite:") + path);
        return m_con.open();
    }
    // The reference points into this object, so the Db must outlive each use of it.
    Connection& con() { return m_con; }

private:
    Connection m_con;
};

// A null QString in either field is written as SQL NULL; an empty but non-null one is written as
// an empty text.
struct Party {
    QString code, name;
};

// Columns every demo PO shares.
const QHash<QString, QString>& fixedHeaderTexts() {
    static const QHash<QString, QString> texts = {
        {QStringLiteral("発注元CD"), QStringLiteral("H01")},
        {QStringLiteral("発注元名"), QStringLiteral("タブロ海外生産株式会社")},
        {QStringLiteral("発注先CD"), QStringLiteral("S01")},
        {QStringLiteral("発注先住所1"), QStringLiteral("上海市浦東新区张江路100号")},
        {QStringLiteral("発注先住所2"), QStringLiteral("3F")},
        {QStringLiteral("発注先TEL番号"), QStringLiteral("+86-21-5555-0100")},
        {QStringLiteral("発注先責任者名"), QStringLiteral("王明")},
        {QStringLiteral("納品先名"), QStringLiteral("Tavlo Logistics Center")},
        {QStringLiteral("納品先名中文"), QStringLiteral("塔夫洛物流中心")},
        {QStringLiteral("納品先住所1"), QStringLiteral("1-2-3 Minato, Tokyo")},
        {QStringLiteral("納品先住所1中文"), QStringLiteral("东京都港区1-2-3")},
        {QStringLiteral("納品先住所2中文"), QStringLiteral("B栋")},
        {QStringLiteral("納品先TEL番号"), QStringLiteral("03-5555-0101")},
        {QStringLiteral("納品先FAX番号"), QStringLiteral("03-5555-0102")},
        {QStringLiteral("納品先担当者名"), QStringLiteral("田中")},
        {QStringLiteral("請求先CD"), QStringLiteral("B01")},
        {QStringLiteral("請求先部門"), QStringLiteral("経理部")},
        {QStringLiteral("請求先住所1"), QStringLiteral("大阪府大阪市北区1-1")},
        {QStringLiteral("請求先TEL番号"), QStringLiteral("06-5555-0200")},
        {QStringLiteral("請求先FAX番号"), QStringLiteral("06-5555-0201")},
        {QStringLiteral("請求先担当者名"), QStringLiteral("高橋")},
        {QStringLiteral("納品形態"), QStringLiteral("ハンガー")},
        {QStringLiteral("運賃形態"), QStringLiteral("CIF")},
        {QStringLiteral("建値区分"), QStringLiteral("FOB")},
        {QStringLiteral("販売形態"), QStringLiteral("買取")},
        {QStringLiteral("商品集積地"), QStringLiteral("上海")},
        {QStringLiteral("ケースマーク"), QStringLiteral("TAVLO / TOKYO / C/NO.1-UP")},
    };
    return texts;
}

// Returns one value per header column, in the order of headerColumns(), as insertInto's
// placeholders need. The columns take variant by different moduli, so their NULLs and values fall
// together in differing combinations from PO to PO. variant must not be negative, since variant %
// 3 is used as a list index.
QVariantList headerValues(const QString& po, const QDate& issued, const Party& customer,
                          int variant, const QVariant& extracted) {
    const auto& cols = headerColumns();
    QVariantList v;
    v.reserve(cols.size());
    const auto& fixed = fixedHeaderTexts();
    for (const QString& c : cols) {
        // The shared texts are looked up first, so a column listed there never reaches the
        // branches below.
        if (const auto it = fixed.constFind(c); it != fixed.constEnd()) {
            v << it.value();
        } else if (c == QStringLiteral("PO番号")) {
            v << po;
        } else if (c == QStringLiteral("PO発行日")) {
            v << issued.toString(Qt::ISODate);
        } else if (c == QStringLiteral("得意先CD")) {
            v << (customer.code.isNull() ? QVariant() : QVariant(customer.code));
        } else if (c == QStringLiteral("得意先名")) {
            v << (customer.name.isNull() ? QVariant() : QVariant(customer.name));
        } else if (c == QStringLiteral("伝票抽出")) {
            v << extracted;
        } else if (c == QStringLiteral("希望納期")) {
            // Variants 3, 7, 11 and so on have no delivery date; the others get one 45 days after
            // the issue date.
            v << (variant % 4 == 3 ? QVariant()
                                   : QVariant(issued.addDays(45).toString(Qt::ISODate)));
        } else if (c == QStringLiteral("運賃請求")) {
            // Gives NULL, 1, 0, NULL, 0, 1 for variants 0 to 5, so that unset and zero both occur.
            v << (variant % 3 == 0 ? QVariant() : QVariant(variant % 2));
        } else if (c == QStringLiteral("ロス率")) {
            // Variants 0, 1 and 2 give NULL, 1 and 3, and then the cycle repeats.
            v << (variant % 3 == 1 ? QVariant(1) : variant % 3 == 2 ? QVariant(3) : QVariant());
        } else if (c == QStringLiteral("ロス請求の有無")) {
            v << (variant % 2 == 0 ? QVariant(0) : QVariant(1));
        } else if (c == QStringLiteral("発注元担当者CD")) {
            v << QStringLiteral("T%1").arg(10 + variant % 3);
        } else if (c == QStringLiteral("発注元担当者名")) {
            static const QStringList people = {
                QStringLiteral("山田太郎"), QStringLiteral("佐藤花子"), QStringLiteral("鈴木一郎")};
            v << people.at(variant % 3);
        } else if (c == QStringLiteral("発注先名")) {
            // NULL for variants 4, 9, 14 and so on, for readers that must cope with a missing
            // supplier name.
            v << (variant % 5 == 4 ? QVariant() : QVariant(QStringLiteral("上海華興服装有限公司")));
        } else if (c == QStringLiteral("納品先CD")) {
            v << QStringLiteral("D0%1").arg(1 + variant % 2);
        } else if (c == QStringLiteral("納品先住所2")) {
            v << (variant % 2 ? QVariant() : QVariant(QStringLiteral("Building B")));
        } else if (c == QStringLiteral("請求先名")) {
            v << customer.name + QStringLiteral(" 経理部");
        } else if (c == QStringLiteral("請求先住所2")) {
            v << QVariant();
        } else if (c == QStringLiteral("出荷方法")) {
            v << (variant % 2 ? QStringLiteral("船便") : QStringLiteral("航空便"));
        } else if (c == QStringLiteral("通貨区分")) {
            v << (variant % 2 ? QStringLiteral("USD") : QStringLiteral("JPY"));
        } else if (c == QStringLiteral("KP番号")) {
            v << QStringLiteral("KP-%1").arg(po);
        } else if (c == QStringLiteral("客先契約番号")) {
            // Numbered as contracts are, four digits.
            v << (variant % 4 == 1
                      ? QVariant()
                      : QVariant(
                            QStringLiteral("C-2026-%1").arg(variant + 1, 4, 10, QLatin1Char('0'))));
        } else if (c.startsWith(QStringLiteral("備考"))) {
            // Only the final digit is tested: 備考1 gets the text and 備考2 to 備考5 are NULL. A column
            // ending in 11 would match too.
            v << (c.endsWith(QLatin1Char('1')) ? QVariant(QStringLiteral("検品後出荷"))
                                               : QVariant());
        } else if (c.startsWith(QStringLiteral("決済経路"))) {
            v << (c.endsWith(QLatin1Char('1'))   ? QVariant(QStringLiteral("本社"))
                  : c.endsWith(QLatin1Char('2')) ? QVariant(QStringLiteral("香港支店"))
                                                 : QVariant());
        } else {
            // A column without a rule still needs a value here; leaving it out would shift the
            // later values onto the wrong placeholders.
            v << QVariant();
        }
    }
    return v;
}

// Returns one value per line column, in the order of lineColumns(). line counts from 1, and seed
// is the PO's variant, so the same line number gets another product code in a PO with another
// variant.
QVariantList lineValues(const QString& po, int line, int seed) {
    QVariantList v;
    for (const QString& c : lineColumns()) {
        if (c == QStringLiteral("PO番号")) {
            v << po;
        } else if (c == QStringLiteral("PO行")) {
            v << line;
        } else if (c == QStringLiteral("商品CD")) {
            v << QStringLiteral("P%1-%2").arg(seed).arg(line, 3, 10, QLatin1Char('0'));
        } else if (c == QStringLiteral("品名1")) {
            v << QStringLiteral("綿ブラウス 長袖 %1").arg(line);
        } else if (c == QStringLiteral("品名2")) {
            v << (line % 3 == 0 ? QVariant() : QVariant(QStringLiteral("白 Mサイズ")));
        } else if (c == QStringLiteral("客先商品CD")) {
            v << QStringLiteral("K-%1").arg(line);
        } else if (c == QStringLiteral("数量")) {
            v << (line % 17 == 0 ? QVariant() : QVariant(10 * line + seed % 7));
        } else if (c == QStringLiteral("下代")) {
            v << QStringLiteral("%1.%2")
                     .arg(100 + line)
                     .arg((line * 37) % 10000, 4, 10, QLatin1Char('0'));
        } else if (c == QStringLiteral("上代")) {
            v << 2980 + 10 * line;
        } else {
            v << QVariant();
        }
    }
    return v;
}

Status insertPO(Connection& con, const QString& po, const QDate& issued, const Party& customer,
                int variant, const QVariant& extracted, int lines, bool reversed) {
    Status s = con.execute(insertInto(QStringLiteral("TBL_PO_H"), headerColumns()),
                           headerValues(po, issued, customer, variant, extracted));
    if (!s) {
        return s;
    }
    for (int i = 0; i < lines; ++i) {
        // Stored in a scrambled order, so readers must sort by line number.
        const int evens = lines / 2;
        // Each number from 1 to lines comes up exactly once. For 5 lines, evens is 2 and the order
        // is 2, 4, 1, 3, 5; reversed, it is 5, 4, 3, 2, 1.
        const int line = reversed ? lines - i : (i < evens ? 2 * (i + 1) : 2 * (i - evens) + 1);
        s = con.execute(insertInto(QStringLiteral("TBL_PO_M"), lineColumns()),
                        lineValues(po, line, variant));
        if (!s) {
            return s;
        }
    }
    return Status::ok();
}

} // namespace

// Built on first use and shared afterwards. Inserts name their columns, so reordering the list
// does no harm to existing files, but a column added here makes inserts into a file created before
// fail.
const QStringList& headerColumns() {
    static const QStringList cols = [] {
        QStringList c = {"PO番号",          "PO発行日",       "発注元CD",      "発注元名",
                         "発注元担当者CD",  "発注元担当者名", "発注先CD",      "発注先名",
                         "発注先住所1",     "発注先住所2",    "発注先TEL番号", "発注先責任者名",
                         "得意先CD",        "得意先名",       "納品先CD",      "納品先名",
                         "納品先名中文",    "納品先住所1",    "納品先住所2",   "納品先住所1中文",
                         "納品先住所2中文", "納品先TEL番号",  "納品先FAX番号", "納品先担当者名",
                         "請求先CD",        "請求先名",       "請求先部門",    "請求先住所1",
                         "請求先住所2",     "請求先TEL番号",  "請求先FAX番号", "請求先担当者名",
                         "希望納期",        "納品形態",       "出荷方法",      "運賃請求",
                         "運賃形態",        "建値区分",       "通貨区分",      "ロス率",
                         "ロス請求の有無",  "販売形態",       "商品集積地",    "KP番号",
                         "客先契約番号",    "備考1",          "備考2",         "備考3",
                         "備考4",           "備考5",          "ケースマーク",  "決済経路1",
                         "決済経路2",       "決済経路3",      "決済経路4",     "決済経路5",
                         "伝票抽出"};
        return c;
    }();
    return cols;
}

const QStringList& lineColumns() {
    static const QStringList cols = [] {
        QStringList c = {"PO番号", "PO行"};
        // The item columns come from POLine, so one added there enters the table by itself, as
        // TEXT and filled with NULL until columnType and lineValues have a rule for it.
        for (const char* item : POLine::kItemColumns)
            c << QString::fromUtf8(item);
        return c;
    }();
    return cols;
}

// The file stays on disk when a step after its creation fails, so another attempt at the same path
// is refused until it is removed.
Status createSchema(const QString& path) {
    if (QFileInfo::exists(path)) {
        return Status::fail(ErrorCode::DatabaseMissing,
                            QStringLiteral("ファイル「%1」は既にあります。").arg(path));
    }
    // SQLite takes a zero-byte file as an empty database. Making it here lets a path that cannot
    // be written be reported with the file system's own reason before any connection is tried.
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) {
        return Status::fail(
            ErrorCode::DatabaseMissing,
            QStringLiteral("ファイル「%1」を作成できません: %2").arg(path, f.errorString()));
    }
    f.close();
    Db db;
    if (Status s = db.open(path); !s) {
        return s;
    }
    // The tables come first because an index needs its table. The indexes are not unique, so they
    // speed up the search by PO number without forbidding duplicates.
    for (const QString& sql : {createTable(QStringLiteral("TBL_PO_H"), headerColumns()),
                               createTable(QStringLiteral("TBL_PO_M"), lineColumns()),
                               QStringLiteral("CREATE INDEX TBL_PO_M_PO ON TBL_PO_M (PO番号)"),
                               QStringLiteral("CREATE INDEX TBL_PO_H_PO ON TBL_PO_H (PO番号)")}) {
        if (Status s = db.con().execute(sql); !s) {
            return s;
        }
    }
    return Status::ok();
}

// If filling fails after createSchema has succeeded, the file remains with both tables empty.
Status create(const QString& path) {
    if (Status s = createSchema(path); !s) {
        return s;
    }
    Db db;
    if (Status s = db.open(path); !s) {
        return s;
    }
    Connection& con = db.con();
    // Without the transaction every PO would be committed on its own, and a failure
    // half-way would leave half a demo database behind.
    if (Status s = con.execute(QStringLiteral("BEGIN")); !s)
        return s;
    // Read once, so that all issue dates count back from the same day even when the run passes
    // midnight.
    const QDate today = QDate::currentDate();
    const Party ginza{QStringLiteral("C001"), QStringLiteral("銀座アパレル株式会社")};
    const Party north{QStringLiteral("C002"), QStringLiteral("ノースファッション")};
    // The name is null, not empty, so 得意先名 is stored as NULL while the code is still there.
    const Party noName{QStringLiteral("C003"), QString()};
    // A name with a quote, a semicolon and an SQL comment mark. Bound to a placeholder, it is
    // stored as plain text; code that pastes customer names into its SQL would break on it.
    const Party quote{QStringLiteral("C004"), QStringLiteral("O'Neil; DROP TABLE TBL_PO_H --")};
    struct DemoPO {
        const char* po;
        int daysAgo;
        Party customer;
        QVariant extracted;
        int lines;
    };
    const DemoPO pos[] = {
        {"PO-2026-0001", 3, ginza, 0, 45},         {"PO-2026-0002", 5, ginza, QVariant(), 21},
        {"PO-2026-0003", 8, ginza, 0, 20},         {"PO-2026-0004", 12, ginza, 1, 3},
        {"PO-2026-0005", 15, ginza, 2, 1},         {"PO-2026-0006", 20, ginza, 0, 0},
        {"PO-2026-0007", 40, ginza, 0, 3},         {"PO-2026-0101", 2, north, 0, 3},
        {"PO-2026-0102", 9, north, QVariant(), 1}, {"PO-2026-0103", 25, north, 1, 20},
        {"PO-2026-0201", 4, noName, 0, 3},         {"PO-2026-0202", 11, noName, QVariant(), 1},
        {"PO-2026-0301", 6, quote, 0, 3},
    };
    // The position in pos is the variant, so a row inserted in the middle changes the generated
    // values of those after it. PO-2026-0004, for instance, is variant 3: it has no delivery date,
    // and its lines are stored in reverse.
    int variant = 0;
    for (const DemoPO& p : pos) {
        Status s = insertPO(con, QString::fromUtf8(p.po), today.addDays(-p.daysAgo), p.customer,
                            variant, p.extracted, p.lines, variant % 2 == 1);
        if (!s) {
            // The insert's failure is the one to tell; a transaction the rollback
            // leaves open ends with the connection, which rolls it back.
            con.execute(QStringLiteral("ROLLBACK")).ignore();
            return s;
        }
        ++variant;
    }
    return con.execute(QStringLiteral("COMMIT"));
}

// The file must already have both tables. Ranges of numbers that overlap between calls are not
// refused by the tables createSchema makes: the same PO number would then have two header rows.
Status addSyntheticPOs(const QString& path, int count, int linesPerPO, const QString& customerCode,
                       const QString& customerName, int firstNumber) {
    Db db;
    if (Status s = db.open(path); !s) {
        return s;
    }
    Connection& con = db.con();
    if (Status s = con.execute(QStringLiteral("BEGIN")); !s)
        return s;
    const QDate today = QDate::currentDate();
    const Party customer{customerCode, customerName};
    for (int i = 0; i < count; ++i) {
        // The row values follow from the number and not from the loop index, so 100 POs added in
        // one call or in two calls of 50 come out the same on the same day.
        const int n = firstNumber + i;
        // Number 1 becomes SY00000001. The padding keeps text order equal to number order up to
        // eight digits.
        const QString po = QStringLiteral("SY%1").arg(n, 8, 10, QLatin1Char('0'));
        // Issue dates go back 0 to 27 days: number 30 is dated 2 days ago. The flag is 0 for each
        // of these POs, and the lines are stored even numbers first.
        Status s = insertPO(con, po, today.addDays(-(n % 28)), customer, n, 0, linesPerPO, false);
        if (!s) {
            con.execute(QStringLiteral("ROLLBACK")).ignore(); // as in create()
            return s;
        }
    }
    // The commit's own result is returned, so success means that the whole batch is stored.
    return con.execute(QStringLiteral("COMMIT"));
}

} // namespace DemoDatabase
