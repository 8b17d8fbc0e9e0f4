// The JSON text of tablerun's replies, written by the server itself: nothing a
// snippet replaces in the json module (JSONEncoder.encode, the escape tables)
// reaches it. The text is what json.dumps writes with its default separators.
#pragma once

#include "py_ref.h" // Python.h first

#include <string>

namespace tablerun {

// Appends the JSON text of `value` (dict with text keys, list, tuple, text, int,
// float, bool, None) to `out` as UTF-8. With `asciiOnly`, everything outside
// printable ASCII is escaped; otherwise only quotes, backslashes and control
// characters are, and unpaired surrogates are dropped. False, with a Python
// TypeError set, for any other value.
bool appendJson(std::string& out, PyObject* value, bool asciiOnly);

} // namespace tablerun
