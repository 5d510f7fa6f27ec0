// SPDX-License-Identifier: MIT
// Message maps as tables, in the manner of MFC: each class lists the messages it handles and the
// member that handles each; a lookup walks from the class's own map to its bases'.
#pragma once

// clang-format off

#include <windows.h>

class CCmdTarget;

// The handler shapes the test program uses.
enum class AfxSig {
    Command,        // void ()              WM_COMMAND from a button or menu
    SysCommand,     // void (UINT, LPARAM)  WM_SYSCOMMAND
    Paint,          // void ()              WM_PAINT
    QueryDragIcon,  // HCURSOR ()           WM_QUERYDRAGICON
};

struct AFX_MSGMAP_ENTRY {
    UINT message;
    UINT code;  // notification code for WM_COMMAND
    UINT id;    // control or command id for WM_COMMAND
    AfxSig sig;
    void (CCmdTarget::*command)();
    void (CCmdTarget::*sysCommand)(UINT, LPARAM);
    HCURSOR (CCmdTarget::*queryDragIcon)();
};

struct AFX_MSGMAP {
    const AFX_MSGMAP* base;
    const AFX_MSGMAP_ENTRY* entries;  // ends with an entry whose message is 0
};

class CCmdTarget {
public:
    virtual ~CCmdTarget() = default;
    virtual const AFX_MSGMAP* GetMessageMap() const { return nullptr; }

    // The entry of this object's maps for a message, or nullptr.
    const AFX_MSGMAP_ENTRY* FindEntry(UINT message, UINT code, UINT id) const;
    // Runs the map's handler for a command; false when no entry handles it.
    bool OnCmdMsg(UINT id, UINT code);
};

#define DECLARE_MESSAGE_MAP()                      \
protected:                                         \
    static const AFX_MSGMAP* GetThisMessageMap();  \
                                                   \
public:                                            \
    const AFX_MSGMAP* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                 \
    const AFX_MSGMAP* theClass::GetMessageMap() const {                        \
        return GetThisMessageMap();                                            \
    }                                                                          \
    const AFX_MSGMAP* theClass::GetThisMessageMap() {                          \
        using ThisClass [[maybe_unused]] = theClass;                           \
        using TheBaseClass = baseClass;                                        \
        static const AFX_MSGMAP_ENTRY entries[] = {

#define END_MESSAGE_MAP()                                                              \
    {0, 0, 0, AfxSig::Command, nullptr, nullptr, nullptr}                              \
    };                                                                                 \
    static const AFX_MSGMAP map = {TheBaseClass::GetThisMessageMap(), &entries[0]};    \
    return &map;                                                                       \
    }

#define ON_COMMAND(id, memberFn)                                                         \
    {WM_COMMAND, 0, static_cast<UINT>(id), AfxSig::Command,                              \
     static_cast<void (CCmdTarget::*)()>(memberFn), nullptr, nullptr},

#define ON_BN_CLICKED(id, memberFn)                                                      \
    {WM_COMMAND, BN_CLICKED, static_cast<UINT>(id), AfxSig::Command,                     \
     static_cast<void (CCmdTarget::*)()>(memberFn), nullptr, nullptr},

#define ON_WM_SYSCOMMAND()                                                               \
    {WM_SYSCOMMAND, 0, 0, AfxSig::SysCommand, nullptr,                                   \
     static_cast<void (CCmdTarget::*)(UINT, LPARAM)>(&ThisClass::OnSysCommand), nullptr},

#define ON_WM_PAINT()                                                                    \
    {WM_PAINT, 0, 0, AfxSig::Paint, static_cast<void (CCmdTarget::*)()>(&ThisClass::OnPaint), \
     nullptr, nullptr},

#define ON_WM_QUERYDRAGICON()                                                            \
    {WM_QUERYDRAGICON, 0, 0, AfxSig::QueryDragIcon, nullptr, nullptr,                   \
     static_cast<HCURSOR (CCmdTarget::*)()>(&ThisClass::OnQueryDragIcon)},
// clang-format on
