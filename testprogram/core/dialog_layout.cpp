// SPDX-License-Identifier: MIT
#include "dialog_layout.h"

#include <iterator>

namespace morvane::dialog {

namespace {

// The rows of dialog_layout.inc as this table's entries. OK and Cancel are the system's ids.
constexpr int IDOK = kIdOk;
constexpr int IDCANCEL = kIdCancel;
// Each row becomes one braced Control with a trailing comma, so rows need no separators in the
// .inc. The kind argument lands behind ControlKind::, so it must be a bare enumerator name.
#define MORVANE_CONTROL(kind, text, id, x, y, w, h, hidden) \
    {id, ControlKind::kind, text, {x, y, w, h}, hidden},
#define MORVANE_HIDDEN_DEFAULT_BUTTON(text, id, x, y, w, h) \
    MORVANE_CONTROL(DefaultPushButton, text, id, x, y, w, h, true)
#define MORVANE_HIDDEN_BUTTON(text, id, x, y, w, h) \
    MORVANE_CONTROL(PushButton, text, id, x, y, w, h, true)
#define MORVANE_BUTTON(text, id, x, y, w, h) \
    MORVANE_CONTROL(PushButton, text, id, x, y, w, h, false)
#define MORVANE_EDIT(id, x, y, w, h) MORVANE_CONTROL(EditBox, "", id, x, y, w, h, false)
#define MORVANE_LABEL(text, id, x, y, w, h) MORVANE_CONTROL(StaticText, text, id, x, y, w, h, false)
#define MORVANE_PLAIN_LABEL MORVANE_LABEL
#define MORVANE_ICON(id, x, y, w, h) MORVANE_CONTROL(Icon, "", id, x, y, w, h, false)
#define MORVANE_GROUP_DEFAULT_BUTTON(text, id, x, y, w, h) \
    MORVANE_CONTROL(DefaultPushButton, text, id, x, y, w, h, false)

// The header has already included the same .inc; this second pass defines a row selector so that
// the rows expand through the macros above.
constexpr Control kMainControls[] = {
#define MORVANE_MAIN_DIALOG_ROWS
#include "dialog_layout.inc"
#undef MORVANE_MAIN_DIALOG_ROWS
};

constexpr Control kAboutControls[] = {
#define MORVANE_ABOUT_DIALOG_ROWS
#include "dialog_layout.inc"
#undef MORVANE_ABOUT_DIALOG_ROWS
};

// Windows' MulDiv: the product divided and rounded half away from zero.
int MulDiv(int value, int numerator, int denominator) {
    // Widened before multiplying, so a large product cannot overflow int.
    const long long product = static_cast<long long>(value) * numerator;
    // Needs a positive denominator; ToPixels passes 4 and 8. 7 * 6 / 4 gives (42 + 2) / 4 = 11,
    // and -7 gives (-42 - 2) / 4 = -11.
    const long long half = denominator / 2;
    return static_cast<int>(product >= 0 ? (product + half) / denominator
                                         : (product - half) / denominator);
}

}  // namespace

// The count is taken from the table itself, so adding a row needs no change here.
const DialogTemplate kMainDialog{IDD_TESTMORVANEDLL_DIALOG,
                                 MORVANE_MAIN_DIALOG_CAPTION,
                                 {MORVANE_MAIN_DIALOG_RECT},
                                 kMainControls,
                                 std::size(kMainControls)};
const DialogTemplate kAboutDialog{IDD_ABOUTBOX,
                                  MORVANE_ABOUT_DIALOG_CAPTION,
                                  {MORVANE_ABOUT_DIALOG_RECT},
                                  kAboutControls,
                                  std::size(kAboutControls)};

const DefaultPath kDefaultPaths[5] = {
    {kIdLoadPath, "C:\\mva\\Scripts\\testload.lst"},
    {kIdSavePath, "C:\\mva\\Scripts\\testsave.lst"},
    {kIdAppendPath, "C:\\mva\\Scripts\\testappend.lst"},
    {kIdXmlPath, "C:\\mva\\Scripts\\testxml.xml"},
    {kIdCsvPath, "C:\\mva\\Scripts\\testcsv.csv"},
};

// Position and size are rounded separately, so a right edge can differ from rounding x + width.
// With baseX 6, x = 1 and width = 1 each give 2, ending at 4, while 2 units alone give 3.
PixelRect ToPixels(const DialogRect& rect, int baseX, int baseY) {
    return {MulDiv(rect.x, baseX, 4), MulDiv(rect.y, baseY, 8), MulDiv(rect.width, baseX, 4),
            MulDiv(rect.height, baseY, 8)};
}

// Dividing by 26 gives twice the average width, and adding 1 before halving rounds it. An advance
// of 338 gives 13, then 14 / 2 = 7.
int HorizontalBaseUnit(int advanceOf52Letters) {
    return (advanceOf52Letters / 26 + 1) / 2;
}

// An odd gap puts the extra pixel before the icon: client 37 and icon 32 give 6 / 2 = 3. An icon
// larger than the client area can get a negative position.
Point MinimisedIconPosition(int clientWidth, int clientHeight, int iconWidth, int iconHeight) {
    return {(clientWidth - iconWidth + 1) / 2, (clientHeight - iconHeight + 1) / 2};
}

}  // namespace morvane::dialog
