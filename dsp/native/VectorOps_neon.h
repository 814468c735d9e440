// The vector operations of the gain kernel on NEON: four floats at a time. Its fused operations
// and round-to-nearest conversion are those of the x86 kernels, so it gives the same floats.
// Included by KernelInstance.inl inside an anonymous namespace, so that nothing compiled with this
// instruction set has external linkage; GainKernel.inl is then written over these names.

using Floats = float32x4_t;
using Ints = int32x4_t;
using Mask = uint32x4_t;
constexpr std::size_t width = 4;

inline Floats splat (float x) noexcept
{
    return vdupq_n_f32 (x);
}
inline Ints splat (int x) noexcept
{
    return vdupq_n_s32 (x);
}
inline Floats load (const float* p) noexcept
{
    return vld1q_f32 (p);
}
inline void store (float* p, Floats v) noexcept
{
    vst1q_f32 (p, v);
}
inline Floats add (Floats a, Floats b) noexcept
{
    return vaddq_f32 (a, b);
}
inline Floats subtract (Floats a, Floats b) noexcept
{
    return vsubq_f32 (a, b);
}
inline Floats multiply (Floats a, Floats b) noexcept
{
    return vmulq_f32 (a, b);
}
inline Floats divide (Floats a, Floats b) noexcept
{
    return vdivq_f32 (a, b);
}
inline Floats maximum (Floats a, Floats b) noexcept
{
    return vmaxq_f32 (a, b);
}
inline Floats multiplyAdd (Floats a, Floats b, Floats c) noexcept
{
    return vfmaq_f32 (c, a, b);
}
inline Floats multiplySubtract (Floats a, Floats b, Floats c) noexcept
{
    return vnegq_f32 (vfmsq_f32 (c, a, b));
}
inline Floats negatedMultiplyAdd (Floats a, Floats b, Floats c) noexcept
{
    return vfmsq_f32 (c, a, b);
}
inline Mask greater (Floats a, Floats b) noexcept
{
    return vcgtq_f32 (a, b);
}
inline Mask greaterOrEqual (Floats a, Floats b) noexcept
{
    return vcgeq_f32 (a, b);
}
inline Floats select (Mask m, Floats ifSet, Floats otherwise) noexcept
{
    return vbslq_f32 (m, ifSet, otherwise);
}
inline Floats keepWhere (Mask m, Floats v) noexcept
{
    return vreinterpretq_f32_u32 (vandq_u32 (m, vreinterpretq_u32_f32 (v)));
}
inline bool anySetNotIn (Mask set, Mask excluded) noexcept
{
    return vmaxvq_u32 (vbicq_u32 (set, excluded)) != 0;
}
inline float largestOf (Floats v) noexcept
{
    return vmaxvq_f32 (v);
}

inline Ints bitsOf (Floats v) noexcept
{
    return vreinterpretq_s32_f32 (v);
}
inline Floats floatsOf (Ints v) noexcept
{
    return vreinterpretq_f32_s32 (v);
}
inline Ints toInts (Floats v) noexcept
{
    return vcvtnq_s32_f32 (v);
}
inline Floats toFloats (Ints v) noexcept
{
    return vcvtq_f32_s32 (v);
}
inline Ints add (Ints a, Ints b) noexcept
{
    return vaddq_s32 (a, b);
}
inline Ints subtract (Ints a, Ints b) noexcept
{
    return vsubq_s32 (a, b);
}
inline Ints bitAnd (Ints a, Ints b) noexcept
{
    return vandq_s32 (a, b);
}
template <int bits> inline Ints shiftLeft (Ints v) noexcept
{
    return vshlq_n_s32 (v, bits);
}
template <int bits> inline Ints shiftRightLogical (Ints v) noexcept
{
    return vreinterpretq_s32_u32 (vshrq_n_u32 (vreinterpretq_u32_s32 (v), bits));
}
template <int bits> inline Ints shiftRightArithmetic (Ints v) noexcept
{
    return vshrq_n_s32 (v, bits);
}
inline Mask greater (Ints a, Ints b) noexcept
{
    return vcgtq_s32 (a, b);
}
inline Ints keepWhere (Mask m, Ints v) noexcept
{
    return vandq_s32 (vreinterpretq_s32_u32 (m), v);
}
// Lanes 1-3 down by one, x (or lane 0 of x) into lane 3.
inline Floats shiftIn (Floats v, float x) noexcept
{
    return vextq_f32 (v, vdupq_n_f32 (x), 1);
}
inline Floats shiftIn (Floats v, float32x2_t x) noexcept
{
    return vextq_f32 (v, vcombine_f32 (x, x), 1);
}
// A byte-wise look-up: lane i takes bytes 4 index[i] to 4 index[i] + 3 of the 32-byte table.
inline Floats lookUp (const float (&table)[8], Ints index) noexcept
{
    const uint8x16x2_t bytes { { vld1q_u8 (reinterpret_cast<const std::uint8_t*> (table)),
                                 vld1q_u8 (reinterpret_cast<const std::uint8_t*> (table + 4)) } };
    const auto firstBytes = vreinterpretq_u8_u32 (vmulq_n_u32 (vreinterpretq_u32_s32 (index), 0x04040404u));
    const auto byteOffsets = vreinterpretq_u8_u32 (vdupq_n_u32 (0x03020100u));
    return vreinterpretq_f32_u8 (vqtbl2q_u8 (bytes, vaddq_u8 (firstBytes, byteOffsets)));
}
