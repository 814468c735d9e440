// The vector operations of the gain kernel on AVX2 with FMA: eight floats at a time.
// Included by KernelInstance.inl inside an anonymous namespace, so that nothing compiled with this
// instruction set has external linkage; GainKernel.inl is then written over these names.

using Floats = __m256;
using Ints = __m256i;
using Mask = __m256;
constexpr std::size_t width = 8;

inline Floats splat (float x) noexcept
{
    return _mm256_set1_ps (x);
}
inline Ints splat (int x) noexcept
{
    return _mm256_set1_epi32 (x);
}
// No alignment is needed, but all eight floats from p on must be readable.
inline Floats load (const float* p) noexcept
{
    return _mm256_loadu_ps (p);
}
inline void store (float* p, Floats v) noexcept
{
    _mm256_storeu_ps (p, v);
}
inline Floats add (Floats a, Floats b) noexcept
{
    return _mm256_add_ps (a, b);
}
inline Floats subtract (Floats a, Floats b) noexcept
{
    return _mm256_sub_ps (a, b);
}
inline Floats multiply (Floats a, Floats b) noexcept
{
    return _mm256_mul_ps (a, b);
}
inline Floats divide (Floats a, Floats b) noexcept
{
    return _mm256_div_ps (a, b);
}
// Where either lane is NaN the result is b, so the order of the arguments matters.
inline Floats maximum (Floats a, Floats b) noexcept
{
    return _mm256_max_ps (a, b);
}
// a * b + c with a single rounding at the end; multiplySubtract gives a * b - c, and
// negatedMultiplyAdd gives c - a * b.
inline Floats multiplyAdd (Floats a, Floats b, Floats c) noexcept
{
    return _mm256_fmadd_ps (a, b, c);
}
inline Floats multiplySubtract (Floats a, Floats b, Floats c) noexcept
{
    return _mm256_fmsub_ps (a, b, c);
}
inline Floats negatedMultiplyAdd (Floats a, Floats b, Floats c) noexcept
{
    return _mm256_fnmadd_ps (a, b, c);
}
// An ordered comparison: a lane with a NaN on either side comes out false.
inline Mask greater (Floats a, Floats b) noexcept
{
    return _mm256_cmp_ps (a, b, _CMP_GT_OQ);
}
inline Mask greaterOrEqual (Floats a, Floats b) noexcept
{
    return _mm256_cmp_ps (a, b, _CMP_GE_OQ);
}
// The blend looks only at each mask lane's sign bit, and takes the value for a clear bit first.
inline Floats select (Mask m, Floats ifSet, Floats otherwise) noexcept
{
    return _mm256_blendv_ps (otherwise, ifSet, m);
}
inline Floats keepWhere (Mask m, Floats v) noexcept
{
    return _mm256_and_ps (m, v);
}
// testc returns 1 when no lane of its second argument is set outside its first, hence the swapped
// order and the negation: set lanes {2, 5} with excluded {5} give true, with excluded {2, 5}
// false.
inline bool anySetNotIn (Mask set, Mask excluded) noexcept
{
    return ! _mm256_testc_ps (excluded, set);
}
// Folds eight lanes to four, then two, then one.
inline float largestOf (Floats v) noexcept
{
    auto m = _mm_max_ps (_mm256_castps256_ps128 (v), _mm256_extractf128_ps (v, 1));
    m = _mm_max_ps (m, _mm_movehl_ps (m, m));
    return _mm_cvtss_f32 (_mm_max_ss (m, _mm_shuffle_ps (m, m, 1)));
}

inline Ints bitsOf (Floats v) noexcept
{
    return _mm256_castps_si256 (v);
}
inline Floats floatsOf (Ints v) noexcept
{
    return _mm256_castsi256_ps (v);
}
// Rounds by the current mode, by default to nearest with ties to even (2.5 becomes 2); a value
// outside int's range becomes 0x80000000.
inline Ints toInts (Floats v) noexcept
{
    return _mm256_cvtps_epi32 (v);
}
inline Floats toFloats (Ints v) noexcept
{
    return _mm256_cvtepi32_ps (v);
}
inline Ints add (Ints a, Ints b) noexcept
{
    return _mm256_add_epi32 (a, b);
}
inline Ints subtract (Ints a, Ints b) noexcept
{
    return _mm256_sub_epi32 (a, b);
}
inline Ints bitAnd (Ints a, Ints b) noexcept
{
    return _mm256_and_si256 (a, b);
}
// The count is a template argument because the intrinsic wants a compile-time constant.
template <int bits> inline Ints shiftLeft (Ints v) noexcept
{
    return _mm256_slli_epi32 (v, bits);
}
template <int bits> inline Ints shiftRightLogical (Ints v) noexcept
{
    return _mm256_srli_epi32 (v, bits);
}
// Copies the sign bit in from the top, so -8 shifted by 2 is -2, where the logical shift would
// give a large positive number.
template <int bits> inline Ints shiftRightArithmetic (Ints v) noexcept
{
    return _mm256_srai_epi32 (v, bits);
}
inline Mask greater (Ints a, Ints b) noexcept
{
    return _mm256_castsi256_ps (_mm256_cmpgt_epi32 (a, b));
}
inline Ints keepWhere (Mask m, Ints v) noexcept
{
    return _mm256_and_si256 (_mm256_castps_si256 (m), v);
}
inline Floats lookUp (const float (&table)[8], Ints index) noexcept
{
    return _mm256_permutevar8x32_ps (_mm256_load_ps (table), index);
}
// Lanes 1-7 down by one, lane 0 of x into lane 7: one instruction with AVX-512VL. (x's other
// lanes are never read, so a value already in a register goes in without a move.)
inline Floats shiftIn (Floats v, __m128 x) noexcept
{
#ifdef __AVX512VL__
    return _mm256_castsi256_ps (
        _mm256_alignr_epi32 (_mm256_castps_si256 (_mm256_castps128_ps256 (x)), _mm256_castps_si256 (v), 1));
#else
    // Rotates lanes 0-7 to 1, 2, ... 7, 0, then mask 0x80 replaces lane 7 alone: 10 to 17 with x =
    // 18 becomes 11 to 18.
    const auto down = _mm256_permutevar8x32_ps (v, _mm256_setr_epi32 (1, 2, 3, 4, 5, 6, 7, 0));
    return _mm256_blend_ps (down, _mm256_broadcastss_ps (x), 0x80);
#endif
}
inline Floats shiftIn (Floats v, float x) noexcept
{
    return shiftIn (v, _mm_set_ss (x));
}
