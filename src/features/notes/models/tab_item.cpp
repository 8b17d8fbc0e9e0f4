/*
 * Hashes a tab by id and type, the two fields its equality compares, so equal tabs hash alike.
 */
#include "features/notes/models/tab_item.h"

namespace vantorel::notes {

size_t qHash(const TabItem& tab, size_t seed) noexcept
{
    return qHashMulti(seed, tab.id, int(tab.type));
}

} // namespace vantorel::notes
