// The program's dialog templates and strings under their ids: plain C++ on
// every backend, so each backend's library compiles this one file. Only the
// icons, which become the window system's own images, are kept by each
// backend's Resources.cpp.
#include <map>
#include <memory>
#include <mutex>

#include "platform/ui/Resources.h"

using namespace tarvex;

namespace tarvex::platform {
namespace {

struct TextResources {
    std::mutex mutex;
    std::map<UINT, std::unique_ptr<DialogTemplate>> dialogs;
    std::map<UINT, std::string> strings;
};

TextResources& Table() {
    static TextResources table;
    return table;
}

}  // namespace

// A template handed out stays valid: a second registration of an id is
// refused.
void RegisterDialogTemplate(UINT id, DialogTemplate tmpl) {
    TextResources& t = Table();
    const std::lock_guard lock(t.mutex);
    t.dialogs.try_emplace(id, std::make_unique<DialogTemplate>(std::move(tmpl)));
}

const DialogTemplate* FindDialogTemplate(UINT id) {
    TextResources& t = Table();
    const std::lock_guard lock(t.mutex);
    const auto it = t.dialogs.find(id);
    return it != t.dialogs.end() ? it->second.get() : nullptr;
}

void RegisterStringResource(UINT id, std::string text) {
    TextResources& t = Table();
    const std::lock_guard lock(t.mutex);
    t.strings[id] = std::move(text);
}

}  // namespace tarvex::platform

BOOL LoadStringResource(UINT id, CString& text) {
    platform::TextResources& t = platform::Table();
    const std::lock_guard lock(t.mutex);
    const auto it = t.strings.find(id);
    if (it == t.strings.end()) {
        text.Empty();
        return FALSE;
    }
    text = CString(it->second);
    return TRUE;
}
