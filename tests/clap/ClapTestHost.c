#include "ClapTestHost.h"

#include <dlfcn.h>
#include <stdlib.h>
#include <string.h>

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
static const ClapHostParams hostParams = { paramsRescan, paramsClear, paramsRequestFlush };

static void guiResizeHintsChanged (const ClapHost* h)
{
    (void) h;
}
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

static bool registerTimer (const ClapHost* h, uint32_t periodMs, ClapId* id)
{
    TestHost* host = hostOf (h);
    if (id == NULL)
        return false;

    int slot = 0;
    while (slot < host->numTimers && host->timers[slot].live)
        ++slot;
    if (slot == TEST_HOST_MAX_TIMERS)
        return false;
    if (slot == host->numTimers)
        host->numTimers++;

    host->timers[slot].id = host->nextTimerId++;
    host->timers[slot].periodMs = periodMs;
    host->timers[slot].live = true;
    *id = host->timers[slot].id;
    return true;
}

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
    if (severity >= CLAP_LOG_ERROR)
        hostOf (h)->errorsLogged++;
}
static const ClapHostLog hostLog = { logMessage };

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

    host->module = dlopen (modulePath, RTLD_NOW | RTLD_LOCAL);
    if (host->module == NULL)
        return -1;
    host->entry = (const ClapPluginEntry*) dlsym (host->module, "clap_entry");
    if (host->entry == NULL)
        return -2;
    if (! host->entry->init (modulePath))
        return -3;
    host->factory = (const ClapPluginFactory*) host->entry->get_factory (kClapPluginFactoryId);
    return host->factory != NULL ? 0 : -4;
}

void test_host_close (TestHost* host)
{
    if (host->entry != NULL)
        host->entry->deinit();
    if (host->module != NULL)
        dlclose (host->module);
    host->entry = NULL;
    host->module = NULL;
}

const ClapPlugin* test_host_create (TestHost* host, const char* pluginId)
{
    const ClapPlugin* plugin = host->factory->create_plugin (host->factory, &host->host, pluginId);
    if (plugin == NULL)
        return NULL;
    if (! plugin->init (plugin))
    {
        plugin->destroy (plugin);
        return NULL;
    }
    return plugin;
}

const void* test_host_extension (const ClapPlugin* plugin, const char* id)
{
    return plugin->get_extension (plugin, id);
}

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
// Event lists

static uint32_t inputSize (const ClapInputEvents* list)
{
    return ((const TestEvents*) list->ctx)->count;
}

static const ClapEventHeader* inputGet (const ClapInputEvents* list, uint32_t index)
{
    return test_events_get ((const TestEvents*) list->ctx, index);
}

static bool outputPush (const ClapOutputEvents* list, const ClapEventHeader* event)
{
    TestEvents* events = (TestEvents*) list->ctx;
    if (event == NULL || event->size > sizeof (events->events[0]) || events->count >= TEST_HOST_MAX_EVENTS)
        return false;
    memcpy (events->events[events->count].bytes, event, event->size);
    events->count++;
    return true;
}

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
    event.note_id = -1;
    event.port_index = event.channel = event.key = -1;
    event.value = value;
    test_events_add_raw (events, &event, sizeof (event));
}

void test_events_add_raw (TestEvents* events, const void* event, size_t size)
{
    if (events->count >= TEST_HOST_MAX_EVENTS || size > sizeof (events->events[0]))
        return;
    memcpy (events->events[events->count].bytes, event, size);
    events->count++;
}

const ClapEventHeader* test_events_get (const TestEvents* events, uint32_t index)
{
    return index < events->count ? &events->events[index].header : NULL;
}

//==============================================================================
// Streams

static size_t allowed (const TestStream* stream, uint64_t asked)
{
    size_t n = (size_t) asked;
    if (stream->chunk > 0 && n > stream->chunk)
        n = stream->chunk;
    return n;
}

static int64_t streamRead (const ClapInputStream* in, void* buffer, uint64_t size)
{
    TestStream* stream = (TestStream*) in->ctx;
    if (stream->failAfter >= 0 && (long long) stream->position >= stream->failAfter)
        return -1;
    size_t n = allowed (stream, size);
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

void test_stream_init (TestStream* stream)
{
    memset (stream, 0, sizeof (*stream));
    stream->in.ctx = stream;
    stream->in.read = streamRead;
    stream->out.ctx = stream;
    stream->out.write = streamWrite;
    stream->failAfter = -1;
}

void test_stream_set (TestStream* stream, const void* data, size_t size)
{
    free (stream->data);
    stream->data = (unsigned char*) malloc (size > 0 ? size : 1);
    if (size > 0)
        memcpy (stream->data, data, size);
    stream->size = stream->capacity = size;
    stream->position = 0;
}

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
    context.steady_time = -1;
    context.frames_count = frames;
    context.audio_inputs = &input;
    context.audio_outputs = &output;
    context.audio_inputs_count = 1;
    context.audio_outputs_count = 1;
    context.in_events = &in->in;
    context.out_events = &out->out;
    return plugin->process (plugin, &context);
}
