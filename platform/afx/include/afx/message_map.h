// Message maps: each class lists the messages it handles; a lookup walks from the most
// derived class's map to its bases'. Entries call the handler through a small function
// made inside the class's own map, so protected handlers are reachable.
#pragma once

#include <winuser.h>

// Builds a message table for each class from macros. DECLARE_MESSAGE_MAP declares the two lookup
// functions. BEGIN_MESSAGE_MAP defines them and opens a static entry array, each ON_ macro adds
// one entry, and END_MESSAGE_MAP closes the array with a sentinel and links the map to the base
// class's map. Each entry's call is a captureless lambda written inside the class's own map
// function, where ThisClass names that class. The lambda therefore casts the CCmdTarget back to
// that class and can reach its protected handlers.
class CCmdTarget;

using AFX_MSG_CALL = LRESULT (*)(CCmdTarget* target, WPARAM wParam, LPARAM lParam);

// One handled message: nID to nLastID is a range of control ids, and the two are equal in every
// entry the ON_CONTROL family makes. Entries for other messages leave the code and both ids zero.
struct AFX_MSGMAP_ENTRY {
    UINT nMessage;
    UINT nCode; // the notification code of WM_COMMAND entries
    UINT nID;
    UINT nLastID;
    // A plain function pointer; the macros' lambdas capture nothing, so they convert to it.
    AFX_MSG_CALL call;
};

struct AFX_MSGMAP {
    // Points at the base class's static GetThisMessageMap, so the chain can be followed without an
    // object.
    const AFX_MSGMAP* (*pfnGetBaseMap)();
    // The array ends at the entry whose call is null.
    const AFX_MSGMAP_ENTRY* lpEntries;
};

// The macro ends in private:, so members declared right after it are private unless another access
// label follows. GetMessageMap is marked override, so the class must derive from one that declares
// it virtual.
#define DECLARE_MESSAGE_MAP()                                                                      \
protected:                                                                                         \
    static const AFX_MSGMAP* GetThisMessageMap();                                                  \
    const AFX_MSGMAP* GetMessageMap() const override;                                              \
                                                                                                   \
private:

// Opens a function body and an array initializer that END_MESSAGE_MAP closes, so the two macros
// must stand as a pair in one source file. GetMessageMap is the virtual route from an object, and
// GetThisMessageMap is the static one a derived map links to. ThisClass is maybe_unused because a
// map with no entries never casts to it.
#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                                     \
    const AFX_MSGMAP* theClass::GetMessageMap() const {                                            \
        return GetThisMessageMap();                                                                \
    }                                                                                              \
    const AFX_MSGMAP* theClass::GetThisMessageMap() {                                              \
        using ThisClass [[maybe_unused]] = theClass;                                               \
        using TheBaseClass = baseClass;                                                            \
        static const AFX_MSGMAP_ENTRY entries[] = {

// The terminating entry has all fields zero and a null call. The map is a function-local static,
// so the returned pointer stays valid for the program's life.
#define END_MESSAGE_MAP()                                                                          \
    { 0, 0, 0, 0, nullptr }                                                                        \
    }                                                                                              \
    ;                                                                                              \
    static const AFX_MSGMAP map = {&TheBaseClass::GetThisMessageMap, entries};                     \
    return &map;                                                                                   \
    }

// Matches a WM_COMMAND carrying this notification code from exactly this control id; the handler
// takes no arguments and the message result is always 0.
#define ON_CONTROL(code, id, memberFxn)                                                            \
    {WM_COMMAND, static_cast<UINT>(code), static_cast<UINT>(id), static_cast<UINT>(id),            \
     [](CCmdTarget* target, WPARAM, LPARAM) -> LRESULT {                                           \
         static_cast<ThisClass*>(target)->memberFxn();                                             \
         return 0;                                                                                 \
     }},

// BN_CLICKED is 0, the code a menu command also carries, so one entry serves a menu item and a
// button with the same id.
#define ON_COMMAND(id, memberFxn) ON_CONTROL(BN_CLICKED, id, memberFxn)
#define ON_BN_CLICKED(id, memberFxn) ON_CONTROL(BN_CLICKED, id, memberFxn)
#define ON_EN_CHANGE(id, memberFxn) ON_CONTROL(EN_CHANGE, id, memberFxn)
#define ON_CBN_SELCHANGE(id, memberFxn) ON_CONTROL(CBN_SELCHANGE, id, memberFxn)

// The signed GET_X_LPARAM and GET_Y_LPARAM keep coordinates left of or above the client area
// negative. The base OnMouseMove only asks for default processing.
#define ON_WM_MOUSEMOVE()                                                                          \
    {WM_MOUSEMOVE, 0, 0, 0, [](CCmdTarget* target, WPARAM wParam, LPARAM lParam) -> LRESULT {      \
         static_cast<ThisClass*>(target)->OnMouseMove(                                             \
             static_cast<UINT>(wParam), CPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)));       \
         return 0;                                                                                 \
     }},

// wParam is the clicked window, turned into an object by FromHandle. lParam holds screen
// coordinates, which are -1,-1 when the menu was asked for from the keyboard.
#define ON_WM_CONTEXTMENU()                                                                        \
    {WM_CONTEXTMENU, 0, 0, 0, [](CCmdTarget* target, WPARAM wParam, LPARAM lParam) -> LRESULT {    \
         static_cast<ThisClass*>(target)->OnContextMenu(                                           \
             CWnd::FromHandle(reinterpret_cast<HWND>(wParam)),                                     \
             CPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)));                                  \
         return 0;                                                                                 \
     }},

// Unlike the ON_CONTROL entries, the handler's BOOL is returned as the message result.
#define ON_WM_HELPINFO()                                                                           \
    {WM_HELP, 0, 0, 0, [](CCmdTarget* target, WPARAM, LPARAM lParam) -> LRESULT {                  \
         return static_cast<ThisClass*>(target)->OnHelpInfo(reinterpret_cast<HELPINFO*>(lParam));  \
     }},

// The message id is the only key. The handler gets the raw wParam and lParam, and its LRESULT is
// returned unchanged.
#define ON_MESSAGE(message, memberFxn)                                                             \
    {static_cast<UINT>(message), 0, 0, 0,                                                          \
     [](CCmdTarget* target, WPARAM wParam, LPARAM lParam) -> LRESULT {                             \
         return static_cast<ThisClass*>(target)->memberFxn(wParam, lParam);                        \
     }},
