// SPDX-License-Identifier: GPL-3.0-or-later
// Which form of the kernels this processor runs.
#pragma once

namespace DSPToolkit::simd
{
/** True when this processor and its system run code built for AVX2 and FMA (the F64x4 lane type). A
    caller chooses between a kernel's AVX2 instantiation and its plain one once, when it is set up, never
    per sample; the plain one runs on every x86-64 processor and is the reference. */
inline bool cpuRunsAvx2() noexcept
{
#if defined(__x86_64__)
    return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
#else
    return false;
#endif
}
} // namespace DSPToolkit::simd
