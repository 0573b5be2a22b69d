// SPDX-License-Identifier: MIT
// Services the plug-in's dialogs share: the host they talk to, help through the host, the
// host-chosen look of push buttons, the textured background and transparent labels, colour
// swatch buttons, the animated emblem, choice combos, edits clamped to their up-down's range,
// colour choice through the host, and the About box. All run on the user-interface thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "records/host_records.h"
#include "records/publisher.h"
#include "ui/draw/button_looks.h"
#include "ui/view.h"

namespace segora {

// ---- The host -------------------------------------------------------------------------------

// The HostContext the dialogs use for help and colour requests, and its button-look value,
// which is copied now (the main dialog calls this first when it starts). nullptr forgets both.
// The context must stay valid while it is set.
void SetDialogHost(const HostContext* host);
[[nodiscard]] const HostContext* DialogHost();
// The copied button-look value: 0 leaves push buttons to the system; 2 and 3 select those
// looks, any other non-zero value look 1.
[[nodiscard]] int32_t ButtonLookValue();
// For tests and views that run a dialog without the main dialog.
void SetButtonLookValue(int32_t look);

// ---- Help -----------------------------------------------------------------------------------

inline constexpr const char* kHelpDocument = "SGRWIPE3.HTML";
inline constexpr const char* kHelpErrorText =
    "There has been an error displaying the Help document.";
inline constexpr size_t kHelpReferenceChars = 260;

// Asks the host (OpenHelp) to show "SGRWIPE3.HTML", or "SGRWIPE3.HTML#" + topic when topic is
// not empty, the reference cut to 260 characters. When there is no host or callback, or the host
// returns 0, shows kHelpErrorText over owner. Returns 1 when the host showed it.
int ShowHelp(WindowId owner, const char* topic);

// ---- Colour choice --------------------------------------------------------------------------

// Writes "%d,%d,%d" of the colour's red, green and blue (0x00BBGGRR) into text.
void FormatColourText(uint32_t colour, char* text, size_t capacity);
// Sends ChooseColour to host with a ColourRequest (size, version 4096, the standard palette of
// the current TransitionPalette, depth 24, reference, *colour, owner). Returns 1 and stores the
// colour field as the host left it in *colour when the host returns non-zero; 0 (and *colour
// unchanged) when it returns 0 or host or its callback is null.
[[nodiscard]] int ChooseColourFromHost(const HostContext* host, WindowId owner, uint32_t reference,
                                       uint32_t* colour);

// ---- Button looks ---------------------------------------------------------------------------

// Gives a push button the host's look: the view sends its painting as owner-draw requests from
// now on. Nothing happens when the look value is 0 or the dialog has no such control. 1 when
// the look was given.
int ButtonLook(WindowId dialog, int32_t control);
// The button colours the current view reports.
[[nodiscard]] ButtonColours SystemButtonColours();
// Draws an owner-draw request of a button given the look with ButtonLook (pixels into the
// canvas, the button's text through the view). The request's kDrawSelected bit is the pressed
// state, kDrawDisabled the disabled state. 0 (nothing drawn) when the look value is 0.
int DrawButtonLook(WindowId dialog, const OwnerDrawRequest& request);

// ---- Background and labels ------------------------------------------------------------------

// Paints a kEraseBackground request: the face colour when the screen has fewer than 9 bits per
// pixel or SolidBackground is set, else the background texture (bitmap 7012) tinted towards the
// face colour and tiled from the client area's top-left corner. Returns 1 (the erase counts as
// handled).
int PaintDialogBackground(WindowId dialog, const OwnerDrawRequest& request);
// Answers a kControlColour event: 1 (transparent, window-text colour, hollow brush) for static
// texts and check boxes, 0 for every other control and event.
int ColourStaticControl(const DialogEvent& event);

// ---- Colour swatches ------------------------------------------------------------------------

// Draws a colour button: swatch = the face colour when disabled, else palette entry colour
// (palette of 768 red, green, blue bytes) when depth < 9, else colour itself (0x00BBGGRR). Soft
// 2-pixel raised edge (sunken while pressed), dotted focus frame when focused, and, unless
// disabled, the button's text in white on dark swatches (brightness <= 128) and black otherwise.
int DrawColourSwatch(WindowId dialog, const OwnerDrawRequest& request, const uint8_t* palette,
                     uint32_t colour, int depth);

// ---- The animated emblem --------------------------------------------------------------------

inline constexpr int32_t kEmblemTimer = 99;
inline constexpr uint32_t kEmblemPeriodMs = 60;

// The emblem's state, kept in a memory block whose handle is the control's data.
struct EmblemState {
  ImageHandle strip;  // 24-bit picture strip, blended over the face colour
  int32_t bits;       // 24 once prepared
  int32_t frame;      // current frame
  int32_t frame_count;
  int32_t timer;    // kEmblemTimer
  int32_t running;  // 1 while animating
};

// Prepares the picture strip (data resource 9001) blended over the face colour, resizes the
// control to (frame size + 2) squared, starts timer 99 every 60 ms and keeps the state with the
// control. 0 when any step fails (the emblem then stays blank and nothing is left allocated).
int StartEmblem(WindowId dialog, int32_t control);
// Timer event of the dialog: 1 (handled, the control repainted) for timer 99 while the emblem
// of control is running, 0 otherwise.
int TickEmblem(WindowId dialog, int32_t control, int32_t timer);
// Owner drawing of the emblem control: the face colour, a 1-pixel shadow frame unless
// SolidBackground is set, the current frame 1 pixel in from the top-left corner; then the next
// frame becomes current (every repaint moves it on, paused or not). 0 when there is no state.
int DrawEmblem(WindowId dialog, const OwnerDrawRequest& request);
int PauseEmblem(WindowId dialog, int32_t control);
int ResumeEmblem(WindowId dialog, int32_t control);
// Kills the timer and releases the strip and the state.
int StopEmblem(WindowId dialog, int32_t control);
// A copy of the emblem's state; 0 when the control has none.
[[nodiscard]] int ReadEmblemState(WindowId dialog, int32_t control, EmblemState* state);

// ---- Choice combos and ranged edits ---------------------------------------------------------

// Empties the combo and adds the ";"-separated entries of choices in order, each cut to 260
// characters; empty entries (runs of ";", a trailing ";") add nothing. Returns the number added.
int32_t FillChoiceCombo(WindowId dialog, int32_t combo, const char* choices);
// Sets up-down's range and position from its own text "%d,%d,%d" (minimum, maximum, start
// position): the range when both the minimum is not -32767 and the maximum not 32767, the
// position when it is not -32767, values the text lacks counting as those.
void ApplyUpDownText(WindowId dialog, int32_t updown);
// The range of the up-down of edit (id edit + 10000) read from its text "%d,%d,%d"; 0..100 for
// what the text does not give.
void ClampRangeOf(WindowId dialog, int32_t edit, int32_t* minimum, int32_t* maximum);
// Writes value, raised to the minimum and then lowered to the maximum, as an unsigned number.
int SetClampedEditValue(WindowId dialog, int32_t edit, int32_t value);
// The edit's number (signed when the minimum is negative, else unsigned; empty or unreadable
// reads 0) raised to the minimum and then lowered to the maximum.
[[nodiscard]] int32_t ClampedEditValue(WindowId dialog, int32_t edit);

// ---- Small helpers --------------------------------------------------------------------------

// The file name with extension of a path: what follows its last "\", "/" or ":".
[[nodiscard]] const char* FileNamePart(const char* path);

// ---- About box ------------------------------------------------------------------------------

inline constexpr const char* kAboutTitle = "Segora #3 Plugin";
inline constexpr const char* kWebPageAddress = kPublisherWebPage;
inline constexpr const char* kBrowserErrorText =
    "There has been an error accessing your web browser.";

// Runs the About box (template 8900) modally over owner; returns its result.
int32_t AboutBox(WindowId owner);

}  // namespace segora
