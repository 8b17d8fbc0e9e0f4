#pragma once

#include <QString>
#include <optional>

namespace vantorel {

// The kinds of secondary window. There is one: the small tasks window beside
// the main window.
enum class MultiWindowEntry { tasks };

// The kind's text name, as the window payload JSON writes it ("tasks").
QString multiWindowEntryName(MultiWindowEntry entry);

} // namespace vantorel
