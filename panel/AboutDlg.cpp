#include "panel/AboutDlg.h"

using namespace tarvex;

BEGIN_MESSAGE_MAP(CAboutDlg, CDialog)
END_MESSAGE_MAP()
