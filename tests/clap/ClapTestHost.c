/*
 * Plays the host side of CLAP for tests. Opening a module fills one TestHost, whose address the
 * plug-in receives at creation; its callbacks cast that pointer back and count requests or keep
 * timers there. Preset indexing works likewise: a TestPresetIndex travels as the callbacks' data
 * pointer, first through the indexer, then through the metadata receiver. Event lists and streams
 * carry a pointer to themselves as ctx. Open must succeed before a plug-in is created, and
 * plug-ins must be destroyed before close, which unloads their code.
 */
#include "ClapTestHost.h"

#include <stdio.h>

#include <dlfcn.h>
#include <stdlib.h>
#include <string.h>

// The cast holds because ClapHost is the first member of TestHost. It also drops the const, so
// callbacks that are handed a const host can still update the counters.
static TestHost* hostOf (const ClapHost* host)
{
    return (TestHost*) host;
}

//==============================================================================
// Host interfaces

static void requestRestart (const ClapHost* h)
{
    hostOf (h)->restartRequests++;
}
static void requestProcess (const ClapHost* h)
{
    hostOf (h)->processRequests++;
}
static void requestCallback (const ClapHost* h)
{
    hostOf (h)->callbackRequests++;
}

// Counts each rescan but keeps the flags of the latest call only, so a test that cares about an
// earlier rescan must look before the next one.
static void paramsRescan (const ClapHost* h, uint32_t flags)
{
    hostOf (h)->rescans++;
    hostOf (h)->lastRescanFlags = flags;
}
static void paramsClear (const ClapHost* h, ClapId id, uint32_t flags)
{
    (void) h;
    (void) id;
    (void) flags;
}
static void paramsRequestFlush (const ClapHost* h)
{
    hostOf (h)->flushRequests++;
}
// Filled by position, as are the other callback tables here: the order must follow the struct's
// field order in ClapABI.h.
static const ClapHostParams hostParams = { paramsRescan, paramsClear, paramsRequestFlush };

static void guiResizeHintsChanged (const ClapHost* h)
{
    (void) h;
}
// Agrees to any size and records only that a request came; the width and height are dropped.
static bool guiRequestResize (const ClapHost* h, uint32_t w, uint32_t hh)
{
    (void) w;
    (void) hh;
    hostOf (h)->resizeRequests++;
    return true;
}
static bool guiRequestShow (const ClapHost* h)
{
    (void) h;
    return true;
}
static bool guiRequestHide (const ClapHost* h)
{
    (void) h;
    return true;
}
static void guiClosed (const ClapHost* h, bool destroyed)
{
    (void) h;
    (void) destroyed;
}
static const ClapHostGui hostGui = { guiResizeHintsChanged, guiRequestResize, guiRequestShow, guiRequestHide,
                                     guiClosed };

// Takes the first dead slot before extending the used range. With slots live, dead, live and
// numTimers at 3, slot 1 is reused and numTimers stays 3; with three live ones the loop ends at
// slot 3 and numTimers becomes 4.
static bool registerTimer (const ClapHost* h, uint32_t periodMs, ClapId* id)
{
    TestHost* host = hostOf (h);
    if (id == NULL)
        return false;

    int slot = 0;
    while (slot < host->numTimers && host->timers[slot].live)
        ++slot;
    // Reached when all 8 slots are live; the test must come before the writes below, which would
    // otherwise go past the array.
    if (slot == TEST_HOST_MAX_TIMERS)
        return false;
    if (slot == host->numTimers)
        host->numTimers++;

    // Ids count up and aren't handed out again when a slot is reused, so an old id can't stop the
    // slot's new timer.
    host->timers[slot].id = host->nextTimerId++;
    host->timers[slot].periodMs = periodMs;
    host->timers[slot].live = true;
    *id = host->timers[slot].id;
    return true;
}

// Only marks the slot dead. Nothing is shifted and numTimers doesn't shrink, so a plug-in may
// unregister from inside on_timer while test_host_run_timers is walking the slots. A second call
// with the same id returns false.
static bool unregisterTimer (const ClapHost* h, ClapId id)
{
    TestHost* host = hostOf (h);
    for (int i = 0; i < host->numTimers; ++i)
        if (host->timers[i].id == id && host->timers[i].live)
        {
            host->timers[i].live = false;
            return true;
        }
    return false;
}
static const ClapHostTimerSupport hostTimers = { registerTimer, unregisterTimer };

static void logMessage (const ClapHost* h, int32_t severity, const char* message)
{
    (void) message;
    // The comparison takes in the severities ranked above error too; lower ones leave no trace.
    if (severity >= CLAP_LOG_ERROR)
        hostOf (h)->errorsLogged++;
}
static const ClapHostLog hostLog = { logMessage };

