// SPDX-License-Identifier: MIT
// The test program's dialogs as data: every control of the main dialog and of the About box
// with its id, kind, text and place in dialog units, in template order (also the tab order),
// the default paths and the texts. Every front end builds its windows from these tables.
#pragma once

#include <cstddef>

#include "dialog_controls.h"
#include "dialog_layout.inc"
#include "resource.h"

namespace morvane::dialog {

enum class ControlKind {
    DefaultPushButton,
    PushButton,
    EditBox,
    StaticText,
    Icon,
};

struct DialogRect {
    int x, y, width, height;
};

struct Control {
    int id;  // kNoId for statics that have none
    ControlKind kind;
    const char* text;
    DialogRect rect;
    bool hidden;
};

inline constexpr int kNoId = IDC_STATIC;
static_assert(kNoId == kNoBox);

// Control ids of the main dialog (OK and Cancel are the system's 1 and 2).
enum ControlId : int {
    kIdOk = 1,
    kIdCancel = 2,
    kIdOpen = IDC_OPEN,
    kIdClose = IDC_CLOSE,
    kIdFileLoad = IDC_FILE_LOAD,
    kIdLoadPath = IDC_LOAD_PATH,
    kIdFileSave = IDC_FILE_SAVE,
    kIdSavePath = IDC_SAVE_PATH,
    kIdFileAppend = IDC_FILE_APPEND,
    kIdAppendPath = IDC_APPEND_PATH,
    kIdCsvImport = IDC_CSV_IMPORT,
    kIdCsvPath = IDC_CSV_PATH,
    kIdXmlExport = IDC_XML_EXPORT,
    kIdXmlPath = IDC_XML_PATH,
    kIdClearAll = IDC_CLEAR_ALL,
    kIdLogicalAddress = IDC_LOGICAL_ADDRESS,
    kIdLog = IDC_LOG,
    kIdDllVersion = IDC_DLL_VERSION,
    kIdSwVersion = IDC_SW_VERSION,
};

struct DialogTemplate {
    int id;
    const char* caption;
    DialogRect size;  // x and y unused
    const Control* controls;
    std::size_t controlCount;
};

extern const DialogTemplate kMainDialog;   // template 102
extern const DialogTemplate kAboutDialog;  // template 100

// The dialog font is "MS Sans Serif" at this size; other toolkits stand in a sans-serif face.
inline constexpr int kDialogFontPoints = 8;
inline constexpr int kIconId = IDR_MAINFRAME;
inline constexpr const char* kAboutMenuText = MORVANE_ABOUT_MENU_TEXT;
// The system-menu command that opens the About box.
inline constexpr unsigned kAboutCommandId = IDM_ABOUTBOX;

// True for a system command that opens the About box (the low four bits are the system's own).
constexpr bool IsAboutCommand(unsigned commandId) {
    return (commandId & 0xFFF0u) == kAboutCommandId;
}

struct DefaultPath {
    int boxId;
    const char* text;
};

// Put into the path boxes when the dialog opens, in this order.
extern const DefaultPath kDefaultPaths[5];

// Dialog units to pixels, the way Windows maps them from the dialog font: `baseX` is the
// average width of the 52 Latin letters, `baseY` the font height; x * baseX / 4 and
// y * baseY / 8, rounded to the nearest pixel.
struct PixelRect {
    int x, y, width, height;
    bool operator==(const PixelRect& other) const {
        return x == other.x && y == other.y && width == other.width && height == other.height;
    }
};
PixelRect ToPixels(const DialogRect& rect, int baseX, int baseY);

// The horizontal base unit from the total advance of "A".."Z" "a".."z", as Windows rounds it.
int HorizontalBaseUnit(int advanceOf52Letters);

// The icon's place when the minimised dialog paints it: centred in the client area.
struct Point {
    int x, y;
};
Point MinimisedIconPosition(int clientWidth, int clientHeight, int iconWidth, int iconHeight);

}  // namespace morvane::dialog
