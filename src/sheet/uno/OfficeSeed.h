#pragma once

#include <QString>

// A set-up office profile kept per user, so that an office of the tool starts on a
// copy of it instead of a new profile, which the office would first set up and then
// exit to be started again, and which would run its graphics self-tests at every
// start, taking each for the first of a new version. It lives in a folder of this user alone (mode
// 0700, not a link); it is used only when that folder and everything in it are this user's own
// plain files and folders, and only by the office version it was made with. A seed
// that fails a check is never read; one of another version is made again.
class OfficeSeed {
public:
    // folder: where the seed lives (created when missing); program: the office
    // executable, whose installation the seed must match.
    OfficeSeed(QString folder, QString program);

    // Copies the seed's profile into profileDir (empty, private, made by the caller).
    // False when there is no usable seed: the office then sets up its profile itself.
    bool copyInto(const QString& profileDir) const;

    // Keeps a copy of profileDir, a profile the office has just set up, as the seed
    // (replacing one of another version). Nothing changes when it cannot be made.
    void keepFrom(const QString& profileDir) const;

    // The user's seed: under the XDG cache folder; empty when there is none.
    static QString defaultFolder();

    // What identifies the office installation: its version file and its executable.
    static QString officeStamp(const QString& program);

    QString folder() const { return m_folder; }

private:
    QString m_folder;
    QString m_program;
};