// Reads the offer flags at each query, so a test can clear one between test_host_open and
// test_host_create to act as a host without that extension. The log has no flag and is offered in
// every case.
static const void* hostExtension (const ClapHost* h, const char* id)
{
    const TestHost* host = hostOf (h);
    if (id == NULL)
        return NULL;
    if (host->offerParams && strcmp (id, kClapExtParams) == 0)
        return &hostParams;
    if (host->offerGui && strcmp (id, kClapExtGui) == 0)
        return &hostGui;
    if (host->offerTimers && strcmp (id, kClapExtTimerSupport) == 0)
        return &hostTimers;
    if (strcmp (id, kClapExtLog) == 0)
        return &hostLog;
    return NULL;
}

//==============================================================================
int test_host_open (TestHost* host, const char* modulePath)
{
    // Clearing first means that a failed open leaves entry and module null or set, and
    // test_host_close can tell from them what to undo. It also wipes any offer flags set
    // beforehand, so change those after opening.
    memset (host, 0, sizeof (*host));
    host->host.clap_version.major = CLAP_VERSION_MAJOR;
    host->host.clap_version.minor = CLAP_VERSION_MINOR;
    host->host.clap_version.revision = CLAP_VERSION_REVISION;
    host->host.name = "Vornik test host";
    host->host.vendor = "Vornik";
    host->host.url = "";
    host->host.version = "1";
    host->host.get_extension = hostExtension;
    host->host.request_restart = requestRestart;
    host->host.request_process = requestProcess;
    host->host.request_callback = requestCallback;
    host->offerParams = host->offerGui = host->offerTimers = true;
    host->nextTimerId = 100;

    // RTLD_NOW resolves the module's undefined functions here, so a missing one shows as -1
    // instead of stopping a later call. RTLD_LOCAL keeps its symbols from serving libraries loaded
    // afterwards.
    host->module = dlopen (modulePath, RTLD_NOW | RTLD_LOCAL);
    if (host->module == NULL)
        return -1;
    // clap_entry is a struct exported as data, so dlsym gives its address directly and there is
    // nothing to call to obtain it.
    host->entry = (const ClapPluginEntry*) dlsym (host->module, "clap_entry");
    if (host->entry == NULL)
        return -2;
    if (! host->entry->init (modulePath))
        return -3;
    host->factory = (const ClapPluginFactory*) host->entry->get_factory (kClapPluginFactoryId);
    return host->factory != NULL ? 0 : -4;
}

// The entry's deinit lives in the module, so it has to run before dlclose. Clearing both pointers
// makes a second close do nothing.
void test_host_close (TestHost* host)
{
    if (host->entry != NULL)
        host->entry->deinit();
    if (host->module != NULL)
        dlclose (host->module);
    host->entry = NULL;
    host->module = NULL;
}

// The plug-in gets the address of the host member, which must stay in place for as long as the
// plug-in lives. The caller owns the result and must destroy it before test_host_close.
const ClapPlugin* test_host_create (TestHost* host, const char* pluginId)
{
    const ClapPlugin* plugin = host->factory->create_plugin (host->factory, &host->host, pluginId);
    if (plugin == NULL)
        return NULL;
    if (! plugin->init (plugin))
    {
        // A plug-in that refuses init has still been created, so it is destroyed here; the caller
        // only sees null.
        plugin->destroy (plugin);
        return NULL;
    }
    return plugin;
}

const void* test_host_extension (const ClapPlugin* plugin, const char* id)
{
    return plugin->get_extension (plugin, id);
}

// Ticks the slots in order and ignores periodMs, so no time passes. The bound and the live flag
// are read afresh at each step: a timer registered during a callback into a later slot already
// ticks in the same round, and one unregistered is skipped. Without the plug-in's timer extension
// nothing happens.
void test_host_run_timers (TestHost* host, const ClapPlugin* plugin, int rounds)
{
    const ClapPluginTimerSupport* timers =
        (const ClapPluginTimerSupport*) test_host_extension (plugin, kClapExtTimerSupport);
    if (timers == NULL)
        return;
    for (int r = 0; r < rounds; ++r)
        for (int i = 0; i < host->numTimers; ++i)
            if (host->timers[i].live)
                timers->on_timer (plugin, host->timers[i].id);
}

//==============================================================================
// Preset indexing: this host as the indexer of the module's preset-discovery factory.

static TestPresetIndex* indexOf (const void* data)
{
    return (TestPresetIndex*) data;
}

