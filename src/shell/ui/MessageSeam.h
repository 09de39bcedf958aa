#pragma once

#include "MessageText.h"
#include "Result.h"

#include <QString>

class QWidget;

// Every message box and folder picker of the tool goes through this one seam, so
// tests can answer them in advance. Boxes are modal, titled "Tavlo", OK only; a
// failure box shows FailureText. The boxes show no control character of a value
// that reached them unescaped (DisplayedMessage).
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
