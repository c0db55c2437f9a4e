// The whole framework in one include.
#pragma once

#include "platform/CString.h"
#include "platform/Controls.h"
#include "platform/Dialog.h"
#include "platform/Gdi.h"
#include "platform/Geometry.h"
#include "platform/MessageBox.h"
#include "platform/MessageMap.h"
#include "platform/Resources.h"
#include "platform/WinApp.h"
#include "platform/WinTypes.h"
#include "platform/WinUser.h"
#include "platform/Wnd.h"
