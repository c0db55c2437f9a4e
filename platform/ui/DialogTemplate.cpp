#include "platform/ui/DialogTemplate.h"

#include <cstring>

#include "platform/ui/DialogUnits.h"

namespace tarvex::platform {

LOGFONT TemplateLogFont(const DialogTemplate& tmpl) {
    LOGFONT lf{};
    lf.lfHeight = PointsToLogFontHeight(tmpl.pointSize);
    lf.lfWeight = tmpl.weight;
    lf.lfItalic = tmpl.italic ? 1 : 0;
    std::strncpy(lf.lfFaceName, tmpl.fontFace.c_str(), LF_FACESIZE - 1);
    return lf;
}

}  // namespace tarvex::platform
