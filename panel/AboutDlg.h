// The About box: the icon, the version line and OK.
#pragma once

#include "panel/resource.h"
#include "platform/ui/Afx.h"

class CAboutDlg : public CDialog {
  public:
    CAboutDlg() : CDialog(IDD) {}
    enum { IDD = IDD_ABOUTBOX };

  protected:
    DECLARE_MESSAGE_MAP()
};
