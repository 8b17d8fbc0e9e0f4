#pragma once

#include "core/delta/delta.h"

namespace vantorel::bench {

// A note as users write them: lines of mixed Korean and English with bold
// runs, tags, links, headings, lists, check items, code lines and now and
// then an image or a rule. The same seed gives the same note.
Delta benchNote(int lines, quint32 seed);
// The first such note whose stored text holds at least `bytes` bytes.
Delta benchNoteOfSize(qsizetype bytes, quint32 seed);

} // namespace vantorel::bench
