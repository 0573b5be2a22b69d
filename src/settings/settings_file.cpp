// SPDX-License-Identifier: MIT
// Reading and writing the configuration file: the line parser and the formatter on memory, and
// the file wrappers around them.
#include "settings/settings_file.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/app_data.h"
#include "platform/key_state.h"
#include "platform/memory.h"
#include "settings/extra_settings.h"

namespace segora {
namespace {

// Appends to a caller's buffer like snprintf, but keeps counting past its end so the caller
// learns the full length.
struct TextSink {
  char* out;
  size_t capacity;
  size_t length;
};

#if defined(__GNUC__)
__attribute__((format(printf, 2, 3)))
#endif
void Append(TextSink* sink, const char* format, ...) {
  char line[512];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  if (n <= 0) return;
  // A key longer than the line buffer is cut; only test tables could have one.
  const size_t len =
      static_cast<size_t>(n) < sizeof line ? static_cast<size_t>(n) : sizeof line - 1;
  if (sink->capacity > 0 && sink->length < sink->capacity - 1) {
    const size_t room = sink->capacity - 1 - sink->length;
    std::memcpy(sink->out + sink->length, line, len < room ? len : room);
  }
  sink->length += len;
  if (sink->capacity > 0) {
    const size_t end = sink->length < sink->capacity - 1 ? sink->length : sink->capacity - 1;
    sink->out[end] = '\0';
  }
}

// The first 24 characters of the C library's ctime text for now ("Wed Jan  3 14:05:09 2024"),
// built without ctime's shared buffer. An unrepresentable time gives an empty text.
void FormatCtime(std::time_t now, char text[25]) {
  static const char kDays[] = "SunMonTueWedThuFriSat";
  static const char kMonths[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
  text[0] = '\0';
  std::tm local{};
#if defined(_WIN32)
  if (localtime_s(&local, &now) != 0) return;
#else
  if (localtime_r(&now, &local) == nullptr) return;
#endif
  if (local.tm_wday < 0 || local.tm_wday > 6 || local.tm_mon < 0 || local.tm_mon > 11) return;
  char full[64];
  std::snprintf(full, sizeof full, "%.3s %.3s%3d %.2d:%.2d:%.2d %d", kDays + 3 * local.tm_wday,
                kMonths + 3 * local.tm_mon, local.tm_mday, local.tm_hour, local.tm_min,
                local.tm_sec, 1900 + local.tm_year);
  std::snprintf(text, 25, "%.24s", full);
}

bool EndsKey(char c) {
  return c == ' ' || c == '=' || static_cast<unsigned char>(c) < 0x20;
}

// Feeds bytes to ApplySettingsLine in the pieces a line reader with room for
// kSettingsPieceChars characters returns: a piece ends after a line feed or when full. The
// reader of the original text-mode file saw CR LF as LF; keeping the CR changes nothing, as a
// CR ends a line's content anyway and can only add an empty piece, which is ignored.
struct PieceReader {
  const SettingDescriptor* table;
  int32_t count;
  char piece[kSettingsPieceChars];
  size_t length;
  int stores;
  // The opt-in settings' section is read from the same pieces; nullptr reads the 67 only.
  ExtraSettings* extras;
  bool in_extras;
};

void ApplyPiece(PieceReader* reader) {
  const std::string_view piece{reader->piece, reader->length};
  reader->stores += ApplySettingsLine(piece, reader->table, reader->count);
  if (reader->extras != nullptr) ApplyExtraSettingsLine(piece, &reader->in_extras, reader->extras);
}

void Feed(PieceReader* reader, const char* bytes, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    reader->piece[reader->length++] = bytes[i];
    if (bytes[i] == '\n' || reader->length == kSettingsPieceChars) {
      ApplyPiece(reader);
      reader->length = 0;
    }
  }
}

void Finish(PieceReader* reader) {
  if (reader->length > 0) ApplyPiece(reader);
  reader->length = 0;
}

}  // namespace

int SettingsFolder(const char* file_name, char* path, size_t capacity) {
  if (capacity == 0) return 0;
  path[0] = '\0';
  char folder[kMaxPathChars + 1];
  if (!ApplicationDataFolder(folder, sizeof folder)) return 0;
  const size_t folder_len = std::strlen(folder);
  const bool has_separator = folder_len > 0 && folder[folder_len - 1] == kPathSeparator;
  const char separator[2] = {has_separator ? '\0' : kPathSeparator, '\0'};
  const int n = std::snprintf(nullptr, 0, "%s%s%s%c%s", folder, separator, kMakerFolderName,
                              kPathSeparator, file_name);
  if (n < 0 || static_cast<size_t>(n) > kMaxPathChars || static_cast<size_t>(n) >= capacity)
    return 0;
  std::snprintf(path, capacity, "%s%s%s%c%s", folder, separator, kMakerFolderName, kPathSeparator,
                file_name);
  return 1;
}

int ListFilePath(char* path, size_t capacity) {
  char name[64];
  std::snprintf(name, sizeof name, "%s%c%s", kListFolderName, kPathSeparator, kListFileName);
  return SettingsFolder(name, path, capacity);
}

int32_t ParseSettingValue(std::string_view text) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // Accumulate in 64 bits and stop growing at the first value past every 32-bit limit, so no
  // overflow can happen however many digits follow.
  uint64_t magnitude = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    if (magnitude <= 0xFFFFFFFFull)
      magnitude = magnitude * 10 + static_cast<uint64_t>(text[i] - '0');
  }
  if (negative) {
    if (magnitude >= 0x80000000ull) return INT32_MIN;
    return -static_cast<int32_t>(magnitude);
  }
  if (magnitude > 0xFFFFFFFFull) magnitude = 0xFFFFFFFFull;
  const uint32_t bits = static_cast<uint32_t>(magnitude);
  int32_t value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

