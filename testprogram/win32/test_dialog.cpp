// SPDX-License-Identifier: MIT
#include "test_dialog.h"

#include "about_dialog.h"
#include "dialog_layout.h"
#include "framework/win_app.h"
#include "resource.h"

namespace layout = morvane::dialog;

// clang-format off
BEGIN_MESSAGE_MAP(CTestDialog, CDialog)
ON_WM_SYSCOMMAND()
ON_WM_PAINT()
ON_WM_QUERYDRAGICON()
ON_BN_CLICKED(IDC_OPEN, &CTestDialog::OnOpen)
ON_BN_CLICKED(IDC_FILE_LOAD, &CTestDialog::OnFileLoad)
ON_BN_CLICKED(IDC_FILE_SAVE, &CTestDialog::OnFileSave)
ON_BN_CLICKED(IDC_FILE_APPEND, &CTestDialog::OnFileAppend)
ON_BN_CLICKED(IDC_CSV_IMPORT, &CTestDialog::OnCsvImport)
ON_BN_CLICKED(IDC_XML_EXPORT, &CTestDialog::OnXmlExport)
ON_BN_CLICKED(IDC_CLEAR_ALL, &CTestDialog::OnClearAll)
ON_BN_CLICKED(IDC_DLL_VERSION, &CTestDialog::OnDllVersion)
ON_BN_CLICKED(IDC_SW_VERSION, &CTestDialog::OnSwVersion)
ON_BN_CLICKED(IDC_CLOSE, &CTestDialog::OnClose)
END_MESSAGE_MAP()
// clang-format on

const CTestDialog::BoxBinding CTestDialog::kBoxBindings[7] = {
    {IDC_LOGICAL_ADDRESS, &CTestDialog::m_logicalAddress},
    {IDC_LOG, &CTestDialog::m_log},
    {IDC_SAVE_PATH, &CTestDialog::m_savePath},
    {IDC_XML_PATH, &CTestDialog::m_xmlPath},
    {IDC_APPEND_PATH, &CTestDialog::m_appendPath},
    {IDC_CSV_PATH, &CTestDialog::m_csvPath},
    {IDC_LOAD_PATH, &CTestDialog::m_loadPath},
};

// Keeps a reference to the library functions, so they must outlive the dialog. The icon is loaded
// before a window exists, and OnInitDialog, OnPaint and OnQueryDragIcon share the one handle.
CTestDialog::CTestDialog(const morvane::LibraryFunctions& library, CWnd* parent)
    : CDialog(IDD_TESTMORVANEDLL_DIALOG, parent),
      m_library(library),
      m_hIcon(::LoadIconA(AfxGetInstanceHandle(), MAKEINTRESOURCEA(IDR_MAINFRAME))) {}

CTestDialog::~CTestDialog() = default;

// Ties the edit members to their controls from kBoxBindings. BoxOf searches the same table, so a
// box added there is bound and can be found by its id.
void CTestDialog::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    for (const BoxBinding& binding : kBoxBindings) {
        DDX_Control(pDX, binding.id, this->*binding.member);
    }
}

BOOL CTestDialog::OnInitDialog() {
    CDialog::OnInitDialog();

    // FALSE asks for this window's own copy of the system menu, which can be changed without
    // touching other windows. Without a menu or a text for the item, the dialog opens with no
    // About entry.
    HMENU systemMenu = GetSystemMenu(FALSE);
    char aboutText[64] = "";
    if (systemMenu != nullptr &&
        ::LoadStringA(AfxGetInstanceHandle(), IDS_ABOUTBOX, aboutText, sizeof aboutText) > 0) {
        ::AppendMenuA(systemMenu, MF_SEPARATOR, 0, nullptr);
        ::AppendMenuA(systemMenu, MF_STRING, IDM_ABOUTBOX, aboutText);
    }

    // SetWindowText works through a box's handle, so the boxes must be bound by now. Each default
    // path must name an id in kBoxBindings, since BoxOf returns null for any other.
    for (const auto& path : layout::kDefaultPaths) {
        BoxOf(path.boxId)->SetWindowText(path.text);
    }

    SetIcon(m_hIcon, TRUE);
    SetIcon(m_hIcon, FALSE);
    return TRUE;  // the framework sets the focus
}

// Commands other than About go on to the base class, so that moving, closing and the rest of the
// system menu keep working.
void CTestDialog::OnSysCommand(UINT id, LPARAM lParam) {
    if (layout::IsAboutCommand(id)) {
        CAboutDialog about;
        about.DoModal();
    } else {
        CDialog::OnSysCommand(id, lParam);
    }
}

void CTestDialog::OnPaint() {
    if (!IsIconic()) {
        CDialog::OnPaint();
        return;
    }
    // Must live until the icon is drawn: its destructor calls EndPaint, after which the device
    // context is no longer valid.
    CPaintDC dc(this);
    SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);
    RECT client;
    GetClientRect(&client);
    const auto place =
        layout::MinimisedIconPosition(client.right - client.left, client.bottom - client.top,
                                      ::GetSystemMetrics(SM_CXICON), ::GetSystemMetrics(SM_CYICON));
    dc.DrawIcon(place.x, place.y, m_hIcon);
}

// Win32 lets icon and cursor handles stand for each other, so the dialog's icon serves as the drag
// image.
HCURSOR CTestDialog::OnQueryDragIcon() {
    return static_cast<HCURSOR>(m_hIcon);
}

void CTestDialog::OnOpen() {
    Press(IDC_OPEN);
}
void CTestDialog::OnFileLoad() {
    Press(IDC_FILE_LOAD);
}
void CTestDialog::OnFileSave() {
    Press(IDC_FILE_SAVE);
}
void CTestDialog::OnFileAppend() {
    Press(IDC_FILE_APPEND);
}
void CTestDialog::OnCsvImport() {
    Press(IDC_CSV_IMPORT);
}
void CTestDialog::OnXmlExport() {
    Press(IDC_XML_EXPORT);
}
void CTestDialog::OnClearAll() {
    Press(IDC_CLEAR_ALL);
}
void CTestDialog::OnDllVersion() {
    Press(IDC_DLL_VERSION);
}
void CTestDialog::OnSwVersion() {
    Press(IDC_SW_VERSION);
}
void CTestDialog::OnClose() {
    Press(IDC_CLOSE);
}

// The button handlers all end here, each with its own control id. PressButton reads the boxes and
// shows its lines through the two adapters, not through the dialog itself.
void CTestDialog::Press(int buttonId) {
    morvane::PressButton(buttonId, m_boxes, m_library, m_display);
}

CEdit* CTestDialog::BoxOf(int id) {
    for (const BoxBinding& binding : kBoxBindings) {
        if (binding.id == id) {
            return &(this->*binding.member);
        }
    }
    return nullptr;
}

// An id without a box reads as an empty string, whereas an empty optional means that the box's
// text does not convert exactly; the caller can tell the two apart.
std::optional<std::string> CTestDialog::Boxes::TextOf(int boxId) const {
    const CEdit* box = m_dialog.BoxOf(boxId);
    return box != nullptr ? box->GetWindowTextInCodePage() : std::string();
}

void CTestDialog::LogDisplay::Show(const char* line) {
    m_log.SetWindowText(line);
    m_log.UpdateWindow();
}
