#pragma once

#include "sheet/CellAddress.h"
#include "sheet/SheetDocument.h"

#include <QFile>
#include <QMap>
#include <QStringList>
#include <QVector>

#include <memory>

// A workbook in memory behind the spreadsheet layer: cells by address per sheet,
// sheet copies, and a count of office calls. Stands in for the office where a test
// checks the generation's logic; the real office is tested on its own.
struct FakeBook {
    struct Sheet {
        QString name;
        QMap<QString, CellValue> cells; // "B34" → content; empty cells absent
    };
    QVector<Sheet> sheets;
    int calls = 0;       // every call that would cross to the office
    int failAtCall = -1; // this call (1-based) fails
    bool failStore = false;
    bool failPdf = false;
    int openDocuments = 0;
    QString openedPath;
    QStringList pdfs; // files exported

    // The template as the layout defines it: two sheets with samples in line cells
    // (which the generation must clear), a label beside them, and a formula and a
    // value in other cells of the line rows (all of which it must keep).
    static FakeBook templateBook() {
        FakeBook b;
        b.sheets = {{QStringLiteral("発注書"), {}}, {QStringLiteral("発注書(金額)"), {}}};
        b.sheets[0].cells["B34"] = CellValue::ofText("sample");
        b.sheets[0].cells["J35"] = CellValue::ofText("sample");
        b.sheets[0].cells["BF72"] = CellValue::ofText("sample");
        b.sheets[0].cells["A34"] = CellValue::ofText("1");
        b.sheets[0].cells["Z34"] = CellValue::ofInput("=1+1");
        b.sheets[0].cells["BK73"] = CellValue::ofText("keep");
        b.sheets[1].cells["BC17"] = CellValue::ofInput("=AK17*AT17");
        b.sheets[1].cells["L56"] = CellValue::ofText("sample");
        b.sheets[1].cells["A17"] = CellValue::ofText("1");
        b.sheets[1].cells["AB17"] = CellValue::ofInput("=2+2");
        b.sheets[1].cells["BK56"] = CellValue::ofText("keep");
        return b;
    }

    CellValue at(int sheet, const QString& address) const {
        return sheets.value(sheet).cells.value(address);
    }
    QString text(int sheet, const QString& address) const { return at(sheet, address).text; }
};

class FakeDocument : public SheetDocument {
public:
    FakeDocument(FakeBook& book, QString path) : m_book(book), m_path(std::move(path)) {
        ++m_book.openDocuments;
    }
    ~FakeDocument() override { close(); }

    Result<int> sheetCount() override {
        if (Status s = call(); !s)
            return s.error();
        return int(m_book.sheets.size());
    }
    Status copySheetToEnd(int sheet) override {
        if (Status s = call(); !s)
            return s;
        if (sheet < 0 || sheet >= m_book.sheets.size())
            return Status::fail(1, "no such sheet");
        FakeBook::Sheet copy = m_book.sheets[sheet];
        copy.name += QStringLiteral(" (%1)").arg(m_book.sheets.size());
        m_book.sheets.push_back(copy);
        return Status::ok();
    }
    // One call per block, as an office without a writer of its own makes them.
    Status setBlocks(const QVector<BlockWrite>& blocks) override {
        for (const BlockWrite& b : blocks)
            if (Status s = setBlock(b.sheet, b.topLeft, b.values); !s)
                return s;
        return Status::ok();
    }
    Status setBlock(int sheet, const QString& topLeft, const CellBlock& values) {
        if (Status s = call(); !s)
            return s;
        const auto a = CellAddress::parse(topLeft);
        if (!a || sheet < 0 || sheet >= m_book.sheets.size())
            return Status::fail(2, "bad address " + topLeft);
        for (int r = 0; r < values.size(); ++r)
            for (int c = 0; c < values[r].size(); ++c)
                put(sheet, a->offset(r, c).toString(), values[r][c]);
        return Status::ok();
    }
    Status setCell(int sheet, const QString& address, const CellValue& value) {
        return setBlock(sheet, address, CellBlock{{value}});
    }
    Status store() override {
        if (Status s = call(); !s)
            return s;
        if (m_book.failStore)
            return Status::fail(0x507, "store failed");
        return write(m_path);
    }
    Status exportPdf(const QString& path) override {
        if (Status s = call(); !s)
            return s;
        if (m_book.failPdf)
            return Status::fail(3, "pdf failed");
        m_book.pdfs << path;
        return write(path);
    }
    void close() override {
        if (!m_closed) {
            m_closed = true;
            --m_book.openDocuments;
        }
    }

    // The text a stored file holds: one line per non-empty cell.
    static QByteArray dump(const FakeBook& book) {
        QByteArray out = "FAKEBOOK\n";
        for (int i = 0; i < book.sheets.size(); ++i)
            for (auto it = book.sheets[i].cells.begin(); it != book.sheets[i].cells.end(); ++it)
                out += QStringLiteral("%1!%2=%3\n").arg(i).arg(it.key(), it.value().text).toUtf8();
        return out;
    }

private:
    Status call() {
        ++m_book.calls;
        if (m_book.failAtCall == m_book.calls)
            return Status::fail(4, QStringLiteral("office call %1 failed").arg(m_book.calls));
        return Status::ok();
    }
    void put(int sheet, const QString& address, const CellValue& v) {
        if (v.kind == CellValue::Kind::Empty)
            m_book.sheets[sheet].cells.remove(address);
        else
            m_book.sheets[sheet].cells[address] = v;
    }
    Status write(const QString& path) {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return Status::fail(5, f.errorString());
        f.write(dump(m_book));
        return Status::ok();
    }

    FakeBook& m_book;
    QString m_path;
    bool m_closed = false;
};

// Opens every file as a fresh copy of the template book.
class FakeOffice : public SheetOffice {
public:
    FakeBook book = FakeBook::templateBook();
    bool failOpen = false;
    int opens = 0;

    Result<std::unique_ptr<SheetDocument>> openForSheets(const QString& path, int) override {
        ++opens;
        if (failOpen || !QFile::exists(path))
            return Error{6, "cannot open " + path};
        const int failAt = book.failAtCall;
        const bool failStore = book.failStore;
        const bool failPdf = book.failPdf;
        const int docs = book.openDocuments;
        book = FakeBook::templateBook();
        book.failAtCall = failAt;
        book.failStore = failStore;
        book.failPdf = failPdf;
        book.openDocuments = docs;
        book.openedPath = path;
        return std::unique_ptr<SheetDocument>(std::make_unique<FakeDocument>(book, path));
    }
};
