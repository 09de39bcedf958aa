#pragma once

#include "shell/Result.h"

#include <QIODevice>
#include <QPointer>
#include <QString>
#include <QStringDecoder>

// How a value from the database, the settings or the command line appears in a
// message: every character that could steer the screen instead of being read is
// written as U+XXXX, so that no value can move the cursor, clear a terminal, ring a
// bell, break a message into forged lines or make its text read in another order.
//
// Written as U+XXXX: the C0 controls and DEL, the C1 controls, the line and
// paragraph separators U+2028 and U+2029, the bidirectional formatting characters
// (U+061C, U+200E, U+200F, U+202A to U+202E, U+2066 to U+2069) and unpaired
// surrogates. A bidi override shows the text after it reversed, so that a PO number
// or an "OK" in a message could read as something that is not there.
QString Displayed(const QString& value);

// Whether Displayed writes the character as U+XXXX (for output that escapes in a form
// of its own, such as JSON's \uXXXX).
bool IsSteeringCharacter(char32_t c);

// The same for a whole message, which keeps its own line breaks ("\n"): the last
// guard of the message boxes and of the command line's error output.
QString DisplayedMessage(const QString& text);

// A failure as the tool shows it: the lead line, then the error's number and, when
// there is one, its description.
QString FailureText(const QString& lead, const Error& error);

// Passes UTF-8 text on to target through DisplayedMessage: the command line's error
// output, whatever a command writes into it. A character split over two writes is
// put together first.
class DisplayedWriter : public QIODevice {
public:
    explicit DisplayedWriter(QIODevice* target, QObject* parent = nullptr);
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 size) override;

private:
    QPointer<QIODevice> m_target;
    QStringDecoder m_decoder{QStringDecoder::Utf8}; // keeps a split character's bytes
};
