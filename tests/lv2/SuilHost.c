/* The LV2 editor as GTK 3 hosts embed it through suil: the X11 UI in suil's X11-in-GTK3 wrapper,
   or the GTK 3 UI as it is, with the feature list jalv.gtk3 or Audacity passes. Passes when suil
   gives an instance, and the editor's window becomes a descendant of the host's window and stays
   one while GTK's main loop (and the idle calls) run for a second.

     vornik-suil-host BUNDLE_DIR PLUGIN_URI UI_URI x11|gtk3 audacity|jalv   (under an X server)

   As Debian's Audacity 3.2 does, the Audacity profile sets SUIL_MODULE_DIR to an empty path: suil
   then finds no wrapper for an X11 UI there. */

#include <gtk/gtk.h>
#include <gtk/gtkx.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/data-access/data-access.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/log/log.h>
#include <lv2/options/options.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>
#include <suil/suil.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static const char* mapped[256];
static unsigned numMapped = 0;

static LV2_URID map (LV2_URID_Map_Handle handle, const char* uri)
{
    (void) handle;
    for (unsigned i = 0; i < numMapped; ++i)
        if (strcmp (mapped[i], uri) == 0)
            return i + 1;
    mapped[numMapped] = uri;
    return ++numMapped;
}

static const char* unmap (LV2_URID_Unmap_Handle handle, LV2_URID urid)
{
    (void) handle;
    return urid > 0 && urid <= numMapped ? mapped[urid - 1] : NULL;
}

static int logPrintf (LV2_Log_Handle handle, LV2_URID type, const char* format, ...)
{
    (void) handle;
    (void) type;
    (void) format;
    return 0;
}

static int logVprintf (LV2_Log_Handle handle, LV2_URID type, const char* format, va_list args)
{
    (void) handle;
    (void) type;
    (void) format;
    (void) args;
    return 0;
}

static void portWrite (SuilController c, uint32_t port, uint32_t size, uint32_t protocol, const void* buffer)
{
    (void) c;
    (void) port;
    (void) size;
    (void) protocol;
    (void) buffer;
}

static uint32_t portIndex (SuilController c, const char* symbol)
{
    (void) c;
    (void) symbol;
    return 0;
}

static int resize (LV2UI_Feature_Handle handle, int width, int height)
{
    (void) handle;
    (void) width;
    (void) height;
    return 0;
}

/* Whether `window` is `ancestor` or lies below it. */
static int descendsFrom (Display* display, Window window, Window ancestor)
{
    while (window != 0)
    {
        if (window == ancestor)
            return 1;
        Window root = 0, parent = 0, *children = NULL;
        unsigned count = 0;
        if (! XQueryTree (display, window, &root, &parent, &children, &count))
            return 0;
        if (children != NULL)
            XFree (children);
        if (parent == root)
            return 0;
        window = parent;
    }
    return 0;
}

static void run (int milliseconds)
{
    const gint64 end = g_get_monotonic_time() + (gint64) milliseconds * 1000;
    while (g_get_monotonic_time() < end)
    {
        while (gtk_events_pending())
            gtk_main_iteration();
        g_usleep (5000);
    }
}

