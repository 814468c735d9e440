#ifndef VORNIK_CLAP_ABI_H
#define VORNIK_CLAP_ABI_H

/*  The CLAP plug-in interface, as far as Vornik and its test host use it.

    These are our own definitions, written from the format's published ABI (version 1.2): the
    struct layouts, the extension identifiers and the calling rules noted beside each function.
    A host built against that ABI sees the same sizes and offsets; the assertions at the end pin
    them for 64-bit targets. The records carry the format's own struct tags (clap_plugin,
    clap_host, ...) beside our names for them: a C++ host's function types are then the very
    types of our functions, which is what clang's function-type check compares on every call. Plain C, so the test host (C) and the plug-in (C++) share it.

    Thread rules as the format states them: [main] is the host's main thread, [audio] the thread
    that calls process, [any] any thread; [active] means between activate and deactivate.
*/

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef uint32_t ClapId;
#define CLAP_INVALID_ID UINT32_MAX

/* Fixed text sizes, terminator included. */
#define CLAP_NAME_SIZE 256
#define CLAP_PATH_SIZE 1024

typedef struct clap_version
{
    uint32_t major;
    uint32_t minor;
    uint32_t revision;
} ClapVersion;

#define CLAP_VERSION_MAJOR 1
#define CLAP_VERSION_MINOR 2
#define CLAP_VERSION_REVISION 2

/* ---- The module's entry ------------------------------------------------------------------- */

/** Exported as `clap_entry`. init and deinit are called once each [main]; get_factory [any]. */
typedef struct clap_plugin_entry
{
    ClapVersion clap_version;
    bool (*init) (const char* plugin_path);
    void (*deinit) (void);
    const void* (*get_factory) (const char* factory_id);
} ClapPluginEntry;

static const char kClapPluginFactoryId[] = "clap.plugin-factory";

typedef struct clap_plugin_descriptor
{
    ClapVersion clap_version;
    const char* id;
    const char* name;
    const char* vendor;
    const char* url;
    const char* manual_url;
    const char* support_url;
    const char* version;
    const char* description;
    const char* const* features; /* null-terminated */
} ClapPluginDescriptor;

struct clap_host;
struct clap_plugin;

typedef struct clap_plugin_factory
{
    uint32_t (*get_plugin_count) (const struct clap_plugin_factory*);
    const ClapPluginDescriptor* (*get_plugin_descriptor) (const struct clap_plugin_factory*, uint32_t index);
    const struct clap_plugin* (*create_plugin) (const struct clap_plugin_factory*, const struct clap_host*,
                                                const char* plugin_id);
} ClapPluginFactory;

/* ---- Host ----------------------------------------------------------------------------------- */

typedef struct clap_host
{
    ClapVersion clap_version;
    void* host_data;
    const char* name;
    const char* vendor;
    const char* url;
    const char* version;
    const void* (*get_extension) (const struct clap_host*, const char* extension_id); /* [any] */
    void (*request_restart) (const struct clap_host*);                                /* [any] */
    void (*request_process) (const struct clap_host*);                                /* [any] */
    void (*request_callback) (const struct clap_host*); /* [any]: the host calls on_main_thread soon */
} ClapHost;

/* ---- Events ----------------------------------------------------------------------------------- */

typedef struct clap_event_header
{
    uint32_t size; /* of the whole event */
    uint32_t time; /* sample offset in the block */
    uint16_t space_id;
    uint16_t type;
    uint32_t flags;
} ClapEventHeader;

#define CLAP_CORE_EVENT_SPACE_ID 0

enum
{
    CLAP_EVENT_IS_LIVE = 1 << 0,
    CLAP_EVENT_DONT_RECORD = 1 << 1,
};

