#pragma once

#include <memory>

namespace vantorel::rich_text {
class ViewerImageLoader;
}

namespace vantorel::common {

// The one loader of pictures for the read-only views of notes (previews and
// merge panes) and of board posts: made on first use, kept while any of them holds it.
std::shared_ptr<rich_text::ViewerImageLoader> readOnlyImageLoader();

} // namespace vantorel::common
