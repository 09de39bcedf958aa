#pragma once

#include <QString>
#include <QtGlobal>

// The bench's own user folders under root, so that no setting, history or office
// profile seed of the machine's user is read or changed. The seed is made by the
// bench's first print, as by a user's first print.
inline void useOwnUserFolders(const QString& root) {
    for (const auto& [variable, folder] :
         {std::pair{"XDG_CONFIG_HOME", "/config"}, std::pair{"XDG_DATA_HOME", "/data"},
          std::pair{"XDG_STATE_HOME", "/state"}, std::pair{"XDG_CACHE_HOME", "/cache"}})
        qputenv(variable, (root + QLatin1String(folder)).toUtf8());
}
