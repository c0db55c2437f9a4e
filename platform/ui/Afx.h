// The whole framework in one include.
#pragma once

#include "platform/ui/CString.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/FileDialog.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/MessageMap.h"
#include "platform/ui/Resources.h"
#include "platform/ui/WinApp.h"
#include "platform/ui/WinTypes.h"
#include "platform/ui/WinUser.h"
#include "platform/ui/WindowDc.h"
#include "platform/ui/Wnd.h"
