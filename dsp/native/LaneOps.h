// One float in lane 0 of a vector register, and the operations the envelope recursion
// (EnvelopeStep.h) takes on it, for the architecture being built: SSE on x86-64, NEON on 64-bit
// ARM, plain floats elsewhere. `select` is the plain way to choose between two values by a mask;
// each user names its own `choose`, the quickest for its instruction set.
//
// Included inside an anonymous namespace where it is used (the detector, and the kernels' loop of
// the whole steady signal path in GainKernel.inl), so that no copy compiled for a wider
// instruction set can be picked by the linker for code that must run on any processor. The
// includer brings the intrinsics' header.

#if defined(__SSE2__) || defined(_M_X64)
struct LaneOps
{
    using Lane = __m128;
    using Mask = __m128;
    static Lane lane (float x) noexcept { return _mm_set_ss (x); }
    static float valueOf (Lane v) noexcept { return _mm_cvtss_f32 (v); }
    static Lane minus (Lane a, Lane b) noexcept { return _mm_sub_ss (a, b); }
    static Lane plus (Lane a, Lane b) noexcept { return _mm_add_ss (a, b); }
    static Lane times (Lane a, Lane b) noexcept { return _mm_mul_ss (a, b); }
    static Mask below (Lane a, Lane b) noexcept { return _mm_cmplt_ss (a, b); }
    static Lane select (Mask m, Lane ifSet, Lane otherwise) noexcept
    {
        return _mm_or_ps (_mm_and_ps (m, ifSet), _mm_andnot_ps (m, otherwise));
    }
};
#elif defined(__aarch64__) || defined(_M_ARM64)
struct LaneOps
{
    using Lane = float32x2_t;
    using Mask = uint32x2_t;
    static Lane lane (float x) noexcept { return vdup_n_f32 (x); }
    static float valueOf (Lane v) noexcept { return vget_lane_f32 (v, 0); }
    static Lane minus (Lane a, Lane b) noexcept { return vsub_f32 (a, b); }
    static Lane plus (Lane a, Lane b) noexcept { return vadd_f32 (a, b); }
    static Lane times (Lane a, Lane b) noexcept { return vmul_f32 (a, b); }
    static Mask below (Lane a, Lane b) noexcept { return vclt_f32 (a, b); }
    static Lane select (Mask m, Lane ifSet, Lane otherwise) noexcept { return vbsl_f32 (m, ifSet, otherwise); }
};
#else
struct LaneOps
{
    using Lane = float;
    using Mask = bool;
    static Lane lane (float x) noexcept { return x; }
    static float valueOf (Lane v) noexcept { return v; }
    static Lane minus (Lane a, Lane b) noexcept { return a - b; }
    static Lane plus (Lane a, Lane b) noexcept { return a + b; }
    static Lane times (Lane a, Lane b) noexcept { return a * b; }
    static Mask below (Lane a, Lane b) noexcept { return a < b; }
    static Lane select (Mask m, Lane ifSet, Lane otherwise) noexcept { return m ? ifSet : otherwise; }
};
#endif
