#pragma once

#include <cstdint>
#include <functional>
#include <memory>

/** The editor's X11 window as a GTK 3 widget, for hosts that take a GTK 3 UI but cannot wrap an
    X11 one (Debian's Audacity 3.2 sets suil's module folder to an empty path, so suil finds no
    wrapper for any X11 UI). Made as suil's own wrapper makes it: a GtkPlug of ours is the
    editor's parent window, and the widget the host packs is a GtkSocket that takes the plug in
    once the host has realised it. A GLib timer on GTK's main loop (the host's GUI thread) ticks
    for as long as the widget lives, to run JUCE's messages: GTK hosts need not make idle calls.

    GTK is never linked: its functions are looked up in the GTK 3 the host has loaded already
    (a host that asks for a GTK 3 UI has). All calls on the host's GUI thread, GTK's. */
class Gtk3Widget final
{
public:
    /** Throws std::runtime_error where the process has no GTK 3 loaded. `tick` is called on GTK's
        main loop some sixty times a second. */
    Gtk3Widget (int width, int height, std::function<void()> tick);

    /** Takes the plug out of the socket and destroys it; the socket is the host's to destroy. */
    ~Gtk3Widget();

    /** The X11 window to make the editor's parent. */
    unsigned long parentWindow() const noexcept;

    /** The GtkWidget* for the host. */
    void* widget() const noexcept;

    /** The editor's size changed. */
    void setSize (int width, int height);

private:
    struct Gtk;
    static void onRealize (void* socket, void* self);
    static int onPlugRemoved (void* socket, void* self);
    static int onTimer (void* self);

    const Gtk& gtk;
    void* plug = nullptr;   // GtkWidget*, ours
    void* socket = nullptr; // GtkWidget*, referenced while we live
    unsigned long realizeHandler = 0, removedHandler = 0;
    std::function<void()> tick;
    unsigned int timer = 0;

    Gtk3Widget (const Gtk3Widget&) = delete;
    Gtk3Widget& operator= (const Gtk3Widget&) = delete;
};
