// The program's resources: dialog templates, strings and icons under numeric
// ids. Registration is usually done once before the first dialog runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/ui/CString.h"
#include "platform/ui/DialogTemplate.h"

namespace tarvex::platform {

void RegisterDialogTemplate(UINT id, DialogTemplate tmpl);
[[nodiscard]] const DialogTemplate* FindDialogTemplate(UINT id);

void RegisterStringResource(UINT id, std::string text);

// An icon from an image file's bytes (PNG, BMP, ICO, XPM...) or from ARGB
// pixels (0xAARRGGBB, row by row). FALSE when the data is no image.
BOOL RegisterIconResource(UINT id, const unsigned char* fileData, std::size_t size);
BOOL RegisterIconResource(UINT id, int width, int height, const std::uint32_t* argb);

}  // namespace tarvex::platform

// The string with this id; FALSE and an empty text when there is none.
BOOL LoadStringResource(UINT id, CString& text);
// The icon with this id (owned by the resource table), or nullptr.
[[nodiscard]] HICON LoadIconResource(UINT id);
// The icon with this id at `size` x `size` pixels (a window's small icon
// at GetSystemMetrics(SM_CXSMICON)), made from the registered image once
// and kept by the resource table; the registered icon where the toolkit
// scales icons itself or no other size can be made; nullptr when there is
// none.
[[nodiscard]] HICON LoadIconResource(UINT id, int size);
