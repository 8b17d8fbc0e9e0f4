// The kernels for every processor: SSE2 on x86-64, plain loops elsewhere.
#define VANTOREL_KERNEL_NAMESPACE base
#include "features/notes/services/text_kernels_impl.h"