enum
{
    CLAP_EVENT_NOTE_ON = 0,
    CLAP_EVENT_NOTE_OFF = 1,
    CLAP_EVENT_PARAM_VALUE = 5,
    CLAP_EVENT_PARAM_MOD = 6,
    CLAP_EVENT_PARAM_GESTURE_BEGIN = 7,
    CLAP_EVENT_PARAM_GESTURE_END = 8,
    CLAP_EVENT_TRANSPORT = 9,
    CLAP_EVENT_MIDI = 10,
};

typedef struct clap_event_param_value
{
    ClapEventHeader header;
    ClapId param_id;
    void* cookie;
    int32_t note_id; /* -1 for the parameter as a whole; likewise port_index, channel, key */
    int16_t port_index;
    int16_t channel;
    int16_t key;
    double value; /* in the parameter's own unit */
} ClapEventParamValue;

typedef struct clap_event_param_gesture
{
    ClapEventHeader header;
    ClapId param_id;
} ClapEventParamGesture;

/** Sorted by time. */
typedef struct clap_input_events
{
    void* ctx;
    uint32_t (*size) (const struct clap_input_events*);
    const ClapEventHeader* (*get) (const struct clap_input_events*, uint32_t index);
} ClapInputEvents;

typedef struct clap_output_events
{
    void* ctx;
    bool (*try_push) (const struct clap_output_events*, const ClapEventHeader* event); /* the host copies it */
} ClapOutputEvents;

/* ---- Processing ------------------------------------------------------------------------------- */

typedef struct clap_audio_buffer
{
    float** data32;
    double** data64;
    uint32_t channel_count;
    uint32_t latency;
    uint64_t constant_mask;
} ClapAudioBuffer;

struct clap_event_transport; /* not read by Vornik */

typedef struct clap_process
{
    int64_t steady_time;
    uint32_t frames_count;
    const struct clap_event_transport* transport;
    const ClapAudioBuffer* audio_inputs;
    ClapAudioBuffer* audio_outputs;
    uint32_t audio_inputs_count;
    uint32_t audio_outputs_count;
    const ClapInputEvents* in_events;
    const ClapOutputEvents* out_events;
} ClapProcess;

typedef int32_t ClapProcessStatus;

enum
{
    CLAP_PROCESS_ERROR = 0,
    CLAP_PROCESS_CONTINUE = 1,
    CLAP_PROCESS_CONTINUE_IF_NOT_QUIET = 2,
    CLAP_PROCESS_TAIL = 3,
    CLAP_PROCESS_SLEEP = 4,
};

/* ---- Plug-in ------------------------------------------------------------------------------------ */

typedef struct clap_plugin
{
    const ClapPluginDescriptor* desc;
    void* plugin_data;
    bool (*init) (const struct clap_plugin*);    /* [main], once, before anything else */
    void (*destroy) (const struct clap_plugin*); /* [main] */
    bool (*activate) (const struct clap_plugin*, double sample_rate, uint32_t min_frames_count,
                      uint32_t max_frames_count);                                 /* [main] */
    void (*deactivate) (const struct clap_plugin*);                               /* [main], [active] */
    bool (*start_processing) (const struct clap_plugin*);                         /* [audio], [active] */
    void (*stop_processing) (const struct clap_plugin*);                          /* [audio], [active] */
    void (*reset) (const struct clap_plugin*);                                    /* [audio], [active] */
    ClapProcessStatus (*process) (const struct clap_plugin*, const ClapProcess*); /* [audio], processing */
    const void* (*get_extension) (const struct clap_plugin*, const char* id);     /* [any] */
    void (*on_main_thread) (const struct clap_plugin*);                           /* [main] */
} ClapPlugin;

/* ---- Extensions ------------------------------------------------------------------------------ */

static const char kClapExtAudioPorts[] = "clap.audio-ports";
static const char kClapExtAudioPortsConfig[] = "clap.audio-ports-config";
static const char kClapExtParams[] = "clap.params";
static const char kClapExtState[] = "clap.state";
static const char kClapExtLatency[] = "clap.latency";
static const char kClapExtTail[] = "clap.tail";
static const char kClapExtGui[] = "clap.gui";
static const char kClapExtTimerSupport[] = "clap.timer-support";
static const char kClapExtThreadCheck[] = "clap.thread-check";
static const char kClapExtRender[] = "clap.render";
static const char kClapExtLog[] = "clap.log";

