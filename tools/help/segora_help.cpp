// SPDX-License-Identifier: MIT
// Writes the help document from its template: every range, default and choice it states is
// taken from the settings table, every label from the advanced dialog's template and every
// effect's name and picture from the effect table, so that the document says what the build it
// ships with does.
//
//   segora-help TEMPLATE OUTPUT GALLERY_FOLDER
//
// The template is HTML with directives in comments, each replaced by what it names:
//   <!--@setting KEY-->    the setting's label in bold with its range or choices and default
//   <!--@default KEY-->    the default alone, as the dialog shows it
//   <!--@effect NAME-->    an effect's heading (with its anchor); the effects must come in the
//                          table's order, every one of them once
//   <!--@picture-->        the gallery picture of the effect last headed, which must exist
// Anything wrong (an unknown key or effect, a missing picture, an effect out of order or left
// out) fails the run with the template's line, so the build stops rather than ship a document
// that says something else.
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "resources/dialog_templates.h"
#include "resources/string_table.h"
#include "settings/settings_table.h"
#include "transitions/transition.h"

namespace segora {
namespace {

// Settings of the main dialog whose value is a colour, a palette or an effect rather than a
// number; the table stores them as plain whole numbers.
enum class ValueKind { kNumber, kColour, kPalette, kTransition };

struct MainDialogValue {
  const char* key;
  ValueKind kind;
};

constexpr MainDialogValue kMainDialogValues[] = {
    {"TransitionMattcolour", ValueKind::kColour},
    {"TransitionPalette", ValueKind::kPalette},
    {"TransitionType", ValueKind::kTransition},
};

std::string Escape(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '&') {
      out += "&amp;";
    } else if (c == '<') {
      out += "&lt;";
    } else if (c == '>') {
      out += "&gt;";
    } else {
      out += c;
    }
  }
  return out;
}

// "Soft iris (ellipse)" -> "soft-iris-ellipse", the gallery's file and anchor name.
std::string NameOfPicture(std::string_view name) {
  std::string out;
  bool dash = false;
  for (char c : name) {
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!keep) {
      dash = true;
      continue;
    }
    if (dash && !out.empty()) out += '-';
    dash = false;
    out += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  }
  return out;
}

std::vector<std::string> Choices(const char* choices) {
  std::vector<std::string> entries;
  std::string entry;
  for (const char* p = choices; p != nullptr && *p != '\0'; ++p) {
    if (*p == ';') {
      entries.push_back(entry);
      entry.clear();
    } else {
      entry += *p;
    }
  }
  if (choices != nullptr) entries.push_back(entry);
  return entries;
}

std::string ColourText(int32_t colour) {
  const uint32_t c = static_cast<uint32_t>(colour);
  return std::to_string(c & 0xFF) + "," + std::to_string((c >> 8) & 0xFF) + "," +
         std::to_string((c >> 16) & 0xFF);
}

ValueKind KindOf(const SettingDescriptor& row) {
  for (const MainDialogValue& v : kMainDialogValues)
    if (std::string_view(v.key) == row.key) return v.kind;
  return (row.flags & kSettingColour) != 0 ? ValueKind::kColour : ValueKind::kNumber;
}

// The value as the dialogs show it: a number, "on" or "off", a choice's entry, a colour's
// "red,green,blue", a palette's or an effect's name. Empty when the value names nothing.
std::string ValueText(const SettingDescriptor& row, int32_t value) {
  if ((row.flags & kSettingYesNo) != 0) return value != 0 ? "on" : "off";
  if ((row.flags & kSettingChoice) != 0) {
    const std::vector<std::string> entries = Choices(row.choices);
    return value >= 0 && static_cast<size_t>(value) < entries.size() ? entries[value] : "";
  }
  switch (KindOf(row)) {
    case ValueKind::kColour:
      return ColourText(value);
    case ValueKind::kPalette: {
      const char* name = value >= 0 && value < kPaletteNameCount
                             ? FindStringResource(kStringFirstPaletteName + value)
                             : nullptr;
      return name != nullptr ? name : "";
    }
    case ValueKind::kTransition:
      return value >= 0 && value < kTransitionCount ? kTransitionTable[value].name : "";
    case ValueKind::kNumber:
      break;
  }
  return std::to_string(value);
}

// The advanced dialog's words for a row: a check box's own text, else the label laid out just
// before the row's control, without its colon. Empty for rows the dialog does not show.
std::string LabelOf(const SettingDescriptor& row) {
  if (row.control == 0) return "";
  const DialogTemplate& dialog = kAdvancedDialogTemplate;
  for (int32_t i = 0; i < dialog.control_count; ++i) {
    const ControlTemplate& c = dialog.controls[i];
    if (c.id != row.control || c.kind == ControlKind::kUpDown) continue;
    if (c.kind == ControlKind::kCheckBox) return c.text;
    if (i == 0 || dialog.controls[i - 1].kind != ControlKind::kStatic) return "";
    std::string label = dialog.controls[i - 1].text;
    if (!label.empty() && label.back() == ':') label.pop_back();
    return label;
  }
  return "";
}

