// SPDX-License-Identifier: MIT
// The help document the build writes says what the plug-in does: every range and default it
// states is the settings table's, every label the advanced dialog's, and every effect has its
// section and picture in the table's order. The tool that writes it refuses a template that
// names what the tables do not have.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "resources/dialog_templates.h"
#include "resources/string_table.h"
#include "settings/settings_table.h"
#include "transitions/transition.h"

namespace segora {
namespace {

// Searches the built HTML help as plain text and compares what it states with the settings, string
// and transition tables and the advanced dialog's template. ReadDocument flattens the white space
// first, so every phrase searched for is written with single blanks, and RowsByLabel leads from a
// label in the text to its settings row. The last test leaves the document alone: it feeds
// templates of its own to the segora-help program through RunTool and looks only at the exit
// status. The build must already have put the document, the gallery and the program into
// SEGORA_BINARY_DIR.
const std::string kDocument = std::string(SEGORA_BINARY_DIR) + "/SGRWIPE3.HTML";

// The document with every run of white space as one blank, so that a phrase can be found
// wherever its lines are broken.
std::string ReadDocument(const std::string& path) {
  // A file that cannot be opened gives an empty string rather than an error, which is why the
  // first test asserts that the text is not empty.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  std::string text;
  bool blank = false;
  for (char c : all.str()) {
    const bool space = c == ' ' || c == '\n' || c == '\r' || c == '\t';
    // The first character of a run writes the blank and the rest write nothing, so a carriage
    // return, line feed and two blanks shrink to one blank.
    if (space && !blank) text += ' ';
    if (!space) text += c;
    blank = space;
  }
  return text;
}

// The advanced dialog's rows by the words a person reads there: a label without its colon, or
// a check box's own text.
std::map<std::string, const SettingDescriptor*> RowsByLabel() {
  std::map<std::string, const SettingDescriptor*> rows;
  const DialogTemplate& dialog = kAdvancedDialogTemplate;
  for (int32_t i = 0; i < dialog.control_count; ++i) {
    const ControlTemplate& c = dialog.controls[i];
    std::string label;
    // Zero means no control: other kinds of control, and a static text in last place, keep it and
    // add no row.
    int32_t id = 0;
    if (c.kind == ControlKind::kCheckBox) {
      label = c.text;
      id = c.id;
    } else if (c.kind == ControlKind::kStatic && i + 1 < dialog.control_count) {
      // A static text carries no setting itself; it names the control that follows it in the
      // template, so the order of the controls there matters.
      label = c.text;
      if (!label.empty() && label.back() == ':') label.pop_back();
      id = dialog.controls[i + 1].id;
    }
    for (const SettingDescriptor& row : kSettingsTable)
      if (id != 0 && row.control == id) rows[label] = &row;
  }
  return rows;
}

// The position in the result is the value the setting stores: with the choices "a;b;c" a default
// of 1 means "b". Null choices give an empty list.
std::vector<std::string> ChoicesOf(const SettingDescriptor& row) {
  std::vector<std::string> entries;
  std::stringstream in(row.choices != nullptr ? row.choices : "");
  std::string entry;
  while (std::getline(in, entry, ';')) entries.push_back(entry);
  return entries;
}

TEST(HelpDocument, EveryRangeAndDefaultItStatesIsTheSettingsTables) {
  const std::string text = ReadDocument(kDocument);
  ASSERT_FALSE(text.empty()) << kDocument;
  const std::map<std::string, const SettingDescriptor*> rows = RowsByLabel();
  // Gathers the rows the document states, so that the loop at the end can find those it leaves
  // out.
  std::set<const SettingDescriptor*> stated;
  // Every "<b>LABEL</b> (VALUES)" of the document.
  for (size_t at = text.find("<b>"); at != std::string::npos; at = text.find("<b>", at + 1)) {
    // The nearest closing tag with a parenthesis may belong to a later bold phrase. The last
    // condition below demands that the first tag after the label is that very one, so a bold word
    // without values is skipped instead of swallowing the text up to the next label.
    const size_t end = text.find("</b> (", at);
    const size_t close = text.find(')', end);
    if (end == std::string::npos || close == std::string::npos || text.find('<', at + 3) != end)
      continue;
    // The opening tag is 3 characters long; the closing tag with its blank and parenthesis is 6.
    // The values run to the first closing parenthesis, so they cannot contain one themselves.
    const std::string label = text.substr(at + 3, end - at - 3);
    const std::string values = text.substr(end + 6, close - end - 6);
    const auto row = rows.find(label);
    if (row == rows.end()) continue;  // a control of the main dialog, with its words around it
    const SettingDescriptor& r = *row->second;
    stated.insert(&r);
    if ((r.flags & kSettingRanged) != 0) {
      int minimum = 0, maximum = 0, value = 0;
      // All three numbers must be read before they are compared; otherwise the zeros above could
      // pass for stated values.
      ASSERT_EQ(std::sscanf(values.c_str(), "%d to %d, default %d", &minimum, &maximum, &value), 3)
          << label << ": " << values;
      EXPECT_EQ(minimum, r.minimum) << label;
      EXPECT_EQ(maximum, r.maximum) << label;
      EXPECT_EQ(value, r.default_value) << label << " (the up-down starts at " << r.start << ")";
    } else if ((r.flags & kSettingColour) != 0) {
      int red = -1, green = -1, blue = -1;
      ASSERT_EQ(std::sscanf(values.c_str(), "default %d,%d,%d", &red, &green, &blue), 3) << label;
      // A colour is stored with red in the lowest byte: 255,128,0 becomes 255 + 128 * 256 = 33023.
      EXPECT_EQ(static_cast<uint32_t>(red | green << 8 | blue << 16),
                static_cast<uint32_t>(r.default_value))
          << label;
    } else if ((r.flags & kSettingChoice) != 0) {
      const std::vector<std::string> entries = ChoicesOf(r);
      // Guards the indexing below. A negative default turns into a huge size_t and fails here too.
      ASSERT_LT(static_cast<size_t>(r.default_value), entries.size());
      // The marker is 10 characters long, and what follows its last occurrence must be the whole
      // name of the default entry.
      EXPECT_EQ(values.substr(values.rfind("; default ") + 10), entries[r.default_value]) << label;
      // Searching backwards from position 0 can only match at the start, so this is a test for a
      // prefix.
      EXPECT_EQ(values.rfind(entries.front(), 0), 0u) << label << " lists from its first entry";
    } else {
      EXPECT_EQ(values, r.default_value != 0 ? "default on" : "default off") << label;
    }
  }
  // Every setting the advanced dialog offers is told of, Framework's unused ones included.
  for (const SettingDescriptor& row : kSettingsTable) {
    // A row with control 0 has no place in the dialog, so the document need not state it here.
    if (row.control != 0) {
      EXPECT_EQ(stated.count(&row), 1u) << row.key << " is not in the help";
    }
  }
}

TEST(HelpDocument, TheMainDialogsDefaultsAreTheSettingsTables) {
  const std::string text = ReadDocument(kDocument);
  auto value = [](const char* key) { return FindSetting(key)->default_value; };
  auto on = [&](const char* key) { return std::string(value(key) != 0 ? "on" : "off"); };
  const uint32_t matt = static_cast<uint32_t>(value("TransitionMattcolour"));
  // The phrases are built from the tables' present values, so a changed default fails until the
  // document follows. The palette's phrase has no closing parenthesis, which lets more words
  // follow the name there.
  const std::string phrases[] = {
      "Defaults: Delay " + std::to_string(value("TransitionDelay")) + ", Pause " +
          std::to_string(value("TransitionPause")) + ".",
      "<b>Dither</b> (default " + on("TransitionDither") + ")",
      "<b>Custom palette</b> (default " + on("TransitionCustompalette") + ")",
      "<b>True color</b> (default " + on("TransitionTruecolour") + ")",
      "<b>Supercompress</b> (default " + on("Supercompress") + ")",
      "<b>Palette</b> (default " +
          std::string(FindStringResource(kStringFirstPaletteName + value("TransitionPalette"))),
      "<b>Default transition</b> (default " +
          std::string(kTransitionTable[value("TransitionType")].name) + ")",
      "<b>Matt color</b> (default " + std::to_string(matt & 0xFF) + "," +
          std::to_string((matt >> 8) & 0xFF) + "," + std::to_string((matt >> 16) & 0xFF) + ")",
  };
  for (const std::string& phrase : phrases)
    EXPECT_NE(text.find(phrase), std::string::npos) << phrase;
}

TEST(HelpDocument, EveryEffectHasItsSectionAndPictureInTheTablesOrder) {
  const std::string text = ReadDocument(kDocument);
  // Every "<h3><a name="ANCHOR" id="ANCHOR"></a>NAME</h3>" of the document.
  std::vector<std::string> names;
  const std::string open = "<h3><a name=\"";
  for (size_t at = text.find(open); at != std::string::npos; at = text.find(open, at + 1)) {
    // The anchor ends at its closing quote; the id must repeat it exactly from that quote on, and
    // the name starts right behind.
    const size_t anchor_end = text.find('"', at + open.size());
    const std::string anchor = text.substr(at + open.size(), anchor_end - at - open.size());
    const std::string middle = "\" id=\"" + anchor + "\"></a>";
    ASSERT_EQ(text.compare(anchor_end, middle.size(), middle), 0) << anchor;
    const size_t name_at = anchor_end + middle.size();
    names.push_back(text.substr(name_at, text.find("</h3>", name_at) - name_at));
    const std::string picture = "gallery/" + anchor + ".png";
    // The section ends at the next heading, so a neighbour's picture does not count. For the last
    // effect next is npos, and substr stops at the end of the text.
    const size_t next = text.find("<h3>", at + 1);
    const std::string section = text.substr(at, next - at);
    EXPECT_NE(section.find("<img src=\"" + picture + "\""), std::string::npos) << names.back();
    EXPECT_TRUE(std::filesystem::is_regular_file(std::string(SEGORA_BINARY_DIR) + "/" + picture))
        << picture;
  }
  std::vector<std::string> table;
  for (const TransitionEntry& entry : kTransitionTable) table.push_back(entry.name);
  // Comparing the whole lists catches a missing, extra, repeated or misplaced effect at once.
  EXPECT_EQ(names, table);
}

// The tool on a template of one's own; its exit status.
int RunTool(const std::string& folder, const std::string& template_text) {
  const std::string in = folder + "/help.in";
  // The temporary stream closes the file at the end of this statement, so the text is on disk
  // before the tool starts.
  std::ofstream(in, std::ios::binary) << template_text;
  const std::string command = "'" + std::string(SEGORA_BINARY_DIR) + "/segora-help' '" + in +
                              "' '" + folder + "/help.html' '" + std::string(SEGORA_BINARY_DIR) +
                              "/gallery' 2>/dev/null";
  const int status = std::system(command.c_str());
  // std::system returns a wait status, not the exit code. The -1 for a run that did not exit
  // normally matches none of the expected values.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(HelpDocument, TheToolRefusesATemplateTheTablesDoNotBearOut) {
  const std::string folder = std::string(SEGORA_BINARY_DIR) + "/test-output/help-tool";
  std::filesystem::create_directories(folder);
  // A complete body with each effect and its picture in the table's order. The first case shows
  // that it is accepted, so a refusal in the others comes from what they change.
  std::string every_effect;
  for (const TransitionEntry& entry : kTransitionTable)
    every_effect += std::string("<!--@effect ") + entry.name + "-->\n<!--@picture-->\n";
  struct Case {
    const char* what;
    std::string text;
    int status;
  };
  const Case cases[] = {
      {"every effect, in order", every_effect + "<!--@setting RandomSeed-->\n", 0},
      {"an unknown setting", every_effect + "<!--@setting RandomSeeds-->\n", 1},
      {"a setting the advanced dialog lacks", every_effect + "<!--@setting TransitionDelay-->\n",
       1},
      {"an unknown directive", every_effect + "<!--@range RandomSeed-->\n", 1},
      {"a directive without its end", every_effect + "<!--@default RandomSeed\n", 1},
      {"an effect left out", every_effect.substr(every_effect.find('\n') + 1), 1},
      {"an effect out of order", "<!--@effect Burp-->\n" + every_effect, 1},
      {"a picture before any effect", "<!--@picture-->\n" + every_effect, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(RunTool(folder, c.text), c.status) << c.what;
}

}  // namespace
}  // namespace segora