// Needs a destination of TEST_HOST_TEXT bytes. Longer text is cut to 255 characters plus the
// terminator, and null becomes an empty string.
static void copyText (char* to, const char* from)
{
    snprintf (to, TEST_HOST_TEXT, "%s", from != NULL ? from : "");
}

static bool declareFiletype (const ClapPresetDiscoveryIndexer* indexer, const ClapPresetDiscoveryFiletype* type)
{
    (void) indexer;
    return type != NULL;
}

static bool declareLocation (const ClapPresetDiscoveryIndexer* indexer, const ClapPresetDiscoveryLocation* location)
{
    TestPresetIndex* index = indexOf (indexer->indexer_data);
    if (location == NULL)
        return false;
    // The old count is what gets tested, so only the first declaration stores its details: three
    // declarations leave locations at 3 with the kind and flags of the first. Whether the path was
    // null is kept, not the pointer itself.
    if (index->locations++ == 0)
    {
        index->locationKind = location->kind;
        index->locationFlags = location->flags;
        index->locationIsNull = location->location == NULL;
    }
    return true;
}

static bool declareSoundpack (const ClapPresetDiscoveryIndexer* indexer, const ClapPresetDiscoverySoundpack* pack)
{
    (void) indexer;
    return pack != NULL;
}

static const void* indexerExtension (const ClapPresetDiscoveryIndexer* indexer, const char* id)
{
    (void) indexer;
    (void) id;
    return NULL;
}

/* The receiver writes into the last preset begun; null before the first. */
static TestIndexedPreset* currentPreset (const ClapPresetDiscoveryMetadataReceiver* r)
{
    TestPresetIndex* index = indexOf (r->receiver_data);
    return index->presets > 0 ? &index->preset[index->presets - 1] : NULL;
}

static void receiverError (const ClapPresetDiscoveryMetadataReceiver* r, int32_t osError, const char* message)
{
    (void) r;
    (void) osError;
    (void) message;
}

// Opens a new record that the setters below then fill, until the next call. Once
// TEST_HOST_MAX_PRESETS are held, further presets are refused.
static bool beginPreset (const ClapPresetDiscoveryMetadataReceiver* r, const char* name, const char* loadKey)
{
    TestPresetIndex* index = indexOf (r->receiver_data);
    if (index->presets == TEST_HOST_MAX_PRESETS)
        return false;
    // The count must rise before the copies, since currentPreset picks entry presets - 1.
    // Otherwise the name would overwrite the preset before, or meet null on the first.
    ++index->presets;
    copyText (currentPreset (r)->name, name);
    copyText (currentPreset (r)->loadKey, loadKey);
    return true;
}

static void addPluginId (const ClapPresetDiscoveryMetadataReceiver* r, const ClapUniversalPluginId* id)
{
    if (currentPreset (r) == NULL || id == NULL)
        return;
    // pluginAbi is a 16-byte field, too short for copyText, hence its own bound. If a preset names
    // several plug-ins, the last one stays.
    snprintf (currentPreset (r)->pluginAbi, sizeof (currentPreset (r)->pluginAbi), "%s", id->abi);
    copyText (currentPreset (r)->pluginId, id->id);
}

static void setSoundpack (const ClapPresetDiscoveryMetadataReceiver* r, const char* id)
{
    (void) r;
    (void) id;
}

static void setFlags (const ClapPresetDiscoveryMetadataReceiver* r, uint32_t flags)
{
    if (currentPreset (r) != NULL)
        currentPreset (r)->flags = flags;
}

static void addCreator (const ClapPresetDiscoveryMetadataReceiver* r, const char* creator)
{
    (void) r;
    (void) creator;
}

static void setDescription (const ClapPresetDiscoveryMetadataReceiver* r, const char* description)
{
    if (currentPreset (r) != NULL)
        copyText (currentPreset (r)->description, description);
}

static void setTimestamps (const ClapPresetDiscoveryMetadataReceiver* r, ClapTimestamp created, ClapTimestamp modified)
{
    (void) r;
    (void) created;
    (void) modified;
}

// Only the number of features is kept; a null feature isn't counted.
static void addFeature (const ClapPresetDiscoveryMetadataReceiver* r, const char* feature)
{
    if (currentPreset (r) != NULL && feature != NULL)
        ++currentPreset (r)->features;
}

static void addExtraInfo (const ClapPresetDiscoveryMetadataReceiver* r, const char* key, const char* value)
{
    (void) r;
    (void) key;
    (void) value;
}

