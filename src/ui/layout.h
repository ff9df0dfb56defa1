#pragma once

#include <span>
#include <string_view>

#include "base/version.h"
#include "ui/twips.h"

// The three windows as the toolkits build them: captions, controls, their texts and
// places in twips. Both shells lay their windows out from these tables.
namespace orvane {

enum class ControlKind {
  Label,        // text, wrapped at its width
  Button,       // push button; "&" marks the access letter
  CheckBox,     // check box that ticks itself on a click
  PackageList,  // names of package files, one selectable
  ListBox,      // lines of text, one selectable
  Picture,      // a picture stretched to the control; reports clicks
  TextBox,      // multi-line text, read only
};

struct ControlLayout {
  std::string_view name;
  ControlKind kind;
  std::string_view text;
  Rect twips;
  // The width the control may grow to where the font needs it for its text (0: fixed).
  int growTwips = 0;
};

struct WindowLayout {
  std::string_view name;
  std::string_view caption;
  int clientWidthTwips;
  int clientHeightTwips;
  std::span<const ControlLayout> controls;  // in tab order
};

inline constexpr std::string_view kForm1Caption =
    "Orvane DLC Manager " ORVANE_DISPLAY_VERSION " by Telmar";
inline constexpr std::string_view kDescriptionPlaceholder = "Text1";

inline constexpr ControlLayout kForm1Controls[] = {
    {"Label1", ControlKind::Label, "Select a Package to Install:", {240, 240, 2775, 255}},
    {"FileInstall", ControlKind::PackageList, "", {120, 600, 4215, 2235}},
    {"cmdInstall", ControlKind::Button, "&Install", {120, 2880, 4215, 375}},
    {"Label4", ControlKind::Label, "Select a Package to UnInstall:", {120, 3360, 2775, 255}},
    {"fileUninstall", ControlKind::PackageList, "", {120, 3720, 4215, 2235}},
    // The column has room up to the right-hand controls.
    {"chkFilesOnly",
     ControlKind::CheckBox,
     "Remove Files ONLY (Leave ini entries)",
     {120, 6000, 3375, 255},
     4215},
    {"cmdUnInstall", ControlKind::Button, "&UnInstall", {120, 6240, 4215, 375}},
    {"Label3", ControlKind::Label, "Preview: (Click to Enlarge)", {4440, 240, 2775, 255}},
    {"imgPrev", ControlKind::Picture, "", {4440, 600, 4335, 2430}},
    {"Label2", ControlKind::Label, "Package Description:", {4440, 3120, 2775, 255}},
    {"txtDesc", ControlKind::TextBox, kDescriptionPlaceholder, {4440, 3360, 4335, 2595}},
    {"cmdChar", ControlKind::Button, "Character Sorting Tool", {4680, 6240, 3855, 375}},
    // Beside the preview's heading, right-aligned with the preview.
    {"cmdAdd", ControlKind::Button, "&Add package...", {7335, 180, 1440, 375}},
    // Between the description and the sorter's button: what needs attention.
    {"lblAttention", ControlKind::Label, "", {4440, 5985, 4335, 255}},
    // A row of its own under the window's first layout.
    {"cmdReapply", ControlKind::Button, "&Re-apply packages", {120, 6720, 4215, 375}},
    {"cmdRestore", ControlKind::Button, "Restore the game's &originals", {4680, 6720, 3855, 375}},
};
inline constexpr WindowLayout kForm1Layout = {"Form1", kForm1Caption, 8910, 7170, kForm1Controls};

inline constexpr ControlLayout kFrmCharControls[] = {
    {"Label1",
     ControlKind::Label,
     "Characters with a higher value appear further away from CyberZero in the dlc character "
     "slots.  Characters with a lower value appear closer to him.  Likewise costume numbers of a "
     "lower value appear first and those with a higher value appear last.",
     {120, 120, 7215, 855}},
    {"Label2",
     ControlKind::Label,
     "Click on a character to edit it's ID number.",
     {240, 1080, 3855, 375}},
    {"lstChar", ControlKind::ListBox, "", {240, 1440, 6735, 6885}},
    {"cmdLoad", ControlKind::Button, "Load Character List", {240, 8520, 1815, 375}},
    {"cmdSave", ControlKind::Button, "Save Character List", {5160, 8520, 1815, 375}},
};
inline constexpr WindowLayout kFrmCharLayout = {"frmChar", "Character Content ID Sorter", 7170,
                                                8985, kFrmCharControls};

// The enlarged preview takes its size from the screen (EnlargedPreviewGeometry); its
// caption is never seen.
inline constexpr std::string_view kFrmImgPrevCaption = "Form2";

// The control of that name; a name the table lacks is a mistake of the program.
const ControlLayout& Control(const WindowLayout& window, std::string_view name);

// The control's rectangle in pixels at dpi. One that would reach beyond the client
// area's right edge ends as far from it as it begins from the left edge. A label ends
// above the control below it, so that its background never covers that one's border.
Rect ControlPixels(const WindowLayout& window, const ControlLayout& control, int dpi);

// The dpi to lay window out at, on a screen of dpi whose work area is workArea, when
// its frame adds frameWidth × frameHeight pixels to the client area: dpi itself when
// the window fits, else the highest lower one at which it does, so that no control
// lies off the screen.
int FittingDpi(const WindowLayout& window, int dpi, const Rect& workArea, int frameWidth,
               int frameHeight);

// Where a window of size width × height placed at (left, top) goes so that it lies in
// workArea as far as it can: moved left and up, never beyond the top-left corner.
Rect KeepInWorkArea(const Rect& window, const Rect& workArea);

// The width of control at dpi for a text needing textWidth pixels: the layout's width,
// grown towards growTwips where the text needs it.
int ControlWidthForText(const ControlLayout& control, int textWidth, int dpi);

}  // namespace orvane
