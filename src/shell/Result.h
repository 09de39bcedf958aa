#pragma once

#include <QString>

#include <optional>
#include <utility>

// Failures below the windows travel as values; the window decides how to show them.
// Neither kind may be dropped unread: a caller that means to drop one says so with
// ignore(), beside a comment on why nothing is lost there.
struct Error {
    qint64 number = 0;
    QString description;
};

class [[nodiscard]] Status {
public:
    Status() = default;
    static Status ok() { return Status(); }
    static Status fail(qint64 number, QString description) {
        Status s;
        s.m_error = Error{number, std::move(description)};
        return s;
    }
    static Status fail(Error e) {
        Status s;
        s.m_error = std::move(e);
        return s;
    }

    bool isOk() const { return !m_error.has_value(); }
    explicit operator bool() const { return isOk(); }
    const Error& error() const { return *m_error; }
    qint64 number() const { return m_error ? m_error->number : 0; }
    QString description() const { return m_error ? m_error->description : QString(); }
    void ignore() const {}

private:
    std::optional<Error> m_error;
};

template <typename T> class [[nodiscard]] Result {
public:
    Result(T value) : m_value(std::move(value)) {}
    Result(Error e) : m_error(std::move(e)) {}
    // Meant for a failure; an OK status has no value to give, so the result holds none
    // and an empty error, never a success.
    Result(const Status& s) : m_error(s.isOk() ? Error{} : s.error()) {}

    bool isOk() const { return m_value.has_value(); }
    explicit operator bool() const { return isOk(); }
    const T& value() const& { return *m_value; }
    T& value() & { return *m_value; }
    T&& value() && { return std::move(*m_value); }
    const T& operator*() const { return *m_value; }
    const T* operator->() const { return &*m_value; }
    const Error& error() const { return m_error; }
    Status status() const { return isOk() ? Status::ok() : Status::fail(m_error); }
    void ignore() const {}

private:
    std::optional<T> m_value;
    Error m_error;
};

// The tool's own error numbers, for failures that have no number from a component.
namespace ErrorCode {
inline constexpr qint64 SettingsWrite = 9001;
inline constexpr qint64 PasswordUnreadable = 9002;
inline constexpr qint64 ConnectionValue = 9003;
inline constexpr qint64 DatabaseMissing = 9004;
inline constexpr qint64 ColumnMissing = 9005;
inline constexpr qint64 CodeNotNumeric = 9006;
// A setting whose value the tool cannot use (not a number where one is wanted).
inline constexpr qint64 SettingValue = 9007;
inline constexpr qint64 UnsafePONumber = 9101;
inline constexpr qint64 SheetFolder = 9102;
inline constexpr qint64 Template = 9103;
inline constexpr qint64 Office = 9104;
inline constexpr qint64 Printer = 9105;
inline constexpr qint64 SheetFile = 9106;
inline constexpr qint64 AmountOutOfRange = 9107;
inline constexpr qint64 PONotFound = 9108;
inline constexpr qint64 CellTextTooLong = 9109;
inline constexpr qint64 SheetBusy = 9120;
// The print history is not the user's own regular file.
inline constexpr qint64 HistoryRefused = 9130;
// A file the preview is given that is no PDF it can show.
inline constexpr qint64 NotAPdf = 9140;
// The tool was told to end (a termination signal) and stopped the work under way.
inline constexpr qint64 Interrupted = 9150;
// A PDF of printed sheets that cannot be written where the user asked for it.
inline constexpr qint64 PdfOutput = 9160;
// The desktop's mail program could not be asked to write a message.
inline constexpr qint64 MailComposer = 9170;
// The result list cannot be written as CSV where the user asked for it.
inline constexpr qint64 CsvOutput = 9180;
} // namespace ErrorCode
