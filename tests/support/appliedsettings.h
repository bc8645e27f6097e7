#pragma once

// Gathers what applySettings applies, for tests and fuzzers that stand in for the window.

#include "settingsfile.h"

#include <map>
#include <type_traits>
#include <variant>

// Sets the setting's field in the settings to the value.
inline void setSetting(Settings &settings, SettingId id, const SettingValue &value)
{
    for (const Setting &setting : settingsTable) {
        if (setting.id != id)
            continue;
        std::visit(
            [&](auto field) {
                using Kind = std::remove_reference_t<decltype(settings.*field)>;
                settings.*field = std::get<Kind>(value);
            },
            setting.field);
    }
}

// Applies each setting to the settings.
inline ApplySetting applyingTo(Settings &settings)
{
    return
        [&settings](SettingId id, const SettingValue &value) { setSetting(settings, id, value); };
}

// The settings that were set, each with the value it was set to last.
using SettingsSet = std::map<SettingId, SettingValue>;

// Records each setting in the record.
inline ApplySetting recordIn(SettingsSet &record)
{
    return [&record](SettingId id, const SettingValue &value) { record[id] = value; };
}
