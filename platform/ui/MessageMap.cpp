#include "platform/ui/MessageMap.h"

using namespace tarvex;

namespace tarvex::platform {

MessageKey KeyOf(UINT message, WPARAM wParam, LPARAM lParam) noexcept {
    if (message == WM_COMMAND) {
        return {HIWORD(wParam), LOWORD(wParam)};
    }
    if (message == WM_NOTIFY && lParam != 0) {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        return {header->code, static_cast<UINT>(header->idFrom)};
    }
    return {};
}

const MsgMapEntry* FindMessageEntry(const MessageMap* map, UINT message, MessageKey key) noexcept {
    const bool keyed = message == WM_COMMAND || message == WM_NOTIFY;
    for (; map != nullptr; map = map->base != nullptr ? map->base() : nullptr) {
        for (const MsgMapEntry* e = map->entries; e->thunk != nullptr; ++e) {
            if (e->message == message && (!keyed || (e->code == key.code && e->id == key.id))) {
                return e;
            }
        }
    }
    return nullptr;
}

}  // namespace tarvex::platform

const platform::MessageMap* CCmdTarget::GetThisMessageMap() {
    static const platform::MsgMapEntry entries[] = {{0, 0, 0, nullptr}};
    static const platform::MessageMap map{nullptr, &entries[0]};
    return &map;
}

const CRuntimeClass* CCmdTarget::GetThisClass() {
    static const CRuntimeClass runtimeClass{"CCmdTarget", nullptr};
    return &runtimeClass;
}

BOOL CCmdTarget::OnCmdMsg(UINT nID, int nCode) {
    const platform::MsgMapEntry* e =
        platform::FindMessageEntry(GetMessageMap(), WM_COMMAND, {static_cast<UINT>(nCode), nID});
    if (e == nullptr) {
        return FALSE;
    }
    e->thunk(*this, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(nID), static_cast<WORD>(nCode)), 0);
    return TRUE;
}
