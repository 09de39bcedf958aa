#pragma once

#include "sheet/uno/BlockWriter.h"
#include "sheet/uno/OfficeProcess.h"
#include "sheet/uno/UnoValues.h"
#include "shell/Log.h"
#include "shell/Result.h"

#include <com/sun/star/frame/XDesktop2.hpp>
#include <com/sun/star/lang/DisposedException.hpp>
#include <com/sun/star/lang/XComponent.hpp>
#include <com/sun/star/uno/XComponentContext.hpp>

#include <QString>
#include <QStringList>

#include <chrono>
#include <exception>
#include <optional>

// One running office and the link to it: its process, the bridge with the office's
// context and desktop, the deadline of every call and what a lost office leaves.
// Shared by the documents the office opened, so that a document outliving a restart
// fails cleanly instead of reaching a new office.
struct OfficeLink {
    explicit OfficeLink(bool blockScript) : blockWriter(*this, blockScript) {}
    ~OfficeLink() { end(); }
    OfficeLink(const OfficeLink&) = delete;
    OfficeLink& operator=(const OfficeLink&) = delete;

    OfficeProcess process;
    css::uno::Reference<css::lang::XComponent> bridge;
    css::uno::Reference<css::uno::XComponentContext> context;
    css::uno::Reference<css::frame::XDesktop2> desktop;
    // The sockets the office makes; it leaves them behind when it is killed.
    QStringList sockets;
    bool socketsRemoved = false;
    std::chrono::milliseconds callTimeout{20000};
    std::chrono::milliseconds storeTimeout{120000};
    bool lost = false;
    QString lostReason;
    // The office-side writer of cell blocks; tried once per office.
    BlockWriter blockWriter;

    // The office killed, group and all, the connection dropped and the sockets it
    // left removed. The sockets go only once: a later office on the same profile
    // reuses one of the names.
    void end();

    Status lose(const QString& reason) {
        qCWarning(lcOffice).noquote() << "office killed:" << reason;
        lostReason = reason;
        end();
        return Status::fail(ErrorCode::Office, reason);
    }

    // Runs f, which makes UNO calls, under the call deadline. Every UNO exception
    // becomes a Status; a lost or overrunning office is killed, group and all.
    template <typename F>
    Status call(const QString& what, F&& f, qint64 code = ErrorCode::Office,
                std::optional<std::chrono::milliseconds> timeout = std::nullopt) {
        using UnoValues::officeName;
        using UnoValues::toQ;
        if (lost)
            return Status::fail(ErrorCode::Office,
                                QStringLiteral("%1に失敗しました: %2").arg(what, lostReason));
        const auto deadline = timeout.value_or(callTimeout);
        process.arm(deadline);
        QString message;
        bool disposed = false;
        try {
            f();
            process.disarm();
            return Status::ok();
        } catch (const css::lang::DisposedException& e) {
            disposed = true;
            message = toQ(e.Message);
        } catch (const css::uno::Exception& e) {
            message = toQ(e.Message);
        } catch (const std::exception& e) {
            message = QString::fromLocal8Bit(e.what());
        } catch (...) {
            message = QStringLiteral("不明な例外");
        }
        process.disarm();
        if (process.deadlineExpired())
            return lose(QStringLiteral("%1が %2 秒以内に応答しないため終了させました（%3）。")
                            .arg(officeName())
                            .arg(deadline.count() / 1000.0)
                            .arg(what));
        if (disposed || !process.running())
            return lose(QStringLiteral("%1に失敗しました: %2との接続が切れました。%3")
                            .arg(what, officeName(), message));
        if (message.isEmpty())
            message = QStringLiteral("（詳細なし）");
        return Status::fail(code, QStringLiteral("%1に失敗しました: %2").arg(what, message));
    }
};
