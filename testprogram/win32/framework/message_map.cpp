// SPDX-License-Identifier: MIT
#include "message_map.h"

// Looks a message up in the object's own table first and then in its bases', so a derived class's
// entry wins; OnCmdMsg runs the member found. WM_COMMAND must also match on id and code, other
// messages on the number alone.
const AFX_MSGMAP_ENTRY* CCmdTarget::FindEntry(UINT message, UINT code, UINT id) const {
    for (const AFX_MSGMAP* map = GetMessageMap(); map != nullptr; map = map->base) {
        for (const AFX_MSGMAP_ENTRY* entry = map->entries; entry->message != 0; ++entry) {
            if (entry->message != message) {
                continue;
            }
            if (message != WM_COMMAND || (entry->id == id && entry->code == code)) {
                return entry;
            }
        }
    }
    return nullptr;
}

bool CCmdTarget::OnCmdMsg(UINT id, UINT code) {
    const AFX_MSGMAP_ENTRY* entry = FindEntry(WM_COMMAND, code, id);
    if (entry == nullptr || entry->command == nullptr) {
        return false;
    }
    (this->*entry->command)();
    return true;
}
