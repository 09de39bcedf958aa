#pragma once

#include "shell/MessageText.h"
#include "shell/Result.h"

#include <QString>

class QWidget;

// Every message box, folder and file picker of the tool, and every hand-over to the
// desktop's file manager, goes through this one seam, so tests can answer them in
// advance. Boxes are modal, titled "Tavlo", OK only unless said otherwise; a failure
// box shows FailureText. The boxes show no control character of a value that
// reached them unescaped (DisplayedMessage).
class MessageSeam {
public:
    virtual ~MessageSeam() = default;
    // A plain message without icon (the entry checks' boxes).
    virtual void inform(QWidget* parent, const QString& text) = 0;
    // A failure: a Japanese lead line, then the error's number and description.
    virtual void failure(QWidget* parent, const QString& lead, const Error& error) = 0;
    // The folder picker; empty text when cancelled.
    virtual QString browseForFolder(const QString& title, QWidget* owner) = 0;
    // The folder picker opened at startFolder (see FolderPickerStart); a seam that
    // does not care where the picker starts answers as browseForFolder.
    virtual QString browseForFolderFrom(const QString& title, QWidget* owner,
                                        const QString& startFolder) {
        Q_UNUSED(startFolder);
        return browseForFolder(title, owner);
    }

    // What a piece of work did, in a box of its own, with a button "フォルダを開く"
    // beside OK when folder is not empty; true when that button was pressed (the
    // caller then opens the folder). failed: the work stopped at a failure, which
    // text describes with its number. A seam that does not know this box shows it as
    // a plain message.
    virtual bool informWithFolder(QWidget* parent, const QString& text, bool failed,
                                  const QString& folder);
    // The picker of a file to write: the path chosen (an existing file only after the
    // user agreed to replace it), empty text when cancelled. suggested is the path it
    // starts at, filter the kinds of file offered ("PDF (*.pdf)").
    virtual QString saveFileName(QWidget* owner, const QString& title, const QString& suggested,
                                 const QString& filter);
    // Shows folder in the desktop's file manager; false when nothing could be asked
    // to show it. A seam that does not know this opens nothing.
    virtual bool openFolder(const QString& folder);
    // A question before a change that the user may not have meant: "はい" and
    // "いいえ", the latter the default; true for "はい". A seam that does not know
    // this box answers "いいえ".
    virtual bool confirm(QWidget* parent, const QString& text);
};

// The seam in use; the real boxes unless a test installed its own (not owned).
MessageSeam& Messages();
void SetMessageSeam(MessageSeam* seam);

// Shorthand used by the windows. The picker shows the title inside the dialog too, as
// the prompt above its folders.
QString BrowseForFolder(const QString& title, QWidget* owner, const QString& startFolder = {});

// Where a folder picker for a box holding folder starts: that folder when it exists,
// otherwise the user's home (never the process's working folder).
QString FolderPickerStart(const QString& folder);

// The caption of the button that opens a folder, in the boxes and the windows.
QString OpenFolderCaption();

// Opens folder through the seam; when the desktop cannot, says so in a box.
void OpenFolderOrSay(QWidget* parent, const QString& folder);