static const char kClapPortMono[] = "mono";
static const char kClapPortStereo[] = "stereo";

/* Audio ports */
enum
{
    CLAP_AUDIO_PORT_IS_MAIN = 1 << 0,
    CLAP_AUDIO_PORT_SUPPORTS_64BITS = 1 << 1,
    CLAP_AUDIO_PORT_PREFERS_64BITS = 1 << 2,
    CLAP_AUDIO_PORT_REQUIRES_COMMON_SAMPLE_SIZE = 1 << 3,
};

typedef struct clap_audio_port_info
{
    ClapId id;
    char name[CLAP_NAME_SIZE];
    uint32_t flags;
    uint32_t channel_count;
    const char* port_type;
    ClapId in_place_pair;
} ClapAudioPortInfo;

typedef struct clap_plugin_audio_ports
{
    uint32_t (*count) (const ClapPlugin*, bool is_input);                                    /* [main] */
    bool (*get) (const ClapPlugin*, uint32_t index, bool is_input, ClapAudioPortInfo* info); /* [main] */
} ClapPluginAudioPorts;

/* Audio port configurations: the host picks one while the plug-in is inactive. */
typedef struct clap_audio_ports_config
{
    ClapId id;
    char name[CLAP_NAME_SIZE];
    uint32_t input_port_count;
    uint32_t output_port_count;
    bool has_main_input;
    uint32_t main_input_channel_count;
    const char* main_input_port_type;
    bool has_main_output;
    uint32_t main_output_channel_count;
    const char* main_output_port_type;
} ClapAudioPortsConfig;

typedef struct clap_plugin_audio_ports_config
{
    uint32_t (*count) (const ClapPlugin*);                                         /* [main] */
    bool (*get) (const ClapPlugin*, uint32_t index, ClapAudioPortsConfig* config); /* [main] */
    bool (*select) (const ClapPlugin*, ClapId config_id);                          /* [main], not [active] */
} ClapPluginAudioPortsConfig;

/* Parameters */
enum
{
    CLAP_PARAM_IS_STEPPED = 1 << 0,
    CLAP_PARAM_IS_PERIODIC = 1 << 1,
    CLAP_PARAM_IS_HIDDEN = 1 << 2,
    CLAP_PARAM_IS_READONLY = 1 << 3,
    CLAP_PARAM_IS_BYPASS = 1 << 4,
    CLAP_PARAM_IS_AUTOMATABLE = 1 << 5,
    CLAP_PARAM_IS_MODULATABLE = 1 << 10,
    CLAP_PARAM_REQUIRES_PROCESS = 1 << 15,
    CLAP_PARAM_IS_ENUM = 1 << 16,
};

typedef struct clap_param_info
{
    ClapId id;
    uint32_t flags;
    void* cookie;
    char name[CLAP_NAME_SIZE];
    char module[CLAP_PATH_SIZE];
    double min_value;
    double max_value;
    double default_value;
} ClapParamInfo;

typedef struct clap_plugin_params
{
    uint32_t (*count) (const ClapPlugin*);                                           /* [main] */
    bool (*get_info) (const ClapPlugin*, uint32_t param_index, ClapParamInfo* info); /* [main] */
    bool (*get_value) (const ClapPlugin*, ClapId param_id, double* out_value);       /* [main] */
    bool (*value_to_text) (const ClapPlugin*, ClapId param_id, double value, char* out_buffer,
                           uint32_t out_buffer_capacity);                                            /* [main] */
    bool (*text_to_value) (const ClapPlugin*, ClapId param_id, const char* text, double* out_value); /* [main] */
    /* [active] ? [audio] : [main]; never while process runs */
    void (*flush) (const ClapPlugin*, const ClapInputEvents* in, const ClapOutputEvents* out);
} ClapPluginParams;