// Clears the index, so one record can serve several runs. The provider's init is what calls
// declareLocation, and get_metadata is what calls the receiver, so each result is judged after the
// call that produces it.
int test_host_index_presets (TestHost* host, TestPresetIndex* index)
{
    memset (index, 0, sizeof (*index));
    const ClapPresetDiscoveryFactory* factory =
        (const ClapPresetDiscoveryFactory*) host->entry->get_factory (kClapPresetDiscoveryFactoryId);
    if (factory == NULL)
        return -1;
    // The full count is reported, but only provider 0 is examined; a count of 0 skips
    // get_descriptor and ends in -2.
    index->providers = factory->count (factory);
    const ClapPresetDiscoveryProviderDescriptor* descriptor =
        index->providers > 0 ? factory->get_descriptor (factory, 0) : NULL;
    if (descriptor == NULL)
        return -2;
    copyText (index->providerId, descriptor->id);

    // Lives on the stack, which is enough because the provider is destroyed before this function
    // returns. The index goes in as indexer_data, where indexOf finds it.
    const ClapPresetDiscoveryIndexer indexer = {
        { CLAP_VERSION_MAJOR, CLAP_VERSION_MINOR, CLAP_VERSION_REVISION },
        "Vornik test host",
        "Vornik",
        "",
        "1",
        index,
        declareFiletype,
        declareLocation,
        declareSoundpack,
        indexerExtension,
    };
    const ClapPresetDiscoveryProvider* provider = factory->create (factory, &indexer, descriptor->id);
    if (provider == NULL)
        return -2;
    int result = 0;
    if (! provider->init (provider))
        result = -3;
    else if (index->locations == 0)
        result = -4;
    else
    {
        const ClapPresetDiscoveryMetadataReceiver receiver = {
            index,      receiverError,  beginPreset,   addPluginId, setSoundpack, setFlags,
            addCreator, setDescription, setTimestamps, addFeature,  addExtraInfo,
        };
        // Asks with the kind of the first declared location and a null path, as fits presets held
        // inside the plug-in; locationIsNull tells a test whether the declaration agreed.
        index->metadataRead = provider->get_metadata (provider, index->locationKind, NULL, &receiver);
        if (! index->metadataRead)
            result = -5;
    }
    // Reached after a failed init or a missing location too, so a created provider is released on
    // each path.
    provider->destroy (provider);
    return result;
}

//==============================================================================
// Event lists

static uint32_t inputSize (const ClapInputEvents* list)
{
    return ((const TestEvents*) list->ctx)->count;
}

static const ClapEventHeader* inputGet (const ClapInputEvents* list, uint32_t index)
{
    return test_events_get ((const TestEvents*) list->ctx, index);
}

// Trusts the size in the event's header for the copy, so it is checked against one slot first. A
// refused event leaves the list unchanged.
static bool outputPush (const ClapOutputEvents* list, const ClapEventHeader* event)
{
    TestEvents* events = (TestEvents*) list->ctx;
    if (event == NULL || event->size > sizeof (events->events[0]) || events->count >= TEST_HOST_MAX_EVENTS)
        return false;
    memcpy (events->events[events->count].bytes, event, event->size);
    events->count++;
    return true;
}

// Both ctx pointers refer to this very struct, so a list must not be copied or moved after init:
// the copy's callbacks would read the old one. Calling it again empties the list.
void test_events_init (TestEvents* events)
{
    memset (events, 0, sizeof (*events));
    events->in.ctx = events;
    events->in.size = inputSize;
    events->in.get = inputGet;
    events->out.ctx = events;
    events->out.try_push = outputPush;
}

void test_events_add_value (TestEvents* events, uint32_t time, ClapId id, double value)
{
    ClapEventParamValue event;
    memset (&event, 0, sizeof (event));
    event.header.size = sizeof (event);
    event.header.time = time;
    event.header.space_id = CLAP_CORE_EVENT_SPACE_ID;
    event.header.type = CLAP_EVENT_PARAM_VALUE;
    event.param_id = id;
    // In CLAP, -1 in note, port, channel and key is the wildcard, so the value applies to the
    // parameter as a whole.
    event.note_id = -1;
    event.port_index = event.channel = event.key = -1;
    event.value = value;
    test_events_add_raw (events, &event, sizeof (event));
}

// Appends without sorting, so callers add events in time order, as CLAP expects. An event that is
// too large or finds the list full is dropped silently; only count shows it.
void test_events_add_raw (TestEvents* events, const void* event, size_t size)
{
    if (events->count >= TEST_HOST_MAX_EVENTS || size > sizeof (events->events[0]))
        return;
    memcpy (events->events[events->count].bytes, event, size);
    events->count++;
}