int main (int argc, char** argv)
{
    if (argc != 6)
    {
        fprintf (stderr, "usage: vornik-suil-host BUNDLE_DIR PLUGIN_URI UI_URI x11|gtk3 audacity|jalv\n");
        return 2;
    }
    const char* bundle = argv[1];
    const char* uiType = strcmp (argv[4], "gtk3") == 0 ? LV2_UI__Gtk3UI : LV2_UI__X11UI;
    const char* const profile = argv[5];
    const int audacity = strcmp (profile, "audacity") == 0;
    if (audacity)
        setenv ("SUIL_MODULE_DIR", "", 1);
    gtk_init (&argc, &argv);
    suil_init (&argc, &argv, SUIL_ARG_NONE);

    GtkWidget* window = gtk_window_new (GTK_WINDOW_TOPLEVEL);
    gtk_widget_realize (window);

    LV2_URID_Map mapFeature = { NULL, map };
    LV2_URID_Unmap unmapFeature = { NULL, unmap };
    LV2_Log_Log logFeature = { NULL, logPrintf, logVprintf };
    int32_t blockLength = 512;
    float rate = 48000.0f;
    LV2_Options_Option options[] = {
        { LV2_OPTIONS_INSTANCE, 0, map (NULL, LV2_BUF_SIZE__maxBlockLength), sizeof (blockLength),
          map (NULL, "http://lv2plug.in/ns/ext/atom#Int"), &blockLength },
        { LV2_OPTIONS_INSTANCE, 0, map (NULL, "http://lv2plug.in/ns/ext/parameters#sampleRate"), sizeof (rate),
          map (NULL, "http://lv2plug.in/ns/ext/atom#Float"), &rate },
        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, NULL },
    };
    LV2UI_Resize resizeFeature = { NULL, resize };
    LV2_Extension_Data_Feature dataAccess = { NULL };
    int hostThing = 0; /* what a host hands as instance access: never read by this UI */

    /* Audacity 3.2: its plug-in features, then its UI features, ui:parent last (a GtkWidget of
       its own, which suil replaces by its plug's window). jalv: its own few; suil adds ui:parent,
       ui:resize and ui:idleInterface. */
    // clang-format off
    const LV2_Feature audacityFeatures[] = {
        { LV2_UI__noUserResize, NULL }, { LV2_UI__fixedSize, NULL }, { LV2_UI__idleInterface, NULL },
        { LV2_UI_PREFIX "makeResident", NULL }, { LV2_BUF_SIZE__boundedBlockLength, NULL }, { LV2_BUF_SIZE__fixedBlockLength, NULL },
        { LV2_OPTIONS__options, options }, { LV2_URID__map, &mapFeature }, { LV2_URID__unmap, &unmapFeature },
        { LV2_LOG__log, &logFeature }, { LV2_UI__resize, &resizeFeature }, { LV2_DATA_ACCESS_URI, &dataAccess },
        { LV2_INSTANCE_ACCESS_URI, &hostThing }, { LV2_UI__parent, window },
    };
    // clang-format on
    // clang-format off
    const LV2_Feature jalvFeatures[] = {
        { LV2_URID__map, &mapFeature }, { LV2_URID__unmap, &unmapFeature }, { LV2_LOG__log, &logFeature },
        { LV2_OPTIONS__options, options }, { LV2_INSTANCE_ACCESS_URI, &hostThing }, { LV2_DATA_ACCESS_URI, &dataAccess },
    };
    // clang-format on
    const LV2_Feature* features[32];
    const LV2_Feature* list = audacity ? audacityFeatures : jalvFeatures;
    const size_t count = audacity ? sizeof (audacityFeatures) / sizeof (*audacityFeatures)
                                  : sizeof (jalvFeatures) / sizeof (*jalvFeatures);
    for (size_t i = 0; i < count; ++i)
        features[i] = &list[i];
    features[count] = NULL;

    char binary[4096];
    snprintf (binary, sizeof (binary), "%s/Vornik.so", bundle);
    SuilHost* host = suil_host_new (portWrite, portIndex, NULL, NULL);
    SuilInstance* instance =
        suil_instance_new (host, NULL, LV2_UI__Gtk3UI, argv[2], argv[3], uiType, bundle, binary, features);
    if (instance == NULL)
    {
        fprintf (stderr, "FAILED: suil made no instance of the editor\n");
        return 1;
    }

    GtkWidget* wrapped = (GtkWidget*) suil_instance_get_widget (instance);
    gtk_container_add (GTK_CONTAINER (window), wrapped);
    gtk_widget_show_all (window);
    run (1000);

    Display* display = GDK_WINDOW_XDISPLAY (gtk_widget_get_window (window));
    Window uiWindow = 0;
    {
        Window root = 0, parent = 0, *children = NULL;
        unsigned n = 0;
        /* The plug window holds the editor's: the socket's child is the plug, the plug's child the editor. */
        GdkWindow* socketWindow = gtk_widget_get_window (wrapped);
        if (socketWindow != NULL && XQueryTree (display, GDK_WINDOW_XID (socketWindow), &root, &parent, &children, &n)
            && n > 0)
        {
            Window plug = children[n - 1];
            XFree (children);
            children = NULL;
            if (XQueryTree (display, plug, &root, &parent, &children, &n) && n > 0)
                uiWindow = children[n - 1];
            if (children != NULL)
                XFree (children);
        }
    }
    XWindowAttributes attributes;
    const int embedded =
        uiWindow != 0 && descendsFrom (display, uiWindow, GDK_WINDOW_XID (gtk_widget_get_window (window)));
    const int viewable =
        embedded && XGetWindowAttributes (display, uiWindow, &attributes) && attributes.map_state == IsViewable;
    suil_instance_free (instance);
    suil_host_free (host);
    if (! embedded)
    {
        fprintf (stderr, "FAILED: the editor is not in the host's window\n");
        return 1;
    }
    if (! viewable)
    {
        fprintf (stderr, "FAILED: the editor's window is not shown\n");
        return 1;
    }
    printf ("ok: the %s editor embeds through suil with %s's features\n", argv[4], profile);
    return 0;
}