enum
{
    CLAP_PARAM_RESCAN_VALUES = 1 << 0,
    CLAP_PARAM_RESCAN_TEXT = 1 << 1,
    CLAP_PARAM_RESCAN_INFO = 1 << 2,
    CLAP_PARAM_RESCAN_ALL = 1 << 3,
};

typedef struct clap_host_params
{
    void (*rescan) (const ClapHost*, uint32_t flags);                 /* [main] */
    void (*clear) (const ClapHost*, ClapId param_id, uint32_t flags); /* [main] */
    void (*request_flush) (const ClapHost*);                          /* [any], not from process or flush */
} ClapHostParams;

/* State */
typedef struct clap_istream
{
    void* ctx;
    /* Bytes read; 0 at the end; -1 on error. */
    int64_t (*read) (const struct clap_istream*, void* buffer, uint64_t size);
} ClapInputStream;

typedef struct clap_ostream
{
    void* ctx;
    /* Bytes written (maybe fewer than asked); -1 on error. */
    int64_t (*write) (const struct clap_ostream*, const void* buffer, uint64_t size);
} ClapOutputStream;

typedef struct clap_plugin_state
{
    bool (*save) (const ClapPlugin*, const ClapOutputStream*); /* [main] */
    bool (*load) (const ClapPlugin*, const ClapInputStream*);  /* [main] */
} ClapPluginState;

typedef struct clap_host_state
{
    void (*mark_dirty) (const ClapHost*); /* [main] */
} ClapHostState;

/* Latency and tail, in samples */
typedef struct clap_plugin_latency
{
    uint32_t (*get) (const ClapPlugin*); /* [main], [active] */
} ClapPluginLatency;

typedef struct clap_plugin_tail
{
    uint32_t (*get) (const ClapPlugin*); /* [main, audio] */
} ClapPluginTail;

/* Render mode */
enum
{
    CLAP_RENDER_REALTIME = 0,
    CLAP_RENDER_OFFLINE = 1,
};

typedef struct clap_plugin_render
{
    bool (*has_hard_realtime_requirement) (const ClapPlugin*); /* [main] */
    bool (*set) (const ClapPlugin*, int32_t mode);             /* [main] */
} ClapPluginRender;

/* Thread check (host) */
typedef struct clap_host_thread_check
{
    bool (*is_main_thread) (const ClapHost*);  /* [any] */
    bool (*is_audio_thread) (const ClapHost*); /* [any] */
} ClapHostThreadCheck;

/* Log (host) */
enum
{
    CLAP_LOG_DEBUG = 0,
    CLAP_LOG_INFO = 1,
    CLAP_LOG_WARNING = 2,
    CLAP_LOG_ERROR = 3,
    CLAP_LOG_FATAL = 4,
    CLAP_LOG_HOST_MISBEHAVING = 5,
    CLAP_LOG_PLUGIN_MISBEHAVING = 6,
};

typedef struct clap_host_log
{
    void (*log) (const ClapHost*, int32_t severity, const char* message); /* [any] */
} ClapHostLog;

/* Timers (host calls back on its main thread) */
typedef struct clap_plugin_timer_support
{
    void (*on_timer) (const ClapPlugin*, ClapId timer_id); /* [main] */
} ClapPluginTimerSupport;

typedef struct clap_host_timer_support
{
    bool (*register_timer) (const ClapHost*, uint32_t period_ms, ClapId* timer_id); /* [main] */
    bool (*unregister_timer) (const ClapHost*, ClapId timer_id);                    /* [main] */
} ClapHostTimerSupport;

/* GUI */
static const char kClapWindowApiX11[] = "x11";
static const char kClapWindowApiWin32[] = "win32";
static const char kClapWindowApiCocoa[] = "cocoa";
static const char kClapWindowApiWayland[] = "wayland";

