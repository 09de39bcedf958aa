#pragma once

#include <QByteArray>
#include <QString>

class QTableView;

// The result list as CSV for a spreadsheet or another office program: UTF-8 with a
// byte order mark (without it the common spreadsheets read the file in the system's
// code page and garble Japanese), records ended by CR LF, fields quoted as RFC 4180
// says (a field holding a comma, a quote, CR or LF is put in quotes, its quotes
// doubled).
//
// A spreadsheet runs a field that starts with = + - @ (or a tab or CR, which some
// take as the start of one) as a formula, and a formula can reach outside the sheet:
// such a field is written with an apostrophe in front ("'=1+2"), which spreadsheets
// take as "text follows" and show without it. Nothing else is changed.
namespace CsvExport {

// One field as written.
QString field(const QString& text);

struct Csv {
    QByteArray bytes;
    int records = 0; // below the captions
};

// The rows the view shows, in its order (rows it hides left out, and a row without
// any text, the blank row of an empty result), and its columns as it shows them, the
// captions first. A tick column gives 1 for a ticked box, 0 for an empty one.
Csv rowsShown(const QTableView& view);

} // namespace CsvExport
