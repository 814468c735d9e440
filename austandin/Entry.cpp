// The module's exported entry points: the factory a host finds by name (VornikAUFactory, and
// JuceAUFactory which behaves identically) and the release function for class-info values.

#include "ClassInfo.h"
#include "VornikAudioUnit.h"

// Connects a C-style plug-in interface to a C++ audio unit object. A factory returns a
// heap-allocated record whose address the host passes back as `self` in later calls. The host
// calls Open on that record to build the unit, asks Lookup for method pointers by selector, calls
// those, and ends with Close, which deletes the record and the unit inside it. Apart from render,
// which calls the unit directly, the unit's methods are reached through one helper that checks
// that the unit exists and turns exceptions into status codes.
#define VORNIK_EXPORT extern "C" __attribute__ ((visibility ("default")))

namespace
{
/** The record handed to the host; `self` is its address, so the interface comes first. */
struct Instance
{
    VornikPlugInInterface interface;
    // Copied from the factory's argument and kept until open, which builds the unit from it; the
    // host's own description need not outlive the factory call.
    VornikComponentDescription description;
    std::unique_ptr<VornikAudioUnit> unit;
};

// Null covers both a null `self` and a record that has not been opened yet, so callers need a
// single test for the two cases.
VornikAudioUnit* unitOf (void* self) noexcept
{
    return self != nullptr ? static_cast<Instance*> (self)->unit.get() : nullptr;
}

// Runs `f` on the record's unit and passes its status through unchanged. A record without a unit
// answers kVornikErrUninitialized before `f` runs, so the lambdas below can take the unit by
// reference without a check of their own.
template <typename Function> VornikOSStatus call (void* self, Function&& f)
{
    auto* unit = unitOf (self);
    if (unit == nullptr)
        return kVornikErrUninitialized;
    try
    {
        return f (*unit);
    }
    catch (...) // nothing may unwind into the host
    {
        return kVornikErrCannotDoInCurrentContext;
    }
}

VornikOSStatus open (void* self, void*)
{
    auto* instance = static_cast<Instance*> (self);
    // One record holds one unit for its lifetime: a second Open is refused rather than replacing a
    // unit whose pointers the host may still hold.
    if (instance == nullptr || instance->unit != nullptr)
        return kVornikParamErr;
    try
    {
        instance->unit = std::make_unique<VornikAudioUnit> (instance->description);
        return kVornikNoErr;
    }
    catch (...)
    {
        // The assignment happens only after construction succeeds, so after a failure `unit` is
        // still null and the host may call Open again or go straight to Close.
        return kVornikErrFailedInitialization;
    }
}

VornikOSStatus close (void* self)
{
    // Takes back the ownership that makeInstance released. Deleting the record also destroys the
    // unit, so `self` and the pointers obtained from the unit are dead afterwards; a null `self`
    // deletes nothing.
    std::unique_ptr<Instance> instance (static_cast<Instance*> (self)); // the host is done with the record
    return kVornikNoErr;
}

VornikOSStatus initialize (void* self)
{
    return call (self, [] (VornikAudioUnit& u) { return u.initialize(); });
}
VornikOSStatus uninitialize (void* self)
{
    return call (self, [] (VornikAudioUnit& u) { return u.uninitialize(); });
}

VornikOSStatus getPropertyInfo (void* self, std::uint32_t property, std::uint32_t scope, std::uint32_t element,
                                std::uint32_t* size, std::uint8_t* writable)
{
    return call (self,
                 [&] (VornikAudioUnit& u) { return u.getPropertyInfo (property, scope, element, size, writable); });
}

VornikOSStatus getProperty (void* self, std::uint32_t property, std::uint32_t scope, std::uint32_t element, void* data,
                            std::uint32_t* size)
{
    return call (self, [&] (VornikAudioUnit& u) { return u.getProperty (property, scope, element, data, size); });
}

VornikOSStatus setProperty (void* self, std::uint32_t property, std::uint32_t scope, std::uint32_t element,
                            const void* data, std::uint32_t size)
{
    return call (self, [&] (VornikAudioUnit& u) { return u.setProperty (property, scope, element, data, size); });
}

VornikOSStatus getParameter (void* self, std::uint32_t parameter, std::uint32_t scope, std::uint32_t element,
                             float* value)
{
    return call (self, [&] (VornikAudioUnit& u) { return u.getParameter (parameter, scope, element, value); });
}

// The last argument, the frame offset within the buffer, is not forwarded: the value is applied at
// once, not at a position inside the next render.
VornikOSStatus setParameter (void* self, std::uint32_t parameter, std::uint32_t scope, std::uint32_t element,
                             float value, std::uint32_t)
{
    return call (self, [&] (VornikAudioUnit& u) { return u.setParameter (parameter, scope, element, value); });
}

VornikOSStatus reset (void* self, std::uint32_t scope, std::uint32_t element)
{
    return call (self, [&] (VornikAudioUnit& u) { return u.reset (scope, element); });
}

VornikOSStatus addPropertyListener (void* self, std::uint32_t property, VornikPropertyListenerProc proc, void* userData)
{
    return call (self, [&] (VornikAudioUnit& u) { return u.addPropertyListener (property, proc, userData); });
}

VornikOSStatus removePropertyListener (void* self, std::uint32_t property, VornikPropertyListenerProc proc)
{
    // With matching turned off, the null user data is ignored, and registrations of this callback
    // for the property go whatever user data they carry.
    return call (self, [&] (VornikAudioUnit& u) { return u.removePropertyListener (property, proc, nullptr, false); });
}

VornikOSStatus removePropertyListenerWithUserData (void* self, std::uint32_t property, VornikPropertyListenerProc proc,
                                                   void* userData)
{
    return call (self, [&] (VornikAudioUnit& u) { return u.removePropertyListener (property, proc, userData, true); });
}

VornikOSStatus render (void* self, std::uint32_t* flags, const VornikTimeStamp* timeStamp, std::uint32_t bus,
                       std::uint32_t frames, VornikBufferList* data)
{
    // No exception can arise here; skip the try block on the audio thread.
    auto* unit = unitOf (self);
    return unit != nullptr ? unit->render (flags, timeStamp, bus, frames, data) : kVornikErrUninitialized;
}

VornikOSStatus addRenderNotify (void* self, VornikRenderCallback proc, void* userData)
{
    return call (self, [&] (VornikAudioUnit& u) { return u.addRenderNotify (proc, userData); });
}

VornikOSStatus removeRenderNotify (void* self, VornikRenderCallback proc, void* userData)
{
    return call (self, [&] (VornikAudioUnit& u) { return u.removeRenderNotify (proc, userData); });
}

// The casts erase the signatures, so the host must cast each result back to the matching Proc type
// in AudioUnitABI.h. A function's parameters and that type have to change together, because the
// compiler cannot notice a mismatch here.
VornikMethod lookup (std::int16_t selector)
{
    switch (selector)
    {
        case kVornikSelectInitialize: return reinterpret_cast<VornikMethod> (&initialize);
        case kVornikSelectUninitialize: return reinterpret_cast<VornikMethod> (&uninitialize);
        case kVornikSelectGetPropertyInfo: return reinterpret_cast<VornikMethod> (&getPropertyInfo);
        case kVornikSelectGetProperty: return reinterpret_cast<VornikMethod> (&getProperty);
        case kVornikSelectSetProperty: return reinterpret_cast<VornikMethod> (&setProperty);
        case kVornikSelectGetParameter: return reinterpret_cast<VornikMethod> (&getParameter);
        case kVornikSelectSetParameter: return reinterpret_cast<VornikMethod> (&setParameter);
        case kVornikSelectReset: return reinterpret_cast<VornikMethod> (&reset);
        case kVornikSelectAddPropertyListener: return reinterpret_cast<VornikMethod> (&addPropertyListener);
        case kVornikSelectRemovePropertyListener: return reinterpret_cast<VornikMethod> (&removePropertyListener);
        case kVornikSelectRemovePropertyListenerWithUserData:
            return reinterpret_cast<VornikMethod> (&removePropertyListenerWithUserData);
        case kVornikSelectRender: return reinterpret_cast<VornikMethod> (&render);
        case kVornikSelectAddRenderNotify: return reinterpret_cast<VornikMethod> (&addRenderNotify);
        case kVornikSelectRemoveRenderNotify: return reinterpret_cast<VornikMethod> (&removeRenderNotify);
        default: return nullptr; // scheduled parameters are not supported
    }
}

VornikPlugInInterface* makeInstance (const VornikComponentDescription* requested)
{
    auto instance = std::make_unique<Instance>();
    instance->interface = { &open, &close, &lookup, nullptr };
    // The codes the host registered us under; the bundle's own when it passes none.
    const auto own = vornikComponentCodes();
    instance->description = requested != nullptr
                                ? *requested
                                : VornikComponentDescription { own.type, own.subtype, own.manufacturer, 0, 0 };
    // Ownership passes to the host as a plain pointer, and close is where it comes back. No unit
    // exists yet; that waits for open.
    return &instance.release()->interface;
}
} // namespace

VORNIK_EXPORT VornikPlugInInterface* VornikAUFactory (const VornikComponentDescription* description)
{
    return makeInstance (description);
}

VORNIK_EXPORT VornikPlugInInterface* JuceAUFactory (const VornikComponentDescription* description)
{
    return makeInstance (description);
}

/** Releases a class-info value that GetProperty handed to the host. */
VORNIK_EXPORT void VornikPlistRelease (VornikPlistValue* value)
{
    // The value was allocated with new inside this module, in getProperty, so it has to be deleted
    // here and not by the host's own allocator. Null is accepted and does nothing.
    std::unique_ptr<VornikPlistValue> owned (value);
}