typedef struct clap_window
{
    const char* api;
    union
    {
        void* cocoa;       /* NSView* */
        unsigned long x11; /* X11 Window */
        void* win32;       /* HWND */
        void* ptr;
    } handle;
} ClapWindow;

typedef struct clap_gui_resize_hints
{
    bool can_resize_horizontally;
    bool can_resize_vertically;
    bool preserve_aspect_ratio;
    uint32_t aspect_ratio_width;
    uint32_t aspect_ratio_height;
} ClapGuiResizeHints;

/** All [main]. Sizes are in physical pixels on X11 and Windows, logical points on macOS. */
typedef struct clap_plugin_gui
{
    bool (*is_api_supported) (const ClapPlugin*, const char* api, bool is_floating);
    bool (*get_preferred_api) (const ClapPlugin*, const char** api, bool* is_floating);
    bool (*create) (const ClapPlugin*, const char* api, bool is_floating);
    void (*destroy) (const ClapPlugin*);
    bool (*set_scale) (const ClapPlugin*, double scale);
    bool (*get_size) (const ClapPlugin*, uint32_t* width, uint32_t* height);
    bool (*can_resize) (const ClapPlugin*);
    bool (*get_resize_hints) (const ClapPlugin*, ClapGuiResizeHints* hints);
    bool (*adjust_size) (const ClapPlugin*, uint32_t* width, uint32_t* height);
    bool (*set_size) (const ClapPlugin*, uint32_t width, uint32_t height);
    bool (*set_parent) (const ClapPlugin*, const ClapWindow* window);
    bool (*set_transient) (const ClapPlugin*, const ClapWindow* window);
    void (*suggest_title) (const ClapPlugin*, const char* title);
    bool (*show) (const ClapPlugin*);
    bool (*hide) (const ClapPlugin*);
} ClapPluginGui;

typedef struct clap_host_gui
{
    void (*resize_hints_changed) (const ClapHost*);
    bool (*request_resize) (const ClapHost*, uint32_t width, uint32_t height);
    bool (*request_show) (const ClapHost*);
    bool (*request_hide) (const ClapHost*);
    void (*closed) (const ClapHost*, bool was_destroyed);
} ClapHostGui;

/* ---- Preset discovery and loading ---------------------------------------------------------- */

/** The factory through which a host indexes a plug-in's presets, and the plug-in's extension that
    loads one. The compat ids are the same interfaces under their draft names, which hosts of CLAP
    1.1 ask for. */
static const char kClapPresetDiscoveryFactoryId[] = "clap.preset-discovery-factory/2";
static const char kClapPresetDiscoveryFactoryIdCompat[] = "clap.preset-discovery-factory/draft-2";
static const char kClapExtPresetLoad[] = "clap.preset-load/2";
static const char kClapExtPresetLoadCompat[] = "clap.preset-load.draft/2";

enum
{
    CLAP_PRESET_DISCOVERY_LOCATION_FILE = 0,
    CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN = 1, /* inside the plug-in itself: the location is null */
};

enum
{
    CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT = 1 << 0,
    CLAP_PRESET_DISCOVERY_IS_USER_CONTENT = 1 << 1,
    CLAP_PRESET_DISCOVERY_IS_DEMO_CONTENT = 1 << 2,
    CLAP_PRESET_DISCOVERY_IS_FAVORITE = 1 << 3,
};

typedef uint64_t ClapTimestamp; /* seconds since 1970; 0 unknown */

typedef struct clap_universal_plugin_id
{
    const char* abi; /* "clap" */
    const char* id;
} ClapUniversalPluginId;

/** The host's receiver of one location's presets: begin_preset for each (false: stop), then
    what is known of it. Not thread-safe. */
