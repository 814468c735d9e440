#include "Gtk3Widget.h"

#include <dlfcn.h>

#include <stdexcept>
#include <type_traits>

// GTK's and GObject's types as far as we pass them: pointers, gulong, gboolean (int).
struct Gtk3Widget::Gtk
{
    void* (*plugNew) (unsigned long socketId) = nullptr;
    unsigned long (*plugGetId) (void* plug) = nullptr;
    void* (*socketNew)() = nullptr;
    void (*socketAddId) (void* socket, unsigned long window) = nullptr;
    void (*setSizeRequest) (void* widget, int width, int height) = nullptr;
    void (*show) (void* widget) = nullptr;
    void (*realize) (void* widget) = nullptr;
    int (*isRealized) (void* widget) = nullptr;
    void (*destroy) (void* widget) = nullptr;
    unsigned long (*signalConnectData) (void* instance, const char* signal, void (*handler)(), void* data,
                                        void* destroyData, int flags) = nullptr;
    void (*signalHandlerDisconnect) (void* instance, unsigned long handler) = nullptr;
    void* (*objectRef) (void* object) = nullptr;
    void (*objectUnref) (void* object) = nullptr;
    unsigned int (*timeoutAdd) (unsigned int milliseconds, int (*function) (void*), void* data) = nullptr;
    int (*sourceRemove) (unsigned int source) = nullptr;
    bool complete = false;

    /** GTK 3 as the process has it loaded, or nullptr. Looked up once, kept for good (GTK is
        never unloaded from a process that uses it). */
    static const Gtk* loaded()
    {
        static const Gtk gtk = [] {
            Gtk g;
            void* library = ::dlopen ("libgtk-3.so.0", RTLD_NOW | RTLD_NOLOAD);
            if (library == nullptr)
                return g;
            auto found = true;
            const auto bind = [&] (auto& function, const char* name) {
                function = reinterpret_cast<std::remove_reference_t<decltype (function)>> (::dlsym (library, name));
                found = found && function != nullptr;
            };
            bind (g.plugNew, "gtk_plug_new");
            bind (g.plugGetId, "gtk_plug_get_id");
            bind (g.socketNew, "gtk_socket_new");
            bind (g.socketAddId, "gtk_socket_add_id");
            bind (g.setSizeRequest, "gtk_widget_set_size_request");
            bind (g.show, "gtk_widget_show");
            bind (g.realize, "gtk_widget_realize");
            bind (g.isRealized, "gtk_widget_get_realized");
            bind (g.destroy, "gtk_widget_destroy");
            bind (g.signalConnectData, "g_signal_connect_data");
            bind (g.signalHandlerDisconnect, "g_signal_handler_disconnect");
            bind (g.objectRef, "g_object_ref");
            bind (g.objectUnref, "g_object_unref");
            bind (g.timeoutAdd, "g_timeout_add");
            bind (g.sourceRemove, "g_source_remove");
            g.complete = found;
            return g;
        }();
        return gtk.complete ? &gtk : nullptr;
    }

    static const Gtk& required()
    {
        if (const auto* gtk = loaded())
            return *gtk;
        throw std::runtime_error ("the host has no GTK 3 loaded");
    }
};

Gtk3Widget::Gtk3Widget (int width, int height, std::function<void()> onTick)
    : gtk (Gtk::required()),
      tick (std::move (onTick))
{
    // The plug is a window of its own from the start, so the editor has its parent at once; the
    // socket takes it in when the host has put the socket in a window and realised it.
    plug = gtk.plugNew (0);
    gtk.realize (plug);
    socket = gtk.objectRef (gtk.socketNew());
    setSize (width, height);
    realizeHandler = gtk.signalConnectData (socket, "realize", reinterpret_cast<void (*)()> (&Gtk3Widget::onRealize),
                                            this, nullptr, 1 /* after */);
    removedHandler = gtk.signalConnectData (
        socket, "plug-removed", reinterpret_cast<void (*)()> (&Gtk3Widget::onPlugRemoved), this, nullptr, 0);
    if (gtk.isRealized (socket) != 0)
        onRealize (socket, this);
    timer = gtk.timeoutAdd (16, &Gtk3Widget::onTimer, this);
}

Gtk3Widget::~Gtk3Widget()
{
    gtk.sourceRemove (timer);
    gtk.signalHandlerDisconnect (socket, realizeHandler);
    gtk.signalHandlerDisconnect (socket, removedHandler);
    gtk.destroy (plug);
    gtk.objectUnref (socket);
}

unsigned long Gtk3Widget::parentWindow() const noexcept
{
    return gtk.plugGetId (plug);
}

void* Gtk3Widget::widget() const noexcept
{
    return socket;
}

void Gtk3Widget::setSize (int width, int height)
{
    gtk.setSizeRequest (socket, width, height);
    gtk.setSizeRequest (plug, width, height);
}

void Gtk3Widget::onRealize (void* realized, void* self)
{
    auto& w = *static_cast<Gtk3Widget*> (self);
    w.gtk.socketAddId (realized, w.gtk.plugGetId (w.plug));
    w.gtk.show (w.plug);
}

int Gtk3Widget::onTimer (void* self)
{
    auto& w = *static_cast<Gtk3Widget*> (self);
    if (w.tick)
        w.tick();
    return 1; // again
}

// The socket's own handler would destroy it: the host's widget is not ours to destroy.
int Gtk3Widget::onPlugRemoved (void*, void*)
{
    return 1;
}
