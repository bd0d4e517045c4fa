#pragma once
// The web view's context menu, cut down to what a page of texts needs.
#include <webkit2/webkit2.h>

namespace velmora {

/// Leaves in menu only the items that copy, select or edit text (Copy, Cut,
/// Paste, Delete, Select All), in their order, and adds Select All when it is
/// missing. Everything that navigates or reloads (Back, Forward, Stop, Reload,
/// links, frames, images, media), spelling, input methods and separators go.
void keepTextActions(WebKitContextMenu* menu);

}  // namespace velmora