typedef struct clap_preset_discovery_metadata_receiver
{
    void* receiver_data;
    void (*on_error) (const struct clap_preset_discovery_metadata_receiver*, int32_t os_error, const char* message);
    bool (*begin_preset) (const struct clap_preset_discovery_metadata_receiver*, const char* name,
                          const char* load_key);
    void (*add_plugin_id) (const struct clap_preset_discovery_metadata_receiver*, const ClapUniversalPluginId*);
    void (*set_soundpack_id) (const struct clap_preset_discovery_metadata_receiver*, const char* soundpack_id);
    void (*set_flags) (const struct clap_preset_discovery_metadata_receiver*, uint32_t flags);
    void (*add_creator) (const struct clap_preset_discovery_metadata_receiver*, const char* creator);
    void (*set_description) (const struct clap_preset_discovery_metadata_receiver*, const char* description);
    void (*set_timestamps) (const struct clap_preset_discovery_metadata_receiver*, ClapTimestamp creation_time,
                            ClapTimestamp modification_time);
    void (*add_feature) (const struct clap_preset_discovery_metadata_receiver*, const char* feature);
    void (*add_extra_info) (const struct clap_preset_discovery_metadata_receiver*, const char* key, const char* value);
} ClapPresetDiscoveryMetadataReceiver;

typedef struct clap_preset_discovery_filetype
{
    const char* name;
    const char* description;
    const char* file_extension; /* without the '.' */
} ClapPresetDiscoveryFiletype;

typedef struct clap_preset_discovery_location
{
    uint32_t flags;
    const char* name;
    uint32_t kind;
    const char* location; /* a path for FILE; null for PLUGIN */
} ClapPresetDiscoveryLocation;

typedef struct clap_preset_discovery_soundpack
{
    uint32_t flags;
    const char* id;
    const char* name;
    const char* description;
    const char* homepage_url;
    const char* vendor;
    const char* image_path;
    ClapTimestamp release_timestamp;
} ClapPresetDiscoverySoundpack;

typedef struct clap_preset_discovery_provider_descriptor
{
    ClapVersion clap_version;
    const char* id;
    const char* name;
    const char* vendor;
} ClapPresetDiscoveryProviderDescriptor;

/** A provider the factory creates for an indexer: init declares its locations (calling back
    into the indexer), get_metadata reads one. Not thread-safe. */
typedef struct clap_preset_discovery_provider
{
    const ClapPresetDiscoveryProviderDescriptor* desc;
    void* provider_data;
    bool (*init) (const struct clap_preset_discovery_provider*);
    void (*destroy) (const struct clap_preset_discovery_provider*);
    bool (*get_metadata) (const struct clap_preset_discovery_provider*, uint32_t location_kind, const char* location,
                          const ClapPresetDiscoveryMetadataReceiver*);
    const void* (*get_extension) (const struct clap_preset_discovery_provider*, const char* extension_id);
} ClapPresetDiscoveryProvider;

/** The host's side of indexing. Not thread-safe. */
typedef struct clap_preset_discovery_indexer
{
    ClapVersion clap_version;
    const char* name;
    const char* vendor;
    const char* url;
    const char* version;
    void* indexer_data;
    bool (*declare_filetype) (const struct clap_preset_discovery_indexer*, const ClapPresetDiscoveryFiletype*);
    bool (*declare_location) (const struct clap_preset_discovery_indexer*, const ClapPresetDiscoveryLocation*);
    bool (*declare_soundpack) (const struct clap_preset_discovery_indexer*, const ClapPresetDiscoverySoundpack*);
    const void* (*get_extension) (const struct clap_preset_discovery_indexer*, const char* extension_id);
} ClapPresetDiscoveryIndexer;

/** [thread-safe] throughout. */
typedef struct clap_preset_discovery_factory
{
    uint32_t (*count) (const struct clap_preset_discovery_factory*);
    const ClapPresetDiscoveryProviderDescriptor* (*get_descriptor) (const struct clap_preset_discovery_factory*,
                                                                    uint32_t index);
    const ClapPresetDiscoveryProvider* (*create) (const struct clap_preset_discovery_factory*,
                                                  const ClapPresetDiscoveryIndexer*, const char* provider_id);
} ClapPresetDiscoveryFactory;

