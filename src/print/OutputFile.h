#pragma once

#include "shell/Result.h"

#include <QString>

class QIODevice;

// A file the tool writes at a path the user chose (one PDF of many sheets, the result
// list as CSV). Its folder may be shared with other users (the sheet folder, a
// group's folder), so it is written as the sheets are: from a work folder of ours
// inside it, renamed over the name, which is never followed as a link. A link there
// is replaced itself, its target left as it was; a link to a folder is refused as a
// folder, which is what the user most likely meant.
namespace OutputFile {

// What is written, for the messages ("PDF", "CSV") and the number of the failures
// that have none from the system.
struct Kind {
    QString word;
    qint64 code;
};

// Whether out can take the file, checked before any work is done: it is given, is no
// folder, its folder is there and takes a work folder, and an old file at the name is
// a regular file (or a link) that its mode lets the user write. Failures carry the
// kind's code (or the system's errno) and say what to change.
Status check(const QString& out, const Kind& kind);

// The whole of source into out, renamed over it once whole; it takes over an old
// file's mode only when that file is the user's own (SharedFolder::Entry::kept). A
// failure leaves out as it was.
Status write(QIODevice& source, const QString& out, const Kind& kind);

} // namespace OutputFile
