// SPDX-License-Identifier: MIT
// The configuration file "SGRWIPE3.INI": where it lives, how its lines are read into the
// settings table and how the table is written back. The parser and the formatter work on memory;
// the file functions are thin wrappers around them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string_view>

#include "settings/settings_table.h"

namespace segora {

inline constexpr const char* kSettingsFileName = "SGRWIPE3.INI";
inline constexpr const char* kMakerFolderName = "Brightmoor Studio";
inline constexpr const char* kListFolderName = "Segora 3";
inline constexpr const char* kListFileName = "SGRWIPE3_LIST.TXT";

// Longest piece of a line the reader looks at; a longer line is read as several lines.
inline constexpr size_t kSettingsPieceChars = 259;

// Full path of file_name (which may name a subfolder, "Segora 3/SGRWIPE3_LIST.TXT") inside the
// maker's folder of the application-data folder: folder, separator unless it already ends in
// one, "Brightmoor Studio", separator, file_name. Returns 1; or 0 with path empty when the
// application-data folder is unknown or the path would exceed 260 characters or capacity - 1
// (a cut path would name some other file).
[[nodiscard]] int SettingsFolder(const char* file_name, char* path, size_t capacity);

// Path of the image list file: SettingsFolder of "Segora 3" + separator + "SGRWIPE3_LIST.TXT".
[[nodiscard]] int ListFilePath(char* path, size_t capacity);

// Converts a value text as the reader does: an optional sign, then the digits that follow; no
// digits give 0; what follows the digits is ignored. Beyond 32 bits, without a minus sign the
// number is read as unsigned 32-bit and stops at 4294967295 (so 4294967295 reads as -1, the
// bit pattern the writer produces for -1); with a minus sign it stops at -2147483648.
[[nodiscard]] int32_t ParseSettingValue(std::string_view text);

// Applies one line (at most kSettingsPieceChars characters; a final line feed may be part of it)
// to the table by the reader's rules: ";" lines skipped, cut at the first control character, key
// up to a space or "=", exact-case match, write-only rows never matched, value after spaces,
// "=" signs and spaces again. Returns 1 when a setting was stored.
int ApplySettingsLine(std::string_view line, const SettingDescriptor* table, int32_t count);

// Applies every line of a whole file's text in order, cutting lines into pieces of at most
// kSettingsPieceChars characters as the file reader does. Returns the number of stores made.
int ParseSettings(std::string_view text, const SettingDescriptor* table, int32_t count);

// Writes the file's text for the table into out (at most capacity - 1 characters and a
// terminating zero when capacity > 0): the five header lines with the local time now in the C
// library's ctime form, then "KEY = VALUE" per row with the value as unsigned 32-bit, every line
// ended by CR LF. Returns the full length of the text, so a call with capacity 0 sizes it.
size_t FormatSettings(char* out, size_t capacity, const SettingDescriptor* table, int32_t count,
                      std::time_t now);

// Reads the file at path into the table, and its opt-in section (extra_settings.h) into
// g_extra_settings. Returns 1 when the file could be opened.
[[nodiscard]] int ReadSettingsFile(const char* path, const SettingDescriptor* table, int32_t count);
// Writes the table to the file at path, followed by the opt-in section of g_extra_settings
// while any of them is not its default, replacing the file and creating the folders on the way
// when they are missing. Returns 1 when the whole text was written.
[[nodiscard]] int WriteSettingsFile(const char* path, const SettingDescriptor* table,
                                    int32_t count);

// The main dialog's calls: file_name inside SettingsFolder. Reading applies nothing while the
// Shift key is held. Failures are silent: the settings keep their values, or nothing is saved.
void ReadSettings(const char* file_name, const SettingDescriptor* table, int32_t count);
void WriteSettings(const char* file_name, const SettingDescriptor* table, int32_t count);

}  // namespace segora
