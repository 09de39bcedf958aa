#pragma once

#include "print/PrintPass.h"
#include "shell/Result.h"

#include <QString>
#include <QStringList>

class QWidget;

// "メールで送る": the PO's sheet as the PDF a preview shows, attached to a new message
// in the desktop's mail program through xdg-email (xdg-utils), whose subject names the
// PO; the user picks the supplier's address there and sends it.
//
// The PDF is put in a private folder of the user's, $XDG_CACHE_HOME/tavlo/mail
// (~/.cache/tavlo/mail, mode 0700), one folder of an unguessable name per message,
// the file named "<PO>.pdf" as the supplier will see it. It stays there for
// kKeepDays: a mail program may read an attachment only when the message is sent or
// saved as a draft, which can be long after its window opened, and xdg-email cannot
// say when that is. Each later message removes the folders older than that; a
// message whose program could not be started takes its folder away at once.
namespace MailSender {

inline constexpr int kKeepDays = 7;

// $XDG_CACHE_HOME/tavlo/mail when that is an absolute path, else ~/.cache/tavlo/mail.
QString folder();

// "発注書 PO番号 <PO>".
QString subjectFor(const QString& poNumber);

// The arguments given to xdg-email.
QStringList composerArguments(const QString& subject, const QString& attachment);

// Asks the desktop's mail program for a new message through xdg-email, without a
// terminal (its input and output are /dev/null, in a session of its own, so that it
// outlives the tool), and waits a while for its exit status: a program that is still
// running then (a mail program started by it that keeps xdg-email waiting until it
// ends) counts as asked. A failure says what to do, with xdg-email's exit status:
// 3 is what it answers when no mail program is set up.
Status openComposer(const QString& subject, const QString& attachment);

// The window's whole "メールで送る" for poNumber: the PDF through a preview pass of
// parts under the window's print protocol (PrintInWindow), then the composer; every
// failure is said in a box. Nothing is saved in the sheet folder, printed, marked or
// recorded.
void SendPOByMail(QWidget* window, const PrintPass::Parts& parts, const QString& poNumber);

// How long openComposer waits for xdg-email to end, for tests (0: as built).
void setWaitForTesting(int milliseconds);

} // namespace MailSender