// Points into the list itself, so the result holds only until the list is initialised again or
// goes away.
const ClapEventHeader* test_events_get (const TestEvents* events, uint32_t index)
{
    return index < events->count ? &events->events[index].header : NULL;
}

//==============================================================================
// Streams

static size_t allowed (const TestStream* stream, uint64_t asked)
{
    size_t n = (size_t) asked;
    // With chunk 3, a request for 10 bytes moves 3 and one for 2 moves 2, which makes the
    // plug-in's code loop over short reads and writes.
    if (stream->chunk > 0 && n > stream->chunk)
        n = stream->chunk;
    return n;
}

static int64_t streamRead (const ClapInputStream* in, void* buffer, uint64_t size)
{
    TestStream* stream = (TestStream*) in->ctx;
    // Looked at only when a call starts, so a call may run past the limit: with failAfter 5 and no
    // chunk, a first read of 10 bytes succeeds and the next returns -1.
    if (stream->failAfter >= 0 && (long long) stream->position >= stream->failAfter)
        return -1;
    size_t n = allowed (stream, size);
    // With 10 bytes held and position 8, a request for 4 gives 2, and the next gives 0, which
    // signals the end of the stream.
    if (n > stream->size - stream->position)
        n = stream->size - stream->position;
    memcpy (buffer, stream->data + stream->position, n);
    stream->position += n;
    return (int64_t) n;
}

static int64_t streamWrite (const ClapOutputStream* out, const void* buffer, uint64_t size)
{
    TestStream* stream = (TestStream*) out->ctx;
    if (stream->failAfter >= 0 && (long long) stream->size >= stream->failAfter)
        return -1;
    size_t n = allowed (stream, size);
    // Grows to twice what is needed: 10 bytes held plus 6 new ones ask for a capacity of 32. The
    // new pointer is kept apart until it is known to be good, so a failed realloc leaves the
    // earlier data in place for test_stream_free.
    if (stream->size + n > stream->capacity)
    {
        size_t capacity = (stream->size + n) * 2;
        unsigned char* grown = (unsigned char*) realloc (stream->data, capacity);
        if (grown == NULL)
            return -1;
        stream->data = grown;
        stream->capacity = capacity;
    }
    memcpy (stream->data + stream->size, buffer, n);
    stream->size += n;
    return (int64_t) n;
}

// Overwrites data without freeing it, so use it on a fresh or freed stream.
void test_stream_init (TestStream* stream)
{
    memset (stream, 0, sizeof (*stream));
    stream->in.ctx = stream;
    stream->in.read = streamRead;
    stream->out.ctx = stream;
    stream->out.write = streamWrite;
    // Zero would make the very first call fail, so the no-failure state has to be set explicitly.
    stream->failAfter = -1;
}

// Replaces the contents with a copy, so the caller's buffer may go afterwards, and rewinds for
// reading. The chunk and failAfter settings stay. An empty state still gets a one-byte block, so
// no zero-size malloc is made.
void test_stream_set (TestStream* stream, const void* data, size_t size)
{
    free (stream->data);
    stream->data = (unsigned char*) malloc (size > 0 ? size : 1);
    if (size > 0)
        memcpy (stream->data, data, size);
    stream->size = stream->capacity = size;
    stream->position = 0;
}

// The callbacks and ctx survive, so the stream can be filled again without another init.
void test_stream_free (TestStream* stream)
{
    free (stream->data);
    stream->data = NULL;
    stream->size = stream->capacity = stream->position = 0;
}

//==============================================================================
ClapProcessStatus test_host_process (const ClapPlugin* plugin, float** inputs, float** outputs, uint32_t channels,
                                     uint32_t frames, const TestEvents* in, TestEvents* out)
{
    ClapAudioBuffer input, output;
    memset (&input, 0, sizeof (input));
    memset (&output, 0, sizeof (output));
    input.data32 = inputs;
    input.channel_count = channels;
    output.data32 = outputs;
    output.channel_count = channels;

    ClapProcess context;
    memset (&context, 0, sizeof (context));
    // In CLAP, -1 says that the host has no steady sample clock.
    context.steady_time = -1;
    context.frames_count = frames;
    context.audio_inputs = &input;
    context.audio_outputs = &output;
    context.audio_inputs_count = 1;
    context.audio_outputs_count = 1;
    // Both lists must have been through test_events_init. Output events are appended to what the
    // list already holds, so re-initialise it between calls to see one block's events alone.
    context.in_events = &in->in;
    context.out_events = &out->out;
    return plugin->process (plugin, &context);
}
