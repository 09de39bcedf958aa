/*
 * Turns a table view into CSV bytes. rowsShown() fixes the column list once, so captions and rows
 * line up, then passes each record through appendRecord(), which escapes its fields with field()
 * and joins them. The text is encoded record by record onto bytes that start with the byte order
 * mark.
 */
#include "search/CsvExport.h"

#include <QAbstractItemModel>
#include <QHeaderView>
#include <QTableView>

#include <vector>

namespace CsvExport {

namespace {

// The logical columns in the order the view shows them, hidden ones left out.
std::vector<int> shownColumns(const QTableView& view) {
    const QHeaderView* header = view.horizontalHeader();
    std::vector<int> out;
    for (int v = 0; v < header->count(); ++v) {
        // v is the position on screen; the model and isColumnHidden() need the logical index,
        // which differs once columns have been moved.
        const int c = header->logicalIndex(v);
        if (!view.isColumnHidden(c))
            out.push_back(c);
    }
    return out;
}

// A cell as text; a tick box as 1 or 0.
QString cellText(const QAbstractItemModel& model, int row, int column, bool* hasText) {
    const QModelIndex i = model.index(row, column);
    const QVariant check = model.data(i, Qt::CheckStateRole);
    // A valid check state wins over the cell's text and leaves hasText alone, so a row holding
    // nothing but tick boxes still counts as blank.
    if (check.isValid())
        return check.value<Qt::CheckState>() == Qt::Checked ? QStringLiteral("1")
                                                            : QStringLiteral("0");
    const QString text = model.data(i, Qt::DisplayRole).toString();
    if (!text.isEmpty())
        *hasText = true;
    return text;
}

void appendRecord(QString& out, const QStringList& fields) {
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0)
            out += QLatin1Char(',');
        out += field(fields[i]);
    }
    out += QStringLiteral("\r\n");
}

} // namespace

QString field(const QString& text) {
    QString value = text;
    if (!value.isEmpty()) {
        // The apostrophe goes in before the quoting test, so it ends up inside the quotes: =A1,"x"
        // becomes '=A1,"x" and is written as "'=A1,""x""".
        const QChar first = value.front();
        if (first == u'=' || first == u'+' || first == u'-' || first == u'@' || first == u'\t' ||
            first == u'\r')
            value.prepend(QLatin1Char('\''));
    }
    const bool quoted = value.contains(QLatin1Char(',')) || value.contains(QLatin1Char('"')) ||
                        value.contains(QLatin1Char('\r')) || value.contains(QLatin1Char('\n'));
    if (!quoted)
        return value;
    value.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + value + QLatin1Char('"');
}

Csv rowsShown(const QTableView& view) {
    Csv out;
    const QAbstractItemModel* model = view.model();
    // Without a model the result is wholly empty, with neither byte order mark nor captions.
    if (!model)
        return out;
    const std::vector<int> columns = shownColumns(view);
    QString text;
    QStringList fields;
    for (int c : columns)
        fields << model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    appendRecord(text, fields);
    out.bytes = QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    for (int r = 0; r < model->rowCount(); ++r) {
        if (view.isRowHidden(r))
            continue;
        fields.clear();
        // Reset for each row, since cellText() only ever sets it to true.
        bool hasText = false;
        for (int c : columns)
            fields << cellText(*model, r, c, &hasText);
        if (!hasText)
            continue;
        text.clear();
        appendRecord(text, fields);
        out.bytes += text.toUtf8();
        ++out.records;
    }
    return out;
}

} // namespace CsvExport
