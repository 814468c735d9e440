#ifndef VORNIK_CLAP_TEST_HOST_H
#define VORNIK_CLAP_TEST_HOST_H

/*  A small CLAP host in C, as a DAW drives a plug-in: it loads the module with dlopen, offers
    the host interfaces a plug-in asks for (params, gui, timer support, log) and records what the
    plug-in asks of it, and provides event lists and memory streams for process, flush and
    state. One host per test; everything runs on the calling thread. */

#include "ClapABI.h"

#ifdef __cplusplus
extern "C" {
#endif

#define TEST_HOST_MAX_EVENTS 256
#define TEST_HOST_MAX_TIMERS 8

typedef struct TestHost
{
    ClapHost host; /* first: the plug-in's host pointer is this record */

    void* module;
    const ClapPluginEntry* entry;
    const ClapPluginFactory* factory;

    /* What the host offers. */
    bool offerParams, offerGui, offerTimers;

    /* What the plug-in asked for. */
    int callbackRequests, flushRequests, processRequests, restartRequests;
    int rescans;
    uint32_t lastRescanFlags;
    int resizeRequests;
    int errorsLogged;

    struct
    {
        ClapId id;
        uint32_t periodMs;
        bool live;
    } timers[TEST_HOST_MAX_TIMERS];
    int numTimers;
    ClapId nextTimerId;
} TestHost;

/** Loads the module and initialises its entry; 0 on success, else a negative step number
    (-1 dlopen, -2 no clap_entry, -3 init refused, -4 no plug-in factory). */
int test_host_open (TestHost*, const char* modulePath);

/** Deinitialises the entry and unloads the module. */
void test_host_close (TestHost*);

/** create_plugin then init; null if either fails. */
const ClapPlugin* test_host_create (TestHost*, const char* pluginId);

/** The plug-in's extension, or null. */
const void* test_host_extension (const ClapPlugin*, const char* id);

/** Calls on_timer for each live timer, `rounds` times: the host's main loop ticking. */
void test_host_run_timers (TestHost*, const ClapPlugin*, int rounds);

//==============================================================================
#define TEST_HOST_MAX_PRESETS 64
#define TEST_HOST_TEXT 256

/** One preset as a provider's metadata described it. */
typedef struct TestIndexedPreset
{
    char name[TEST_HOST_TEXT], loadKey[TEST_HOST_TEXT], description[TEST_HOST_TEXT];
    char pluginAbi[16], pluginId[TEST_HOST_TEXT];
    uint32_t flags;
    int features;
} TestIndexedPreset;

/** What indexing the module's presets found: the providers, the locations the first declared,
    and each preset of its plug-in location with what the provider said of it. */
typedef struct TestPresetIndex
{
    uint32_t providers;
    char providerId[TEST_HOST_TEXT];
    int locations;
    uint32_t locationKind, locationFlags;
    bool locationIsNull;
    bool metadataRead;
    int presets;
    TestIndexedPreset preset[TEST_HOST_MAX_PRESETS];
} TestPresetIndex;

/** Indexes the presets as a host's browser does: the preset-discovery factory, its first provider
    created and initialised with this host as the indexer, and the metadata of the first location
    it declared. 0 on success, else a negative step (-1 no factory, -2 no provider, -3 init
    failed, -4 no location, -5 get_metadata failed). */
int test_host_index_presets (TestHost*, TestPresetIndex*);

//==============================================================================
/** An event list of the host's making (input) or for the plug-in to fill (output); events of
    any size up to that of a parameter value event are copied in. */
typedef struct TestEvents
{
    ClapInputEvents in;
    ClapOutputEvents out;
    uint32_t count;
    union
    {
        ClapEventHeader header;
        ClapEventParamValue value;
        ClapEventParamGesture gesture;
        unsigned char bytes[64];
    } events[TEST_HOST_MAX_EVENTS];
} TestEvents;

void test_events_init (TestEvents*);
void test_events_add_value (TestEvents*, uint32_t time, ClapId id, double value);
/** Any event, copied as it is (its header's size is not checked, so bad ones can be made). */
void test_events_add_raw (TestEvents*, const void* event, size_t size);
/** The index-th event in the list, or null. */
const ClapEventHeader* test_events_get (const TestEvents*, uint32_t index);

//==============================================================================
/** A memory stream: writes append, reads consume from `position`. `chunk` limits each call to
    that many bytes (0: no limit); `failAfter` makes calls fail (-1) once that many bytes moved
    (negative: never). */
typedef struct TestStream
{
    ClapInputStream in;
    ClapOutputStream out;
    unsigned char* data;
    size_t size, capacity, position;
    size_t chunk;
    long long failAfter;
} TestStream;

void test_stream_init (TestStream*);
void test_stream_set (TestStream*, const void* data, size_t size);
void test_stream_free (TestStream*);

//==============================================================================
/** One process call on a single input and output port, in place or not. */
ClapProcessStatus test_host_process (const ClapPlugin*, float** inputs, float** outputs, uint32_t channels,
                                     uint32_t frames, const TestEvents* in, TestEvents* out);

#ifdef __cplusplus
}
#endif

#endif
