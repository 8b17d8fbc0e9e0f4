/*
 * Hands out the kernel tables: the AVX2 one when it is built in and usable, else the baseline.
 * Both accessors fill a function-local static, so the choice is made once, even with several
 * threads calling first.
 */
#include "features/notes/services/text_kernels.h"

#if defined(_MSC_VER) && defined(_M_X64)
#include <intrin.h>
#endif

namespace vantorel::notes::search::kernels {

namespace base {
Kernels table();
}
#if defined(VANTOREL_AVX2_KERNELS)
namespace avx2 {
Kernels table();
}
#endif

namespace {

#if defined(VANTOREL_AVX2_KERNELS)
// AVX2 and the system saving its registers.
bool hasAvx2()
{
#if defined(_MSC_VER)
    int info[4];
    __cpuid(info, 1);
    // The OSXSAVE bit must be tested first, since _xgetbv faults without it. Mask 6 needs both XMM
    // and YMM state enabled: 7 passes, 3 does not.
    const bool osSaves = (info[2] & (1 << 27)) != 0 && (_xgetbv(0) & 6) == 6;
    __cpuidex(info, 7, 0);
    return osSaves && (info[1] & (1 << 5)) != 0;
#else
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
#endif
}
#endif

} // namespace

const Kernels& kernels()
{
    static const Kernels chosen = [] {
#if defined(VANTOREL_AVX2_KERNELS)
        if (hasAvx2())
            return avx2::table();
#endif
        return base::table();
    }();
    return chosen;
}

const Kernels& baseKernels()
{
    static const Kernels table = base::table();
    return table;
}

} // namespace vantorel::notes::search::kernels