int ApplySettingsLine(std::string_view line, const SettingDescriptor* table, int32_t count) {
  if (!line.empty() && line[0] == ';') return 0;
  size_t end = 0;
  while (end < line.size() && static_cast<unsigned char>(line[end]) >= 0x20) ++end;
  line = line.substr(0, end);

  size_t key_end = 0;
  while (key_end < line.size() && !EndsKey(line[key_end])) ++key_end;
  if (key_end == 0) return 0;
  const std::string_view key = line.substr(0, key_end);

  for (int32_t r = 0; r < count; ++r) {
    const SettingDescriptor& row = table[r];
    if ((row.flags & kSettingWriteOnly) != 0 || key != row.key) continue;
    size_t v = key_end;
    while (v < line.size() && line[v] == ' ') ++v;
    while (v < line.size() && line[v] == '=') ++v;
    while (v < line.size() && line[v] == ' ') ++v;
    *row.value = ParseSettingValue(line.substr(v));
    return 1;
  }
  return 0;
}

int ParseSettings(std::string_view text, const SettingDescriptor* table, int32_t count) {
  PieceReader reader{table, count, {}, 0, 0, nullptr, false};
  Feed(&reader, text.data(), text.size());
  Finish(&reader);
  return reader.stores;
}

size_t FormatSettings(char* out, size_t capacity, const SettingDescriptor* table, int32_t count,
                      std::time_t now) {
  TextSink sink{out, capacity, 0};
  if (capacity > 0) out[0] = '\0';
  char date[25];
  FormatCtime(now, date);
  Append(&sink, ";Brightmoor Studio animtion plugin configuration file\r\n");
  Append(&sink, ";Edit this at your own risk\r\n");
  Append(&sink, ";Last updated %24.24s\r\n", date);
  Append(&sink, ";\r\n");
  Append(&sink, "[PlugIn]\r\n");
  for (int32_t r = 0; r < count; ++r)
    Append(&sink, "%s = %u\r\n", table[r].key,
           static_cast<unsigned>(static_cast<uint32_t>(*table[r].value)));
  return sink.length;
}

int ReadSettingsFile(const char* path, const SettingDescriptor* table, int32_t count) {
  if (path == nullptr || path[0] == '\0') return 0;
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return 0;
  PieceReader reader{table, count, {}, 0, 0, &g_extra_settings, false};
  char chunk[4096];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) Feed(&reader, chunk, n);
  Finish(&reader);
  std::fclose(file);
  return 1;
}

int WriteSettingsFile(const char* path, const SettingDescriptor* table, int32_t count) {
  if (path == nullptr || path[0] == '\0') return 0;
  const std::time_t now = std::time(nullptr);
  const size_t main_length = FormatSettings(nullptr, 0, table, count, now);
  // The opt-in settings' section follows the 67's part, which stays as it always was.
  const size_t length = main_length + FormatExtraSettings(nullptr, 0, g_extra_settings);
  OwnedBlock block(AllocBlock(kBlockMovable, length + 1));
  if (!block) return 0;
  BlockLock lock(block.get());
  if (!lock.ok()) return 0;
  FormatSettings(lock.as<char>(), main_length + 1, table, count, now);
  FormatExtraSettings(lock.as<char>() + main_length, length - main_length + 1, g_extra_settings);
  // The maker's folder is missing on a fresh system; without it nothing would ever be saved.
  if (!CreateFoldersForFile(path)) return 0;
  // Binary mode with explicit CR LF writes the same bytes on every platform.
  std::FILE* file = std::fopen(path, "wb");
  if (file == nullptr) return 0;
  const size_t written = std::fwrite(lock.get(), 1, length, file);
  const int closed = std::fclose(file);
  return written == length && closed == 0 ? 1 : 0;
}

void ReadSettings(const char* file_name, const SettingDescriptor* table, int32_t count) {
  if (ShiftKeyDown()) return;
  char path[kMaxPathChars + 1];
  if (!SettingsFolder(file_name, path, sizeof path)) return;
  (void)ReadSettingsFile(path, table, count);
}

void WriteSettings(const char* file_name, const SettingDescriptor* table, int32_t count) {
  char path[kMaxPathChars + 1];
  if (!SettingsFolder(file_name, path, sizeof path)) return;
  (void)WriteSettingsFile(path, table, count);
}

}  // namespace segora