/** Loads a preset a provider declared [main]. */
typedef struct clap_plugin_preset_load
{
    bool (*from_location) (const ClapPlugin*, uint32_t location_kind, const char* location, const char* load_key);
} ClapPluginPresetLoad;

/* ---- Layout checks (LP64) ------------------------------------------------------------------- */

#ifdef __cplusplus
#define VORNIK_CLAP_ASSERT(condition, message) static_assert (condition, message)
#else
#define VORNIK_CLAP_ASSERT(condition, message) _Static_assert(condition, message)
#endif

#if UINTPTR_MAX == UINT64_MAX
VORNIK_CLAP_ASSERT (sizeof (ClapPluginEntry) == 40, "entry");
VORNIK_CLAP_ASSERT (sizeof (ClapPresetDiscoveryMetadataReceiver) == 88, "preset metadata receiver");
VORNIK_CLAP_ASSERT (sizeof (ClapPresetDiscoveryLocation) == 32, "preset location");
VORNIK_CLAP_ASSERT (sizeof (ClapPresetDiscoveryProviderDescriptor) == 40, "preset provider descriptor");
VORNIK_CLAP_ASSERT (sizeof (ClapPresetDiscoveryProvider) == 48, "preset provider");
VORNIK_CLAP_ASSERT (offsetof (ClapPresetDiscoveryIndexer, indexer_data) == 48, "preset indexer data");
VORNIK_CLAP_ASSERT (sizeof (ClapPresetDiscoveryIndexer) == 88, "preset indexer");
VORNIK_CLAP_ASSERT (sizeof (ClapPresetDiscoveryFactory) == 24, "preset discovery factory");
VORNIK_CLAP_ASSERT (sizeof (ClapPluginDescriptor) == 88, "descriptor");
VORNIK_CLAP_ASSERT (sizeof (ClapHost) == 88, "host");
VORNIK_CLAP_ASSERT (sizeof (ClapPlugin) == 96, "plug-in");
VORNIK_CLAP_ASSERT (sizeof (ClapEventHeader) == 16, "event header");
VORNIK_CLAP_ASSERT (offsetof (ClapEventParamValue, cookie) == 24, "param value cookie");
VORNIK_CLAP_ASSERT (offsetof (ClapEventParamValue, value) == 48, "param value");
VORNIK_CLAP_ASSERT (sizeof (ClapEventParamValue) == 56, "param value event");
VORNIK_CLAP_ASSERT (sizeof (ClapEventParamGesture) == 20, "gesture event");
VORNIK_CLAP_ASSERT (sizeof (ClapAudioBuffer) == 32, "audio buffer");
VORNIK_CLAP_ASSERT (sizeof (ClapProcess) == 64, "process");
VORNIK_CLAP_ASSERT (offsetof (ClapAudioPortInfo, port_type) == 272, "port type");
VORNIK_CLAP_ASSERT (sizeof (ClapAudioPortInfo) == 288, "audio port info");
VORNIK_CLAP_ASSERT (offsetof (ClapAudioPortsConfig, main_input_port_type) == 280, "ports config input type");
VORNIK_CLAP_ASSERT (sizeof (ClapAudioPortsConfig) == 304, "audio ports config");
VORNIK_CLAP_ASSERT (offsetof (ClapParamInfo, name) == 16, "param name");
VORNIK_CLAP_ASSERT (offsetof (ClapParamInfo, min_value) == 1296, "param min");
VORNIK_CLAP_ASSERT (sizeof (ClapParamInfo) == 1320, "param info");
VORNIK_CLAP_ASSERT (sizeof (ClapWindow) == 16, "window");
VORNIK_CLAP_ASSERT (sizeof (ClapGuiResizeHints) == 12, "resize hints");
#endif

#ifdef __cplusplus
}
#endif

#endif /* VORNIK_CLAP_ABI_H */
