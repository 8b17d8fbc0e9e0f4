// The kernels with AVX2: the build gives this file the instruction set, and
// kernels() takes them only where the processor and system have it.
#if defined(__AVX2__)
#define VANTOREL_KERNEL_NAMESPACE avx2
#include "features/notes/services/text_kernels_impl.h"
#endif
