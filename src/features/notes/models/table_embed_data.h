#pragma once

// The table embed's value belongs to the rich-text documents of the core,
// whose Markdown output reads tables too; the notes name it here.
#include "core/delta/table_embed_data.h"

namespace vantorel::notes {
using vantorel::TableEmbedData;
}
