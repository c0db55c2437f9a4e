// The application: it runs the panel modally and ends when the panel ends.
#pragma once

#include "platform/ui/Afx.h"

class CTarvexApp : public CWinApp {
  public:
    CTarvexApp() = default;
    BOOL InitInstance() override;

  protected:
    DECLARE_MESSAGE_MAP()
};
