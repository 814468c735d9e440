#pragma once

#include <cstdint>

/** Tables and constants of the single-precision kernel (GainKernel.inl), shared by every
    instruction set it is built for. Data only: it holds no code that a wider instruction set
    could be compiled into. */
namespace GainComputer::native
{
constexpr std::int32_t logOffset = 0x3f330000; // bits of 0.69921875
constexpr int logTableBits = 3;
constexpr double logGrid = 131072.0; // 2^17
constexpr double log10OfE = 0.43429448190325182765;
constexpr double ln2 = 0.69314718055994530942;

struct LogTable
{
    alignas (32) float inverseCentre[8];
    alignas (32) float logCentreHigh[8];
    alignas (32) float logCentreLow[8];
    float log10Of2High, log10Of2Low;
};

struct ExpTable
{
    alignas (32) float powerHigh[8];
    alignas (32) float powerLow[8];
    float log2Of10, log2Of10Low;
};

extern const LogTable logTable;
extern const ExpTable expTable;
} // namespace GainComputer::native
