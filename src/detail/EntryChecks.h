#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

// What the detail window shows, as the completeness checks before printing read it:
// the texts of the header fields (for a combo box, its edit text) and the rows of
// the line store, seven cells each.
struct EntryFields {
    QString txtTKICD;
    QString txtTokui;
    QString txtTanTouCD;
    QString txtTanTou;
    QString txtNouhinE;
    QString txtNouHinC;
    QString txtNouhinADE;
    QString txtNouhinADE1;
    QString txtNouhinADC;
    QString txtNouhinADC1;
    QString txtSeikyuCD;
    QString txtSeikyu;
    QString ComNKT;
    QString ComNHH;
    QString ComUS;
    QString ComU;
    QString ComTN;
    QString ComTK;
    QString ComHKT;
    QString ComSST;
    QString txtKK1;
    QString txtKK2;
    QString txtKK3;
    QString txtKK4;
    QString txtKK5;
    QVector<QStringList> lines;
};

// The completeness checks run before a PO is printed from the detail window. They
// look only at the snapshot; a field counts as empty only when its text is exactly
// empty, so blanks are content.
class EntryChecks {
public:
    struct Failure {
        int number = 0; // 1 … 18, in checking order
        QString message;
        // What is missing, as the window's captions name it ("出荷方法指定"; "明細"
        // for the lines), and the controls that show it (the names of EntryFields'
        // members; "TDBGrid1" for the lines).
        QString what;
        QStringList fields;
    };

    // The first check that fails, or nothing when the PO may be printed.
    static std::optional<Failure> firstFailure(const EntryFields& fields);

    // A line is complete when it has a product code and name and its quantity,
    // cost price and list price are numbers.
    static bool lineComplete(const QStringList& line);

    // Decimal numbers as the sheet reads them: optional sign, digits with at most one
    // decimal point, an optional exponent (1e3, 1.5E-2), blanks around allowed. Empty
    // and blank-only text are not numbers.
    static bool isNumeric(const QString& text);
};
