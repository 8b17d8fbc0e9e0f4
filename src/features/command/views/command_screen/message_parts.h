#pragma once

class QLayout;

namespace vantorel::command {

// Takes every item but the last `keep` out of `layout`; their widgets are
// hidden at once (so they neither show nor take clicks) and deleted later.
void clearLayout(QLayout* layout, int keep = 0);

} // namespace vantorel::command
