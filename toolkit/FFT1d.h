// SPDX-License-Identifier: GPL-3.0-or-later
// One-dimensional forward complex FFT on FFTW's single-precision library, with plans cached per size.
#pragma once

#include <fftw3.h>

#include <complex>
#include <cstddef>
#include <map>
#include <mutex>
#include <type_traits>
#include <utility>

namespace DSPToolkit
{
namespace detail
{
/** Process-wide plan cache. FFTW's planner is not thread-safe, so planning and the cache sit under one
    mutex; executing a plan on new arrays is thread-safe and runs outside it. */
class FFTPlanCache
{
public:
    static FFTPlanCache& instance()
    {
        static FFTPlanCache s_cache;
        return s_cache;
    }
    FFTPlanCache (const FFTPlanCache&) = delete;
    FFTPlanCache& operator= (const FFTPlanCache&) = delete;

    /// Plan for n points, in place or not, usable on arrays of any alignment. May be null if FFTW fails.
    fftwf_plan get (std::size_t n, fftwf_complex* in, fftwf_complex* out)
    {
        const bool inPlace = in == out;
        const std::lock_guard<std::mutex> lock (mMutex);
        auto& plan = mPlans[{ n, inPlace }];
        if (plan == nullptr)
        {
            // FFTW_ESTIMATE leaves the arrays untouched while planning, so the caller's arrays serve.
            fftw_iodim64 dim { static_cast<std::ptrdiff_t> (n), 1, 1 };
            plan = fftwf_plan_guru64_dft (
                1, &dim, 0, nullptr, in, out, FFTW_FORWARD, FFTW_ESTIMATE | FFTW_UNALIGNED);
        }
        return plan;
    }

private:
    FFTPlanCache() = default;
    ~FFTPlanCache()
    {
        for (auto& [key, plan] : mPlans)
            if (plan != nullptr)
                fftwf_destroy_plan (plan);
    }

    std::mutex mMutex;
    std::map<std::pair<std::size_t, bool>, fftwf_plan> mPlans;
};
} // namespace detail

/** [any thread except audio: the first call per size plans and allocates]
    Forward transform of n points, out[k] = scale * sum in[j] e^(-2 pi i jk / n). in == out is allowed;
    otherwise in is left unchanged. n = 0 does nothing. */
template <typename T> void FFT1d (const std::complex<T>* in, std::complex<T>* out, std::size_t n, T scale)
{
    static_assert (std::is_same_v<T, float>, "the FFT runs on FFTW's single-precision library");
    if (n == 0)
        return;

    // std::complex<float> is layout-compatible with fftwf_complex. A forward complex transform that is
    // not in place preserves its input, so casting away const is safe.
    auto* src = reinterpret_cast<fftwf_complex*> (const_cast<std::complex<T>*> (in));
    auto* dst = reinterpret_cast<fftwf_complex*> (out);
    const fftwf_plan plan = detail::FFTPlanCache::instance().get (n, src, dst);
    if (plan == nullptr)
        return;
    fftwf_execute_dft (plan, src, dst);

    if (scale != T (1))
        for (std::size_t k = 0; k < n; ++k)
            out[k] *= scale;
}
} // namespace DSPToolkit