// "<b>Hurricane angle</b> (0 to 359, default 90)", "<b>Spiral step</b> (1 degree to 60 degrees;
// default 15 degrees)", "<b>Alpha color</b> (default 255,255,255)", "<b>Show list labels</b>
// (default on)".
std::string SettingText(const SettingDescriptor& row, std::string* error) {
  const std::string label = LabelOf(row);
  if (label.empty()) {
    *error = std::string(row.key) + " is not in the advanced dialog";
    return "";
  }
  std::string values;
  if ((row.flags & kSettingRanged) != 0) {
    values = std::to_string(row.minimum) + " to " + std::to_string(row.maximum) + ", ";
  } else if ((row.flags & kSettingChoice) != 0) {
    const std::vector<std::string> entries = Choices(row.choices);
    if (entries.size() <= 3) {
      for (size_t i = 0; i < entries.size(); ++i)
        values += (i == 0 ? "" : i + 1 == entries.size() ? " or " : ", ") + entries[i];
    } else {
      values = entries.front() + " to " + entries.back();
    }
    values += "; ";
  }
  return "<b>" + Escape(label) + "</b> (" + Escape(values) + "default " +
         Escape(ValueText(row, row.default_value)) + ")";
}

bool FileExists(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

struct Expansion {
  std::string gallery;  // the folder the pictures are in
  int next_effect = 0;  // the table row the next @effect must name
  std::string picture;  // the name of the effect last headed
  std::string error;
};

// The text a directive stands for; sets error when it cannot be expanded.
std::string Expand(std::string_view directive, Expansion* x) {
  const size_t blank = directive.find(' ');
  const std::string verb(directive.substr(0, blank));
  const std::string argument(blank == std::string_view::npos ? "" : directive.substr(blank + 1));
  if (verb == "setting" || verb == "default") {
    const SettingDescriptor* row = FindSetting(argument);
    if (row == nullptr) {
      x->error = "no setting " + argument;
      return "";
    }
    if (verb == "default") return Escape(ValueText(*row, row->default_value));
    return SettingText(*row, &x->error);
  }
  if (verb == "effect") {
    if (x->next_effect >= kTransitionCount || argument != kTransitionTable[x->next_effect].name) {
      x->error =
          "effect \"" + argument + "\" where the table has \"" +
          (x->next_effect < kTransitionCount ? kTransitionTable[x->next_effect].name : "no more") +
          "\"";
      return "";
    }
    ++x->next_effect;
    x->picture = NameOfPicture(argument);
    return "<h3><a name=\"" + x->picture + "\" id=\"" + x->picture + "\"></a>" + Escape(argument) +
           "</h3>";
  }
  if (verb == "picture") {
    const std::string file = "gallery/" + x->picture + ".png";
    if (x->picture.empty() || !FileExists(x->gallery + "/" + x->picture + ".png")) {
      x->error = "no picture " + file;
      return "";
    }
    const char* name = kTransitionTable[x->next_effect - 1].name;
    return "<p><img src=\"" + file + "\" alt=\"" + Escape(name) + "\"></p>";
  }
  x->error = "unknown directive @" + verb;
  return "";
}

int Run(const char* template_path, const char* output_path, const char* gallery) {
  std::ifstream in(template_path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "segora-help: cannot read %s\n", template_path);
    return 1;
  }
  Expansion x;
  x.gallery = gallery;
  std::ostringstream out;
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    size_t from = 0;
    for (;;) {
      const size_t open = line.find("<!--@", from);
      if (open == std::string::npos) break;
      const size_t close = line.find("-->", open);
      if (close == std::string::npos) {
        x.error = "a directive without its end";
      } else {
        out << line.substr(from, open - from)
            << Expand(line.substr(open + 5, close - open - 5), &x);
        from = close + 3;
      }
      if (!x.error.empty()) {
        std::fprintf(stderr, "%s:%d: %s\n", template_path, number, x.error.c_str());
        return 1;
      }
    }
    out << line.substr(from) << '\n';
  }
  if (x.next_effect != kTransitionCount) {
    std::fprintf(stderr, "%s: the effects from \"%s\" on have no section\n", template_path,
                 kTransitionTable[x.next_effect].name);
    return 1;
  }
  std::ofstream file(output_path, std::ios::binary);
  file << out.str();
  file.close();
  if (!file) {
    std::fprintf(stderr, "segora-help: cannot write %s\n", output_path);
    return 1;
  }
  return 0;
}

}  // namespace
}  // namespace segora

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("usage: segora-help TEMPLATE OUTPUT GALLERY_FOLDER\n", stderr);
    return 2;
  }
  return segora::Run(argv[1], argv[2], argv[3]);
}
