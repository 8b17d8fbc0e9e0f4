/*
 * Shares one loader among its holders: the static pointer is weak, so once the last holder lets
 * go, the next call makes a new loader.
 */
#include "common/widgets/read_only_image_loader.h"

#include "common/rich_text/viewer_embed_renderers.h"

namespace vantorel::common {

std::shared_ptr<rich_text::ViewerImageLoader> readOnlyImageLoader()
{
    static std::weak_ptr<rich_text::ViewerImageLoader> shared;
    std::shared_ptr<rich_text::ViewerImageLoader> loader = shared.lock();
    if (!loader) {
        loader = std::make_shared<rich_text::ViewerImageLoader>();
        shared = loader;
    }
    return loader;
}

} // namespace vantorel::common
