#pragma once

/*  The host-facing surface of an Audio Unit (version 2) effect, for machines without Apple's SDK.

    These are our own definitions, written from the published numbers and layouts of the Audio
    Unit v2 interface (selectors, property ids, error codes, the parameter-info record, buffer
    lists, time stamps), so that a host written against that interface drives this stand-in with
    the same numbers. Where Apple passes a CoreFoundation object, the stand-in passes a pointer
    to one of its own value types, documented beside each property below.
*/

#include "ComponentCodes.h"

#include <cstddef>
#include <cstdint>

extern "C" {
using VornikOSStatus = std::int32_t;

/** Which component a host asks for: four-character codes (fourCharCode), flags and their mask. */
struct VornikComponentDescription
{
    std::uint32_t componentType;
    std::uint32_t componentSubType;
    std::uint32_t componentManufacturer;
    std::uint32_t componentFlags;
    std::uint32_t componentFlagsMask;
};

using VornikMethod = void*;

/** The plug-in interface record the factory returns. `self` is this record; every method takes it
    as its first argument. */
struct VornikPlugInInterface
{
    VornikOSStatus (*Open) (void* self, void* componentInstance);
    VornikOSStatus (*Close) (void* self);
    VornikMethod (*Lookup) (std::int16_t selector);
    void* reserved;
};

using VornikFactoryFunction = VornikPlugInInterface* (*) (const VornikComponentDescription*);

// Selectors understood by Lookup.
enum : std::int16_t
{
    kVornikSelectInitialize = 1,
    kVornikSelectUninitialize = 2,
    kVornikSelectGetPropertyInfo = 3,
    kVornikSelectGetProperty = 4,
    kVornikSelectSetProperty = 5,
    kVornikSelectGetParameter = 6,
    kVornikSelectSetParameter = 7,
    kVornikSelectReset = 9,
    kVornikSelectAddPropertyListener = 10,
    kVornikSelectRemovePropertyListener = 11,
    kVornikSelectRender = 14,
    kVornikSelectAddRenderNotify = 15,
    kVornikSelectRemoveRenderNotify = 16,
    kVornikSelectScheduleParameters = 17,
    kVornikSelectRemovePropertyListenerWithUserData = 18,
};

enum : std::uint32_t
{
    kVornikScopeGlobal = 0,
    kVornikScopeInput = 1,
    kVornikScopeOutput = 2,
};

// Property ids.
enum : std::uint32_t
{
    kVornikPropertyClassInfo = 0,     // VornikPlistValue* (a dictionary); Get hands the caller a new value to release
    kVornikPropertySampleRate = 2,    // double
    kVornikPropertyParameterList = 3, // uint32_t[]
    kVornikPropertyParameterInfo = 4, // VornikParameterInfo, element = parameter id
    kVornikPropertyStreamFormat = 8,  // VornikStreamDescription
    kVornikPropertyElementCount = 11, // uint32_t
    kVornikPropertyLatency = 12,      // double seconds
    kVornikPropertySupportedNumChannels = 13,     // VornikChannelInfo[]
    kVornikPropertyMaximumFramesPerSlice = 14,    // uint32_t
    kVornikPropertyParameterValueStrings = 16,    // const VornikStringArray*, element = parameter id
    kVornikPropertyTailTime = 20,                 // double seconds
    kVornikPropertyBypassEffect = 21,             // uint32_t boolean
    kVornikPropertyFactoryPresets = 24,           // const VornikPresetArray*
    kVornikPropertyRenderQuality = 26,            // uint32_t
    kVornikPropertyElementName = 30,              // const char*
    kVornikPropertyCocoaUI = 31,                  // VornikViewFactoryInfo
    kVornikPropertyPresentPreset = 36,            // VornikPreset
    kVornikPropertyParameterValueFromString = 38, // VornikParameterValueFromString, read and written in place
};

// Errors.
enum : VornikOSStatus
{
    kVornikNoErr = 0,
    kVornikParamErr = -50,
    kVornikErrInvalidProperty = -10879,
    kVornikErrInvalidParameter = -10878,
    kVornikErrInvalidElement = -10877,
    kVornikErrFailedInitialization = -10875,
    kVornikErrTooManyFramesToProcess = -10874,
    kVornikErrFormatNotSupported = -10868,
    kVornikErrUninitialized = -10867,
    kVornikErrInvalidScope = -10866,
    kVornikErrPropertyNotWritable = -10865,
    kVornikErrCannotDoInCurrentContext = -10863,
    kVornikErrInvalidPropertyValue = -10851,
    kVornikErrPropertyNotInUse = -10850,
    kVornikErrInitialized = -10849,
};

// Parameter units and flags.
enum : std::uint32_t
{
    kVornikUnitGeneric = 0,
    kVornikUnitIndexed = 1,
    kVornikUnitBoolean = 2,
    kVornikUnitDecibels = 13,
    kVornikUnitMilliseconds = 24,
};

enum : std::uint32_t
{
    kVornikParameterFlagValuesHaveStrings = 1u << 21,
    kVornikParameterFlagIsHighResolution = 1u << 23,
    kVornikParameterFlagNonRealTime = 1u << 24,
    kVornikParameterFlagCanRamp = 1u << 25,
    kVornikParameterFlagHasCFNameString = 1u << 27,
    kVornikParameterFlagIsGlobalMeta = 1u << 28,
    kVornikParameterFlagIsReadable = 1u << 30,
    kVornikParameterFlagIsWritable = 1u << 31,
};

/** The parameter-info record: `cfNameString` points to a NUL-terminated UTF-8 name owned by the
    unit (valid while it is open), where Apple passes a CFString. */
struct VornikParameterInfo
{
    char name[52];
    const char* unitName;
    std::uint32_t clumpID;
    const char* cfNameString;
    std::uint32_t unit;
    float minValue;
    float maxValue;
    float defaultValue;
    std::uint32_t flags;
};

static_assert (offsetof (VornikParameterInfo, unitName) == 56);
static_assert (offsetof (VornikParameterInfo, clumpID) == 64);
static_assert (offsetof (VornikParameterInfo, cfNameString) == 72);
static_assert (offsetof (VornikParameterInfo, unit) == 80);
static_assert (offsetof (VornikParameterInfo, minValue) == 84);
static_assert (offsetof (VornikParameterInfo, maxValue) == 88);
static_assert (offsetof (VornikParameterInfo, defaultValue) == 92);
static_assert (offsetof (VornikParameterInfo, flags) == 96);
static_assert (sizeof (VornikParameterInfo) == 104);

/** A host's text entry: the host fills `inParamID` and `inString` (NUL-terminated UTF-8, where
    Apple passes a CFString) and gets the property; the unit fills `outValue` in the host's units
    (the parameter's normalised value times its maximum). */
struct VornikParameterValueFromString
{
    std::uint32_t inParamID;
    const char* inString;
    float outValue;
};

static_assert (offsetof (VornikParameterValueFromString, inString) == 8);
static_assert (offsetof (VornikParameterValueFromString, outValue) == 16);
static_assert (sizeof (VornikParameterValueFromString) == 24);

/** A linear PCM stream: the stand-in renders non-interleaved 32-bit float. */
struct VornikStreamDescription
{
    double sampleRate;
    std::uint32_t formatID;        // 'lpcm'
    std::uint32_t formatFlags;     // float | packed | non-interleaved
    std::uint32_t bytesPerPacket;  // 4
    std::uint32_t framesPerPacket; // 1
    std::uint32_t bytesPerFrame;   // 4
    std::uint32_t channelsPerFrame;
    std::uint32_t bitsPerChannel; // 32
    std::uint32_t reserved;
};

static_assert (sizeof (VornikStreamDescription) == 40);

constexpr std::uint32_t kVornikFormatLinearPCM = 0x6c70636d; // 'lpcm'
constexpr std::uint32_t kVornikFormatFlagsFloatNonInterleaved = (1u << 0) | (1u << 3) | (1u << 5);

struct VornikChannelInfo
{
    std::int16_t inChannels;
    std::int16_t outChannels;
};

struct VornikBuffer
{
    std::uint32_t numberChannels;
    std::uint32_t dataByteSize;
    void* data;
};

static_assert (sizeof (VornikBuffer) == 16);

struct VornikBufferList
{
    std::uint32_t numberBuffers;
    VornikBuffer buffers[1]; // numberBuffers of them
};

static_assert (offsetof (VornikBufferList, buffers) == 8);

struct VornikTimeStamp
{
    double sampleTime;
    std::uint64_t hostTime;
    double rateScalar;
    std::uint64_t wordClockTime;
    std::uint8_t smpteTime[24];
    std::uint32_t flags;
    std::uint32_t reserved;
};

static_assert (sizeof (VornikTimeStamp) == 64);

struct VornikPreset
{
    std::int32_t presetNumber;
    const char* presetName; // NUL-terminated UTF-8, owned by the unit
};

struct VornikStringArray
{
    std::uint32_t count;
    const char* const* strings;
};

struct VornikPresetArray
{
    std::uint32_t count;
    const VornikPreset* presets;
};

/** Where the editor's view factory lives: the class name follows the pattern
    "JUCE_AUCocoaViewClass_" + a hexadecimal suffix made when the module loads. */
struct VornikViewFactoryInfo
{
    const char* bundleLocation;
    const char* viewClassName;
};

// Render action flags.
enum : std::uint32_t
{
    kVornikRenderPreRender = 1u << 2,
    kVornikRenderPostRender = 1u << 3,
};

using VornikPropertyListenerProc = void (*) (void* userData, void* unit, std::uint32_t property, std::uint32_t scope,
                                             std::uint32_t element);
using VornikRenderCallback = VornikOSStatus (*) (void* userData, std::uint32_t* ioActionFlags, const VornikTimeStamp*,
                                                 std::uint32_t bus, std::uint32_t numberFrames,
                                                 VornikBufferList* ioData);

// Method signatures, as Lookup returns them.
using VornikInitializeProc = VornikOSStatus (*) (void* self);
using VornikUninitializeProc = VornikOSStatus (*) (void* self);
using VornikGetPropertyInfoProc = VornikOSStatus (*) (void* self, std::uint32_t property, std::uint32_t scope,
                                                      std::uint32_t element, std::uint32_t* outDataSize,
                                                      std::uint8_t* outWritable);
using VornikGetPropertyProc = VornikOSStatus (*) (void* self, std::uint32_t property, std::uint32_t scope,
                                                  std::uint32_t element, void* outData, std::uint32_t* ioDataSize);
using VornikSetPropertyProc = VornikOSStatus (*) (void* self, std::uint32_t property, std::uint32_t scope,
                                                  std::uint32_t element, const void* inData, std::uint32_t inDataSize);
using VornikGetParameterProc = VornikOSStatus (*) (void* self, std::uint32_t parameter, std::uint32_t scope,
                                                   std::uint32_t element, float* outValue);
using VornikSetParameterProc = VornikOSStatus (*) (void* self, std::uint32_t parameter, std::uint32_t scope,
                                                   std::uint32_t element, float value,
                                                   std::uint32_t bufferOffsetInFrames);
using VornikResetProc = VornikOSStatus (*) (void* self, std::uint32_t scope, std::uint32_t element);
using VornikAddPropertyListenerProc = VornikOSStatus (*) (void* self, std::uint32_t property,
                                                          VornikPropertyListenerProc, void* userData);
using VornikRemovePropertyListenerProc = VornikOSStatus (*) (void* self, std::uint32_t property,
                                                             VornikPropertyListenerProc);
using VornikRemovePropertyListenerWithUserDataProc = VornikOSStatus (*) (void* self, std::uint32_t property,
                                                                         VornikPropertyListenerProc, void* userData);
using VornikRenderProc = VornikOSStatus (*) (void* self, std::uint32_t* ioActionFlags, const VornikTimeStamp*,
                                             std::uint32_t outputBus, std::uint32_t numberFrames,
                                             VornikBufferList* ioData);
using VornikAddRenderNotifyProc = VornikOSStatus (*) (void* self, VornikRenderCallback, void* userData);
using VornikRemoveRenderNotifyProc = VornikOSStatus (*) (void* self, VornikRenderCallback, void* userData);
}
