/*
 * Swaps in a process-wide Qt message handler for one object's lifetime. The handler has to be a
 * plain function, so handle() is static and reaches the object through s_current, which has room
 * for one capture at a time. Logging threads and the reading test meet at m_mutex.
 */
#pragma once

#include <QLoggingCategory>
#include <QMutex>
#include <QStringList>

// Collects what the office layer logs under tavlo.office while it lives, from any
// thread (a prestart logs from its own), and passes every message on as before.
class OfficeLogCapture {
public:
    OfficeLogCapture() {
        s_current = this;
        m_previous = qInstallMessageHandler(&OfficeLogCapture::handle);
    }
    ~OfficeLogCapture() {
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }
    OfficeLogCapture(const OfficeLogCapture&) = delete;
    OfficeLogCapture& operator=(const OfficeLogCapture&) = delete;

    // Returns a copy made under the lock, so has() can walk it while other threads go on logging.
    QStringList lines() const {
        QMutexLocker lock(&m_mutex);
        return m_lines;
    }
    bool has(const QString& part) const {
        for (const QString& line : lines())
            if (line.contains(part))
                return true;
        return false;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text) {
        if (OfficeLogCapture* self = s_current) {
            if (context.category && qstrcmp(context.category, "tavlo.office") == 0) {
                // Held for the append alone: the previous handler runs after it is released.
                QMutexLocker lock(&self->m_mutex);
                // Only QtWarningMsg gets "warning: "; a critical message is stored as "info: "
                // too.
                self->m_lines << (type == QtWarningMsg ? QStringLiteral("warning: ")
                                                       : QStringLiteral("info: ")) +
                                     text;
            }
            if (self->m_previous)
                self->m_previous(type, context, text);
        }
    }

    static inline OfficeLogCapture* s_current = nullptr;
    QtMessageHandler m_previous = nullptr;
    mutable QMutex m_mutex;
    QStringList m_lines;
};
