/*
 * Looks up typed names by scanning the settings table; section and name must both match.
 */
#include "shell/SettingKey.h"

std::optional<SettingKey> FindSettingKey(const QString& section, const QString& key) {
    for (const SettingKeyInfo& info : kSettingKeys) {
        if (section.compare(QLatin1String(info.section), Qt::CaseInsensitive) == 0 &&
            key.compare(QLatin1String(info.name), Qt::CaseInsensitive) == 0)
            return info.key;
    }
    // Settings.cpp then handles the entry as no password: stored unencrypted, empty by default.
    return std::nullopt;
}
