#pragma once

/** One step of the envelope recursion, envelope = (peak - envelope) * c + envelope with c the
    attack coefficient where the peak is above the envelope and the release coefficient
    otherwise, written once over the operations on one float in a vector register that each
    instruction set's code supplies (Lanes: Lane, Mask, below, minus, times, plus, choose). Both
    steps are taken and one is chosen: the serial path from one envelope to the next is subtract,
    multiply, choose, add, with the compare beside the subtraction (compilers keep this order, and
    the other one measured a tenth slower with AVX-512). A compiler left to choose on floats
    branches, and that branch mispredicts at every turn between attack and release.

    A template and nothing else: instantiated with an instruction set's own Lanes (local to its
    file), it leaves no copy that code for another processor could end up calling. */
template <typename Lanes>
inline typename Lanes::Lane envelopeStep (typename Lanes::Lane envelope, typename Lanes::Lane peak,
                                          typename Lanes::Lane attack, typename Lanes::Lane release) noexcept
{
    const auto attacking = Lanes::below (envelope, peak);
    const auto d = Lanes::minus (peak, envelope);
    return Lanes::plus (envelope, Lanes::choose (attacking, Lanes::times (d, attack), Lanes::times (d, release)));
}
