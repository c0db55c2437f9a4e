#include "platform/ui/MessageBoxRules.h"

namespace tarvex::platform {

namespace {

const MessageBoxButton kOk{IDOK, "OK"};
const MessageBoxButton kCancel{IDCANCEL, "Cancel"};
const MessageBoxButton kAbort{IDABORT, "&Abort"};
const MessageBoxButton kRetry{IDRETRY, "&Retry"};
const MessageBoxButton kIgnore{IDIGNORE, "&Ignore"};
const MessageBoxButton kYes{IDYES, "&Yes"};
const MessageBoxButton kNo{IDNO, "&No"};

std::vector<MessageBoxButton> ButtonsOf(UINT set) {
    switch (set) {
        case MB_OKCANCEL:
            return {kOk, kCancel};
        case MB_ABORTRETRYIGNORE:
            return {kAbort, kRetry, kIgnore};
        case MB_YESNOCANCEL:
            return {kYes, kNo, kCancel};
        case MB_YESNO:
            return {kYes, kNo};
        case MB_RETRYCANCEL:
            return {kRetry, kCancel};
        default:
            return {kOk};
    }
}

MessageBoxIcon IconOf(UINT icon) {
    switch (icon) {
        case MB_ICONERROR:
            return MessageBoxIcon::Error;
        case MB_ICONQUESTION:
            return MessageBoxIcon::Question;
        case MB_ICONWARNING:
            return MessageBoxIcon::Warning;
        case MB_ICONINFORMATION:
            return MessageBoxIcon::Information;
        default:
            return MessageBoxIcon::None;
    }
}

}  // namespace

MessageBoxPlan PlanMessageBox(UINT type) {
    MessageBoxPlan plan;
    plan.buttons = ButtonsOf(type & MB_TYPEMASK);
    const std::size_t wanted = (type & MB_DEFMASK) >> 8;
    plan.defaultButton = wanted < plan.buttons.size() ? wanted : 0;
    for (const MessageBoxButton& b : plan.buttons) {
        if (b.id == IDCANCEL) {
            plan.escapeResult = IDCANCEL;
        }
    }
    if (plan.buttons.size() == 1 && plan.buttons.front().id == IDOK) {
        plan.escapeResult = IDOK;
    }
    plan.icon = IconOf(type & MB_ICONMASK);
    return plan;
}

}  // namespace tarvex::platform
