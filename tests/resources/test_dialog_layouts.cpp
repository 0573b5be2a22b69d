// SPDX-License-Identifier: MIT
// The dialog templates as layouts: what every template must satisfy (controls inside the dialog
// and apart from each other, unique ids, every up-down right after its edit and its range
// holding the setting's default), and every control the dialog logic addresses present with the
// kind the logic expects.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "resources/dialog_templates.h"
#include "settings/settings_table.h"

namespace segora {
namespace {

using K = ControlKind;

// The general rules run over this list, so a new template has to be added here before its controls
// are checked for bounds, overlap, ids and font.
const DialogTemplate* const kTemplates[] = {&kMainDialogTemplate, &kOverrideDialogTemplate,
                                            &kAdvancedDialogTemplate, &kAboutBoxTemplate,
                                            &kMessageBoxTemplate};

// A combo box's height is that of its drop-down list; closed, it takes an edit's height.
constexpr int kClosedComboHeight = 12;

// The rectangle is half-open: right and bottom are the first coordinates past the control, so two
// boxes that only share an edge do not overlap.
struct Box {
  int left, top, right, bottom;
};

// A combo box at y 40 with a template height of 100 gets a bottom of 52, not 140. Without this,
// its drop-down list would count as covering the controls below it.
Box BoxOf(const ControlTemplate& c) {
  const int height = c.kind == K::kComboBox ? kClosedComboHeight : c.height;
  return {c.x, c.y, c.x + c.width, c.y + height};
}

// The comparisons are strict so that touching edges pass. With a spanning x 0 to 10 and b spanning
// 10 to 20, b.left < a.right is 10 < 10, which is false. Every up-down depends on this, because it
// starts exactly at the right edge of its edit.
bool Overlap(const Box& a, const Box& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// Builds the label for failure messages, such as 1000: control 7 "Help". A null text is replaced
// by an empty string because appending a null pointer to a std::string is undefined.
std::string Name(const DialogTemplate& t, const ControlTemplate& c) {
  return std::to_string(t.id) + ": control " + std::to_string(c.id) + " \"" +
         (c.text != nullptr ? c.text : "") + "\"";
}

// Returns the first match as a pointer into the template's own array, or null when there is none.
// Callers rely on both properties: they step to the neighbouring control with c[-1], and they
// detect duplicates by comparing addresses.
const ControlTemplate* FindById(const DialogTemplate& t, int32_t id) {
  for (int32_t i = 0; i < t.control_count; ++i)
    if (t.controls[i].id == id) return &t.controls[i];
  return nullptr;
}

TEST(DialogLayout, TemplatesKeepTheirIdsCaptionsAndFont) {
  // The views and the hosts' scripts find the dialogs by these; the override caption is the
  // format the entry's name goes into.
  struct Named {
    const DialogTemplate* dialog;
    int32_t id;
    const char* caption;
  };
  const Named named[] = {
      {&kMainDialogTemplate, 1000, "Segora #3"},
      {&kOverrideDialogTemplate, 1001, "Transition override [ %s ]"},
      {&kAdvancedDialogTemplate, 1002, "Advanced"},
  };
  for (const Named& n : named) {
    EXPECT_EQ(n.dialog->id, n.id);
    EXPECT_STREQ(n.dialog->caption, n.caption);
  }
  // Dialog units scale with the dialog's font, so another face or size would resize every control
  // on screen even though the template's coordinates stayed the same.
  for (const DialogTemplate* t : kTemplates) {
    EXPECT_STREQ(t->font_face, "MS Sans Serif") << t->id;
    EXPECT_EQ(t->font_size, 8) << t->id;
  }
}

TEST(DialogLayout, EveryControlLiesInsideItsDialogApartFromTheOthers) {
  for (const DialogTemplate* t : kTemplates) {
    // A template with no controls would pass the loop below without checking anything.
    ASSERT_GT(t->control_count, 0) << t->id;
    for (int32_t i = 0; i < t->control_count; ++i) {
      const ControlTemplate& c = t->controls[i];
      const Box box = BoxOf(c);
      EXPECT_GT(c.width, 0) << Name(*t, c);
      EXPECT_GT(c.height, 0) << Name(*t, c);
      EXPECT_GE(box.left, 0) << Name(*t, c);
      EXPECT_GE(box.top, 0) << Name(*t, c);
      EXPECT_LE(box.right, t->width) << Name(*t, c);
      // Equality is allowed because bottom lies one past the control. For a combo box this is the
      // closed height, so its list may drop below the dialog's edge.
      EXPECT_LE(box.bottom, t->height) << Name(*t, c);
      // Starting at i + 1 compares each pair once and never a control with itself. Three controls
      // give the pairs 0-1, 0-2 and 1-2.
      for (int32_t j = i + 1; j < t->control_count; ++j)
        EXPECT_FALSE(Overlap(box, BoxOf(t->controls[j])))
            << Name(*t, c) << " overlaps " << Name(*t, t->controls[j]);
    }
  }
}

TEST(DialogLayout, IdsAreUniqueAndOnlyLabelsGoUnaddressed) {
  for (const DialogTemplate* t : kTemplates) {
    for (int32_t i = 0; i < t->control_count; ++i) {
      const ControlTemplate& c = t->controls[i];
      // Controls without a positive id may share one, since nothing looks them up, but only static
      // labels are allowed to do so.
      if (c.id <= 0) {
        EXPECT_EQ(c.kind, K::kStatic) << Name(*t, c);
        continue;
      }
      // The addresses are compared, not the ids. If controls 3 and 7 both had id 100, the lookup
      // would return control 3 for either, so the check would pass at index 3 and fail at index 7.
      EXPECT_EQ(FindById(*t, c.id), &c) << "duplicate id in " << Name(*t, c);
    }
  }
}

TEST(DialogLayout, EveryUpDownFollowsItsEditAndStartsInsideItsRange) {
  int updowns = 0;
  for (const DialogTemplate* t : kTemplates) {
    for (int32_t i = 0; i < t->control_count; ++i) {
      const ControlTemplate& u = t->controls[i];
      if (u.kind != K::kUpDown) continue;
      // Counted before any check so that the total at the end shows whether the loop found
      // up-downs at all.
      ++updowns;
      // An up-down attaches to the control before it, which must be its edit.
      ASSERT_GT(i, 0) << Name(*t, u);
      const ControlTemplate& edit = t->controls[i - 1];
      EXPECT_EQ(edit.kind, K::kEdit) << Name(*t, u);
      // The fixed offset lets other code get from an edit's id to its up-down without a second
      // table, as the settings test below does.
      EXPECT_EQ(u.id, edit.id + kUpDownIdOffset) << Name(*t, u);
      EXPECT_EQ(u.x, edit.x + edit.width) << Name(*t, u);
      EXPECT_EQ(u.y, edit.y) << Name(*t, u);
      EXPECT_EQ(u.height, edit.height) << Name(*t, u);
      if (u.text == nullptr || u.text[0] == '\0') continue;  // the range is set at run time
      int minimum = 0, maximum = 0, start = 0;
      // sscanf returns the number of fields it converted, so 3 means the whole triple was read.
      // "4,256,20" gives a minimum of 4, a maximum of 256 and a start of 20.
      ASSERT_EQ(std::sscanf(u.text, "%d,%d,%d", &minimum, &maximum, &start), 3) << Name(*t, u);
      EXPECT_LT(minimum, maximum) << Name(*t, u);
      EXPECT_GE(start, minimum) << Name(*t, u);
      EXPECT_LE(start, maximum) << Name(*t, u);
    }
  }
  // Guards against a pass that checked nothing: at least five up-downs must have gone through the
  // loop.
  EXPECT_GT(updowns, 4);
}

TEST(DialogLayout, EverySettingsRowOfTheAdvancedDialogHasItsLabelAndARangeForItsDefault) {
  const DialogTemplate& t = kAdvancedDialogTemplate;
  for (int i = 0; i < kSettingsCount; ++i) {
    const SettingDescriptor& row = kSettingsTable[i];
    // A control of 0 marks a setting that has no control in this dialog.
    if (row.control == 0) continue;
    // Adds the setting's key to each failure in this pass of the loop, which is why the checks
    // below carry no message of their own.
    SCOPED_TRACE(row.key);
    const ControlTemplate* c = FindById(t, row.control);
    ASSERT_NE(c, nullptr);
    if (c->kind == K::kCheckBox) {
      EXPECT_GT(std::strlen(c->text), 0u);  // a check box is its own label
      continue;
    }
    // Every other row is led by its label, the static right before it.
    ASSERT_GT(c - t.controls, 0);
    // The index -1 is valid only because the assertion above has ruled out the first control of
    // the array.
    const ControlTemplate& label = c[-1];
    EXPECT_EQ(label.kind, K::kStatic);
    ASSERT_NE(label.text, nullptr);
    // Requires some text besides the colon, and also keeps the length - 1 index below from
    // wrapping around on an empty string.
    ASSERT_GT(std::strlen(label.text), 1u);
    EXPECT_EQ(label.text[std::strlen(label.text) - 1], ':');
    EXPECT_LE(label.x + label.width, c->x);
    // Colour and choice rows end here, because only ranged settings have an up-down.
    if ((row.flags & kSettingRanged) == 0) continue;
    const ControlTemplate* updown = FindById(t, row.control + kUpDownIdOffset);
    ASSERT_NE(updown, nullptr);
    int minimum = 0, maximum = 0, start = 0;
    ASSERT_EQ(std::sscanf(updown->text, "%d,%d,%d", &minimum, &maximum, &start), 3);
    // The dialog shows the stored value; the built-in one must be one it can show.
    EXPECT_GE(row.default_value, minimum);
    // The start value in the text plays no part. A range of "10,250,100" with a default of 150
    // passes, since 150 lies between 10 and 250.
    EXPECT_LE(row.default_value, maximum);
  }
}

TEST(DialogLayout, EveryControlTheDialogLogicAddressesExistsWithItsKind) {
  struct Addressed {
    const DialogTemplate* dialog;
    int32_t id;
    ControlKind kind;
    const char* text;  // nullptr: written when the dialog starts
  };
  // A null text skips the comparison, while "" demands a text that is present and empty, because
  // EXPECT_STREQ treats a null pointer and an empty string as different.
  const Addressed addressed[] = {
      {&kMainDialogTemplate, kMainBuild, K::kDefaultButton, "Build"},
      {&kMainDialogTemplate, kMainCancel, K::kPushButton, "Cancel"},
      {&kMainDialogTemplate, kMainHelp, K::kPushButton, "Help"},
      {&kMainDialogTemplate, kMainAdd, K::kPushButton, "&Add"},
      {&kMainDialogTemplate, kMainPaste, K::kPushButton, "&Paste"},
      {&kMainDialogTemplate, kMainTrueColour, K::kCheckBox, "Tr&ue color"},
      {&kMainDialogTemplate, kMainPauseEdit, K::kEdit, ""},
      {&kMainDialogTemplate, kMainDelayEdit, K::kEdit, ""},
      {&kMainDialogTemplate, kMainAdvanced, K::kPushButton, "Ad&vanced"},
      {&kMainDialogTemplate, kMainMattColour, K::kOwnerDrawButton, nullptr},
      {&kMainDialogTemplate, kMainDefaultTransition, K::kComboBox, ""},
      {&kMainDialogTemplate, kMainPalette, K::kComboBox, ""},
      {&kMainDialogTemplate, kMainCustomPalette, K::kCheckBox, "&Custom palette"},
      {&kMainDialogTemplate, kMainDither, K::kCheckBox, "&Dither"},
      {&kMainDialogTemplate, kMainRemove, K::kPushButton, "&Remove"},
      {&kMainDialogTemplate, kMainImageList, K::kListBox, ""},
      {&kMainDialogTemplate, kMainEmblem, K::kOwnerDrawButton, ""},
      {&kMainDialogTemplate, kMainAbout, K::kPushButton, "A&bout"},
      {&kMainDialogTemplate, kMainSupercompress, K::kCheckBox, "&Supercompress"},
      {&kMainDialogTemplate, kMainTest, K::kPushButton, "&Test"},
      {&kMainDialogTemplate, kMainPauseUpDown, K::kUpDown, nullptr},
      {&kMainDialogTemplate, kMainDelayUpDown, K::kUpDown, nullptr},
      {&kOverrideDialogTemplate, kButtonOk, K::kPushButton, "OK"},
      {&kOverrideDialogTemplate, kButtonCancel, K::kPushButton, "Cancel"},
      {&kOverrideDialogTemplate, kButtonHelp, K::kPushButton, "Help"},
      {&kOverrideDialogTemplate, kOverridePreview, K::kOwnerDrawButton, ""},
      {&kOverrideDialogTemplate, kOverrideTransition, K::kComboBox, ""},
      {&kOverrideDialogTemplate, kOverrideDelayEdit, K::kEdit, ""},
      {&kOverrideDialogTemplate, kOverridePauseEdit, K::kEdit, ""},
      {&kAdvancedDialogTemplate, kButtonOk, K::kPushButton, "OK"},
      {&kAdvancedDialogTemplate, kButtonCancel, K::kPushButton, "Cancel"},
      {&kAdvancedDialogTemplate, kButtonHelp, K::kPushButton, "Help"},
  };
  for (const Addressed& a : addressed) {
    const ControlTemplate* c = FindById(*a.dialog, a.id);
    // Ends the whole test when a control is missing. The style checks at the end dereference their
    // lookups without a null check, which works because each of those controls is also listed in
    // this table.
    ASSERT_NE(c, nullptr) << a.dialog->id << ": control " << a.id;
    EXPECT_EQ(c->kind, a.kind) << a.dialog->id << ": control " << a.id;
    if (a.text != nullptr) {
      EXPECT_STREQ(c->text, a.text) << a.dialog->id << ": control " << a.id;
    }
  }
  // The fields are led by their labels, each the static right before its control.
  struct Labelled {
    const DialogTemplate* dialog;
    int32_t id;
    const char* label;
  };
  // The order of controls in the template matters here: moving a label away from its field fails
  // the check even if both keep their positions on screen.
  const Labelled labelled[] = {
      {&kMainDialogTemplate, kMainDelayEdit, "Delay:"},
      {&kMainDialogTemplate, kMainPauseEdit, "Pause:"},
      {&kMainDialogTemplate, kMainPalette, "Palette:"},
      {&kMainDialogTemplate, kMainDefaultTransition, "Default transition:"},
      {&kMainDialogTemplate, kMainMattColour, "Matt color:"},
      {&kOverrideDialogTemplate, kOverrideDelayEdit, "Delay:"},
      {&kOverrideDialogTemplate, kOverridePauseEdit, "Pause:"},
      {&kOverrideDialogTemplate, kOverrideTransition, "Transition:"},
  };
  for (const Labelled& l : labelled) {
    const ControlTemplate* c = FindById(*l.dialog, l.id);
    ASSERT_NE(c, nullptr) << l.label;
    ASSERT_GT(c - l.dialog->controls, 0) << l.label;
    EXPECT_EQ(c[-1].kind, K::kStatic) << l.label;
    EXPECT_STREQ(c[-1].text, l.label);
  }
  // The owner-drawn list needs the notifications and the scroll bar the logic relies on.
  const ControlTemplate* list = FindById(kMainDialogTemplate, kMainImageList);
  const uint32_t list_style = kStyleOwnerDraw | kStyleNotify | kStyleVScroll;
  // Comparing with the full mask requires all the styles together; testing the masked value for
  // non-zero would accept any one of them.
  EXPECT_EQ(list->style & list_style, list_style);
  // The number edits take digits only.
  for (int32_t edit : {kMainPauseEdit, kMainDelayEdit})
    EXPECT_NE(FindById(kMainDialogTemplate, edit)->style & kStyleDigitsOnly, 0u) << edit;
  // These two edits belong to the override dialog, so they are looked up in that template and not
  // in the main one.
  for (int32_t edit : {kOverrideDelayEdit, kOverridePauseEdit})
    EXPECT_NE(FindById(kOverrideDialogTemplate, edit)->style & kStyleDigitsOnly, 0u) << edit;
  // The preview is a button only so that it can be owner-drawn; being disabled, it takes no clicks
  // or keyboard focus.
  EXPECT_NE(FindById(kOverrideDialogTemplate, kOverridePreview)->style & kStyleDisabled, 0u);
}

}  // namespace
}  // namespace segora
