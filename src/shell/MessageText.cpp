/*
 * Makes display-steering characters visible in single values, whole messages and a byte stream.
 * One escaping routine serves all three, and they differ only in whether a line feed survives. The
 * stream writer decodes its input, escapes it and passes it on as UTF-8.
 */
#include "shell/MessageText.h"

namespace {

bool isBidiControl(char32_t c) {
    return c == 0x061c || c == 0x200e || c == 0x200f || (c >= 0x202a && c <= 0x202e) ||
           (c >= 0x2066 && c <= 0x2069);
}

bool isSteering(char32_t c) {
    return c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x2028 || c == 0x2029 || isBidiControl(c) ||
           (c >= 0xd800 && c <= 0xdfff);
}

void appendEscaped(QString& out, char32_t c) {
    out += QStringLiteral("U+%1").arg(uint(c), 4, 16, QLatin1Char('0')).toUpper();
}

QString escape(const QString& text, bool keepLineBreaks) {
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar ch = text.at(i);
        // A valid pair is copied whole; a lone half falls through and is escaped.
        if (ch.isHighSurrogate() && i + 1 < n && text.at(i + 1).isLowSurrogate()) {
            // Outside the basic plane nothing steers the screen.
            out += ch;
            out += text.at(++i);
            continue;
        }
        const char32_t c = ch.unicode();
        // A carriage return is escaped even in messages, so "\r\n" becomes "U+000D" and a line
        // break.
        if (isSteering(c) && !(keepLineBreaks && c == U'\n'))
            appendEscaped(out, c);
        else
            out += ch;
    }
    return out;
}

} // namespace

bool IsSteeringCharacter(char32_t c) {
    return isSteering(c);
}

QString Displayed(const QString& value) {
    return escape(value, false);
}

QString DisplayedMessage(const QString& text) {
    return escape(text, true);
}

QString FailureText(const QString& lead, const Error& error) {
    QString text = lead;
    text += QStringLiteral("\nエラー番号: ") + QString::number(error.number);
    if (!error.description.isEmpty())
        text += QLatin1Char('\n') + error.description;
    return text;
}

DisplayedWriter::DisplayedWriter(QIODevice* target, QObject* parent)
    : QIODevice(parent), m_target(target) {
    open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

qint64 DisplayedWriter::readData(char*, qint64) {
    return -1;
}

qint64 DisplayedWriter::writeData(const char* data, qint64 size) {
    // The pointer turns null once the target is destroyed, so later writes fail.
    if (!m_target)
        return -1;
    const QString text = m_decoder.decode(QByteArrayView(data, size));
    // Empty when only part of a character has arrived; the decoder holds it and the write still
    // succeeds.
    if (!text.isEmpty()) {
        const QByteArray bytes = DisplayedMessage(text).toUtf8();
        if (m_target->write(bytes) != bytes.size())
            return -1;
    }
    // Counts input bytes, not escaped ones: a single ESC byte goes out as six.
    return size;
}
