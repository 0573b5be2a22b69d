// SPDX-License-Identifier: MIT
// What each fuzz target checks of one input, shared by the libFuzzer programs and the test that
// replays the committed seed inputs and every input a fuzzer once found a fault with. Each check
// returns false when the input shows a fault.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "records/list_records.h"
#include "settings/list_file.h"
#include "settings/settings_file.h"
#include "ui/headless/user_script.h"
#include "ui/image_entries.h"

#if defined(SEGORA_FUZZ_DECODERS)
#include "image/dib.h"
#include "image_decode.h"
#include "platform/memory.h"
#endif

namespace segora::fuzz {

// The configuration file reader: any bytes parse, and what the writer then produces reads back
// to the same values.
inline bool CheckSettings(const uint8_t* data, size_t size) {
  ResetSettings();
  ParseSettings(std::string_view(reinterpret_cast<const char*>(data), size), kSettingsTable,
                kSettingsCount);
  const Settings parsed = g_settings;
  const size_t length = FormatSettings(nullptr, 0, kSettingsTable, kSettingsCount, 0);
  std::vector<char> text(length + 1);
  FormatSettings(text.data(), text.size(), kSettingsTable, kSettingsCount, 0);
  ResetSettings();
  ParseSettings(std::string_view(text.data(), length), kSettingsTable, kSettingsCount);
  const bool same = std::memcmp(&parsed, &g_settings, sizeof parsed) == 0;
  ResetSettings();
  return same;
}

// The image list file's line reader: any bytes, cut into pieces as the file reader cuts them,
// split without a read outside the input; the name is a prefix of the piece without tabs or line
// ends; and the line written for what was read reads back to the same name and numbers.
inline bool CheckListFile(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  for (size_t at = 0; at < input.size();) {
    // The reader's pieces: up to and with a line feed, at most kListPieceChars characters.
    size_t end = at;
    while (end < input.size() && end - at < kListPieceChars && input[end] != '\n') ++end;
    if (end < input.size() && input[end] == '\n' && end - at < kListPieceChars) ++end;
    const std::string_view piece = input.substr(at, end - at);
    at = end;
    const ListFileLine line = ParseListFileLine(piece);
    if (line.name.data() != piece.data() || line.name.size() > piece.size()) return false;
    if (line.name.find_first_of("\t\r\n") != std::string_view::npos) return false;
    if (line.name.size() > static_cast<size_t>(kListItemNameChars) ||
        line.name.find('\0') != std::string_view::npos)
      continue;
    ListItem item;
    std::memset(&item, 0, sizeof item);
    std::memcpy(item.name, line.name.data(), line.name.size());
    item.transition = line.transition;
    item.pause = line.pause;
    item.delay = line.delay;
    char text[kListItemNameChars + 64];
    const size_t n = FormatListFileLine(text, sizeof text, item);
    const ListFileLine again = ParseListFileLine(std::string_view(text, n));
    if (again.name != line.name || again.transition != line.transition ||
        again.pause != line.pause || again.delay != line.delay)
      return false;
  }
  return true;
}

// The user-script parser: any bytes parse or are refused with a line number; what parsed
// quotes back — every text an action carries survives QuoteScriptText and a second parse.
inline bool CheckUserScript(const uint8_t* data, size_t size) {
  UserScript script;
  std::string error;
  if (!ParseUserScript(std::string_view(reinterpret_cast<const char*>(data), size), &script,
                       &error))
    return error.rfind("line ", 0) == 0;
  for (const ScriptAction& a : script.actions) {
    if (a.line < 1 || a.texts.size() > size) return false;
    for (const std::string& text : {a.text, a.dialog_caption}) {
      UserScript again;
      if (!ParseUserScript("type 1 1 " + QuoteScriptText(text), &again, &error) ||
          again.actions.size() != 1 || again.actions[0].text != text)
        return false;
    }
  }
  return true;
}

#if defined(SEGORA_FUZZ_DECODERS)
// The reference host's image decoders: any bytes give an image that passes the host-image check,
// or no image, without leaking a block.
inline bool CheckDecode(const uint8_t* data, size_t size) {
  const size_t live = LiveBlockCount();
  const ImageHandle image = host::DecodeImage(data, size);
  const bool valid = image == 0 || ValidateHostImage(image);
  FreeBlock(image);
  return valid && LiveBlockCount() == live;
}
#endif

}  // namespace segora::fuzz
