#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

// What the two kinds of query result share: the end of their rows and their columns,
// found by name without regard to case (some servers fold unquoted names).
class QueryResult {
public:
    QueryResult(const QueryResult&) = delete;
    QueryResult& operator=(const QueryResult&) = delete;

    bool eof() const { return m_eof; }
    // Resolve a column once, then read by index; -1 when missing.
    int columnIndex(const QString& name) const { return m_index.value(name.toLower(), -1); }
    int columnCount() const { return int(m_names.size()); }
    QString columnName(int index) const { return m_names.value(index); }

protected:
    QueryResult() = default;
    ~QueryResult() = default;

    void setColumns(const QStringList& names) {
        m_names = names;
        m_index.clear();
        for (int i = 0; i < m_names.size(); ++i)
            m_index.insert(m_names[i].toLower(), i);
    }
    void clearColumns() {
        m_names.clear();
        m_index.clear();
    }
    // A row is current and the column is one of the result's.
    bool readable(int index) const { return !m_eof && index >= 0 && index < m_names.size(); }

    bool m_eof = true;

private:
    QStringList m_names;
    QHash<QString, int> m_index;
};
