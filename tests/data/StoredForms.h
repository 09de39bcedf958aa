#pragma once

#include "data/POTables.h"
#include "shell/Common.h"
#include "shell/Database.h"
#include "shell/DateValue.h"

#include <QDate>
#include <QHash>
#include <QSet>
#include <QStringList>
#include <QVariant>

#include <optional>

// Issue dates and extraction flags as other systems store them in text columns, with
// the reading the tool must make of each: the same on every server, and the same in
// the searches as in the list, the sheet and the detail window.
namespace StoredForms {

struct IssueDate {
    const char* po;
    QVariant stored;
    QDate day; // invalid: no date, like NULL
};

inline const IssueDate kIssueDates[] = {
    {"D01", "2026/12/10", QDate(2026, 12, 10)}, // the form the sheet prints
    {"D02", "2026-12-10", QDate(2026, 12, 10)},
    {"D03", "2026.12.10", QDate(2026, 12, 10)},
    {"D04", "2026-12-10 23:59:59", QDate(2026, 12, 10)},
    {"D05", "2026-12-10T10:30:00.1234567", QDate(2026, 12, 10)},
    {"D06", "2026/12/10 7:05", QDate(2026, 12, 10)},
    {"D07", " 2026/12/11 ", QDate(2026, 12, 11)},
    {"D08", "2026-12-11T00:00:00+09:00", QDate(2026, 12, 11)},
    {"D09", "2026/12/9", QDate(2026, 12, 9)},
    {"D10", "2026-1-5", QDate(2026, 1, 5)},
    {"D11", "2026-12-09 00:00", QDate(2026, 12, 9)},
    {"D12", "", QDate()},
    {"D13", QVariant(), QDate()},
    {"D14", "2026/02/30", QDate()},
    {"D15", "2026-12/10", QDate()},
    {"D16", "2026-12-10 24:00", QDate()},
    {"D17", "20261210", QDate()},
    {"D18", "未定", QDate()},
    {"D19", "0000-12-10", QDate()},
};

struct Flag {
    const char* po;
    QVariant stored;
    bool extracted;
};

inline const Flag kFlags[] = {
    {"F01", QVariant(), false}, {"F02", "", false},   {"F03", 0, false},    {"F04", "0", false},
    {"F05", "0.0", false},      {"F06", " 0", false}, {"F07", "-0", false}, {"F08", 1, true},
    {"F09", "1", true},         {"F10", 2, true},     {"F11", " ", true},   {"F12", "x", true},
};

// The customer the tests store kIssueDates under, each row not extracted.
inline const char kDatesCode[] = "C9";
inline const char kDatesName[] = "丙";

// Every way the tool's readings of kIssueDates disagree with the days expected: the
// window's search and the batch listing by day ranges (open ends included), the list's
// date column and the sheet's reading of the header. Empty when all agree.
inline QStringList issueDateMismatches() {
    QStringList out;
    ScopedDB db;
    if (!db.isOk())
        return {db.status().description()};
    const auto text = [](const std::optional<QDate>& d) {
        return d ? DateValue::text(*d) : QStringLiteral("open");
    };
    const struct {
        std::optional<QDate> from, to;
    } ranges[] = {
        {QDate(2026, 12, 10), QDate(2026, 12, 10)}, {QDate(2026, 12, 11), std::nullopt},
        {std::nullopt, QDate(2026, 12, 9)},         {QDate(2026, 12, 9), QDate(2026, 12, 11)},
        {QDate(1, 1, 1), QDate(9999, 12, 31)},
    };
    for (const auto& r : ranges) {
        QStringList want;
        for (const auto& c : kIssueDates) {
            if (c.day.isValid() && (!r.from || c.day >= *r.from) && (!r.to || c.day <= *r.to))
                want << QString::fromLatin1(c.po);
        }
        const QString range = text(r.from) + QStringLiteral("..") + text(r.to);
        const auto listed = POTables::unextractedPOsOf(gCon(), QString::fromUtf8(kDatesCode),
                                                       QString(), r.from, r.to);
        if (!listed || listed->poNumbers != want)
            out << QStringLiteral("listing %1: %2, want %3")
                       .arg(range,
                            listed ? listed->poNumbers.join(',') : listed.error().description,
                            want.join(','));
        QStringList searched;
        const Status s = POTables::searchPOs(
            gCon(), QString::fromUtf8(kDatesCode), QString::fromUtf8(kDatesName),
            DateValue::text(r.from.value_or(QDate(1, 1, 1))),
            DateValue::text(r.to.value_or(QDate(9999, 12, 31))),
            [&](const POTables::SearchColumns& c, const POTables::SearchRow& row) {
                searched << row.text(c.poNumber);
            });
        if (!s || searched != want)
            out << QStringLiteral("search %1: %2, want %3")
                       .arg(range, s ? searched.join(',') : s.description(), want.join(','));
    }
    // Shown: the day where there is one, else the value as stored.
    QHash<QString, QString> shown;
    const Status s = POTables::searchPOs(
        gCon(), QString::fromUtf8(kDatesCode), QString::fromUtf8(kDatesName), QString(), QString(),
        [&](const POTables::SearchColumns& c, const POTables::SearchRow& row) {
            shown.insert(row.text(c.poNumber), row.text(c.issueDate));
        });
    if (!s)
        out << s.description();
    for (const auto& c : kIssueDates) {
        const QString po = QString::fromLatin1(c.po);
        const QString want = c.day.isValid() ? DateValue::text(c.day) : c.stored.toString();
        if (shown.value(po, QStringLiteral("<missing>")) != want)
            out << QStringLiteral("list shows %1 as '%2', want '%3'")
                       .arg(po, shown.value(po), want);
        const auto h = POTables::readHeader(gCon(), po);
        const QString sheet =
            h && h->has_value() ? dateText((*h)->value("PO発行日")) : QStringLiteral("<none>");
        if (sheet != want)
            out << QStringLiteral("sheet reads %1 as '%2', want '%3'").arg(po, sheet, want);
        if (h && h->has_value() && DateValue::read((*h)->value("PO発行日")) != c.day)
            out << QStringLiteral("detail window reads %1 otherwise").arg(po);
    }
    return out;
}

// Every way the tool's tests of kFlags disagree with the flags expected: the customer
// list, the search with dates, the batch listing and the list's shading. Each PO is
// stored as customer code = PO number, issued on 2026/12/10.
inline QStringList flagMismatches() {
    QStringList out;
    ScopedDB db;
    if (!db.isOk())
        return {db.status().description()};
    const auto customers = POTables::customerList(gCon());
    if (!customers)
        return {customers.error().description};
    QSet<QString> offered;
    for (const auto& c : *customers)
        offered.insert(c.code);
    for (const auto& f : kFlags) {
        const QString po = QString::fromLatin1(f.po);
        const QString what = QStringLiteral("%1 ('%2')").arg(po, f.stored.toString());
        if (offered.contains(po) == f.extracted)
            out << what + QStringLiteral(": customer list");
        const auto listed =
            POTables::unextractedPOsOf(gCon(), po, QString(), std::nullopt, std::nullopt);
        if (!listed || listed->poNumbers.contains(po) == f.extracted)
            out << what + QStringLiteral(": listing");
        QStringList dated;
        bool shaded = false;
        const auto search = [&](const QString& from, const QString& to, QStringList& found) {
            return POTables::searchPOs(
                gCon(), po, QString(), from, to,
                [&](const POTables::SearchColumns& c, const POTables::SearchRow& row) {
                    found << row.text(c.poNumber);
                    shaded = POTables::isExtractedFlag(row.utf8(c.extracted));
                });
        };
        if (!search(QStringLiteral("2026/12/01"), QStringLiteral("2026/12/31"), dated) ||
            dated.contains(po) == f.extracted)
            out << what + QStringLiteral(": search with dates");
        QStringList all;
        if (!search(QString(), QString(), all) || all != QStringList{po} || shaded != f.extracted)
            out << what + QStringLiteral(": shading");
    }
    return out;
}

} // namespace StoredForms
