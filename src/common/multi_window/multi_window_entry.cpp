/*
 * Turns a window kind into the lower-case name that the launch payload carries.
 */
#include "common/multi_window/multi_window_entry.h"

namespace vantorel {

QString multiWindowEntryName(MultiWindowEntry entry)
{
    switch (entry) {
    case MultiWindowEntry::tasks:
        break;
    }
    return QStringLiteral("tasks");
}

} // namespace vantorel
