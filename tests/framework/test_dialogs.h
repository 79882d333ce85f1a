// Small dialogs over the framework, each showing one group of its rules.
#pragma once

#include <afxwin.h>

#include <vector>

#include "test_resource.h"

class CExchangeDialog : public CDialog {
public:
    CExchangeDialog() : CDialog(IDD_EXCHANGE) {}

    // m_short, m_long and m_choice are filled only through DoDataExchange, whose body is defined
    // elsewhere.
    CString m_short;
    CString m_long;
    CString m_choice;
    int m_shortChanges = 0;
    int m_longChanges = 0;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    // The two counters are raised once each time these handlers run.
    void OnShortChange() { ++m_shortChanges; }
    void OnLongChange() { ++m_longChanges; }
    // The program itself sets the text of IDC_LONG, as opposed to a person typing it.
    void OnReset() { GetDlgItem(IDC_LONG)->SetWindowText("reset by the program"); }

    DECLARE_MESSAGE_MAP()
};

class CNoCancelDialog : public CDialog {
public:
    CNoCancelDialog() : CDialog(IDD_NO_CANCEL) {}

    CString m_secret;

protected:
    // m_secret goes into IDC_SECRET when the dialog opens and is read back from it when the data
    // is saved.
    void DoDataExchange(CDataExchange* pDX) override { DDX_Text(pDX, IDC_SECRET, m_secret); }
    // With IDOK disabled, the dialog is left with no enabled OK button.
    void OnDisableOk() { GetDlgItem(IDOK)->EnableWindow(FALSE); }

    DECLARE_MESSAGE_MAP()
};

class CMouseDialog : public CDialog {
public:
    CMouseDialog() : CDialog(IDD_MOUSE) {}

    std::vector<CPoint> m_moves;

protected:
    void OnMouseMove(UINT flags, CPoint point) {
        // Each point is recorded before Default() passes the message on, so the dialog's usual
        // handling of the move still takes place.
        m_moves.push_back(point);
        Default();
    }

    DECLARE_MESSAGE_MAP()
};

class CThrowerDialog : public CDialog {
public:
    CThrowerDialog() : CDialog(IDD_THROWER) {}

    int m_attempts = 0;

protected:
    void OnThrowMemory() {
        // The count goes up before the throw, because the handler never returns normally and
        // nothing after the throw would run.
        ++m_attempts;
        AfxThrowMemoryException();
    }
    void OnThrowUser() {
        ++m_attempts;
        AfxThrowUserException();
    }

    DECLARE_MESSAGE_MAP()
};

class CFocusDialog : public CDialog {
public:
    CFocusDialog() : CDialog(IDD_FOCUS) {}

    CString m_second = "hello";
    CString m_third = "world";

protected:
    // m_second and m_third start as "hello" and "world", so the two edits show those texts once
    // the data exchange fills them.
    void DoDataExchange(CDataExchange* pDX) override {
        DDX_Text(pDX, IDC_SECOND, m_second);
        DDX_Text(pDX, IDC_THIRD, m_third);
    }
    BOOL OnInitDialog() override {
        // CDialog::OnInitDialog runs the data exchange first; only after that is IDC_FIRST
        // disabled, and returning TRUE leaves the placing of focus to the framework.
        CDialog::OnInitDialog();
        GetDlgItem(IDC_FIRST)->EnableWindow(FALSE);
        return TRUE;
    }
};

class CCaseDialog : public CDialog {
public:
    CCaseDialog() : CDialog(IDD_CASES) {}

    CString m_upper;
    CString m_lower;

protected:
    void DoDataExchange(CDataExchange* pDX) override {
        DDX_Text(pDX, IDC_UPPER, m_upper);
        DDX_Text(pDX, IDC_LOWER, m_lower);
    }
};

class CListsDialog : public CDialog {
public:
    CListsDialog() : CDialog(IDD_LISTS) {}

    int m_answer = 0;

protected:
    // DDX_Control ties the IDC_LIST control to m_list, so m_list can fill it in OnInitDialog.
    void DoDataExchange(CDataExchange* pDX) override { DDX_Control(pDX, IDC_LIST, m_list); }
    BOOL OnInitDialog() override;
    // MB_ICONEXCLAMATION is 0x30, the value a "beep 0x30" transcript line shows.
    void OnBeep() { MessageBeep(MB_ICONEXCLAMATION); }
    // m_answer keeps whatever AfxMessageBox returns, so a test can read the choice after DoModal
    // has ended.
    void OnAsk() { m_answer = AfxMessageBox("Go on?", MB_YESNO); }

    DECLARE_MESSAGE_MAP()

private:
    CListCtrl m_list;
};
