// What the control classes share on every backend: their run-time class
// records, and the control-container switch, which no backend needs (the
// framework hosts no ActiveX controls). Each backend's library compiles this
// file next to its own Controls.cpp, which sends the controls' messages.
#include "platform/ui/Controls.h"

using namespace tarvex;

IMPLEMENT_DYNAMIC(CButton, CWnd)
IMPLEMENT_DYNAMIC(CStatic, CWnd)
IMPLEMENT_DYNAMIC(CEdit, CWnd)
IMPLEMENT_DYNAMIC(CComboBox, CWnd)
IMPLEMENT_DYNAMIC(CSpinButtonCtrl, CWnd)

void AfxEnableControlContainer() {}
