// The vector operations of the gain kernel on AVX-512: sixteen floats at a time.
// Included by KernelInstance.inl inside an anonymous namespace, so that nothing compiled with this
// instruction set has external linkage; GainKernel.inl is then written over these names.

using Floats = __m512;
using Ints = __m512i;
using Mask = __mmask16;
constexpr std::size_t width = 16;

inline Floats splat (float x) noexcept
{
    return _mm512_set1_ps (x);
}
// Integer overload, chosen by argument type: splat (1) fills Ints lanes, splat (1.0f) fills Floats
// lanes.
inline Ints splat (int x) noexcept
{
    return _mm512_set1_epi32 (x);
}
inline Floats load (const float* p) noexcept
{
    // The unaligned form, so p may point anywhere in a buffer, but all sixteen floats from it must
    // be readable.
    return _mm512_loadu_ps (p);
}
inline void store (float* p, Floats v) noexcept
{
    _mm512_storeu_ps (p, v);
}
inline Floats add (Floats a, Floats b) noexcept
{
    return _mm512_add_ps (a, b);
}
inline Floats subtract (Floats a, Floats b) noexcept
{
    return _mm512_sub_ps (a, b);
}
inline Floats multiply (Floats a, Floats b) noexcept
{
    return _mm512_mul_ps (a, b);
}
inline Floats divide (Floats a, Floats b) noexcept
{
    return _mm512_div_ps (a, b);
}
inline Floats maximum (Floats a, Floats b) noexcept
{
    // If either lane is NaN the result is b, so the order of the arguments decides whether a NaN
    // in a survives.
    return _mm512_max_ps (a, b);
}
inline Floats multiplyAdd (Floats a, Floats b, Floats c) noexcept
{
    // a * b + c with a single rounding; a separate multiply and add could differ in the last bit.
    return _mm512_fmadd_ps (a, b, c);
}
inline Floats multiplySubtract (Floats a, Floats b, Floats c) noexcept
{
    return _mm512_fmsub_ps (a, b, c);
}
inline Floats negatedMultiplyAdd (Floats a, Floats b, Floats c) noexcept
{
    // Gives c - a * b, whereas multiplySubtract gives a * b - c.
    return _mm512_fnmadd_ps (a, b, c);
}
inline Mask greater (Floats a, Floats b) noexcept
{
    // The ordered comparison is false where either lane is NaN, so select then takes its
    // `otherwise` value there.
    return _mm512_cmp_ps_mask (a, b, _CMP_GT_OQ);
}
inline Mask greaterOrEqual (Floats a, Floats b) noexcept
{
    return _mm512_cmp_ps_mask (a, b, _CMP_GE_OQ);
}
inline Floats select (Mask m, Floats ifSet, Floats otherwise) noexcept
{
    // The intrinsic takes the value for clear bits first, hence the swapped arguments.
    return _mm512_mask_blend_ps (m, otherwise, ifSet);
}
inline Floats keepWhere (Mask m, Floats v) noexcept
{
    return _mm512_maskz_mov_ps (m, v);
}
inline bool anySetNotIn (Mask set, Mask excluded) noexcept
{
    // ~ widens the mask to int and sets its high bits, which the & with set clears again. For
    // example, set 0b0110 with excluded 0b0010 leaves 0b0100, so the answer is true.
    return (set & ~excluded) != 0;
}
inline float largestOf (Floats v) noexcept
{
    return _mm512_reduce_max_ps (v);
}

inline Ints bitsOf (Floats v) noexcept
{
    // Reinterprets the bits without converting: 1.0f becomes 0x3F800000, where toInts would give
    // 1.
    return _mm512_castps_si512 (v);
}
inline Floats floatsOf (Ints v) noexcept
{
    return _mm512_castsi512_ps (v);
}
inline Ints toInts (Floats v) noexcept
{
    // Rounds by the current rounding mode, by default to nearest with ties to even: 2.5 gives 2
    // and 3.5 gives 4.
    return _mm512_cvtps_epi32 (v);
}
inline Floats toFloats (Ints v) noexcept
{
    return _mm512_cvtepi32_ps (v);
}
inline Ints add (Ints a, Ints b) noexcept
{
    return _mm512_add_epi32 (a, b);
}
inline Ints subtract (Ints a, Ints b) noexcept
{
    return _mm512_sub_epi32 (a, b);
}
inline Ints bitAnd (Ints a, Ints b) noexcept
{
    return _mm512_and_si512 (a, b);
}
template <int bits> inline Ints shiftLeft (Ints v) noexcept
{
    return _mm512_slli_epi32 (v, bits);
}
template <int bits> inline Ints shiftRightLogical (Ints v) noexcept
{
    return _mm512_srli_epi32 (v, bits);
}
template <int bits> inline Ints shiftRightArithmetic (Ints v) noexcept
{
    // Copies the sign bit in from the left: -8 shifted by 1 gives -4, where shiftRightLogical
    // gives 0x7FFFFFFC.
    return _mm512_srai_epi32 (v, bits);
}
inline Mask greater (Ints a, Ints b) noexcept
{
    return _mm512_cmpgt_epi32_mask (a, b);
}
inline Ints keepWhere (Mask m, Ints v) noexcept
{
    return _mm512_maskz_mov_epi32 (m, v);
}
// Indices stay below 8, so the upper half of the widened table is never read.
inline Floats lookUp (const float (&table)[8], Ints index) noexcept
{
    // Unlike load, this 256-bit load needs the table aligned to 32 bytes and can fault otherwise.
    return _mm512_permutexvar_ps (index, _mm512_castps256_ps512 (_mm256_load_ps (table)));
}
