// SPDX-License-Identifier: GPL-3.0-or-later
// How long the host's loop stalls while another client floods the open editor's window with Expose
// events: the bundle's real view in an X window, driven by a host frame's run loop, while a second
// connection sends full-window Exposes as fast as the server takes them for a few seconds. Prints the
// longest single iteration of the host's loop (one pump: fd handlers and due timers), the frames drawn
// during the flood, and how long after the flood the loop was still busy with it.
//
//   expose_flood_bench [seconds of flood, default 3] [module.so, default the built bundle]
// Needs an X server; run it again under a server without MIT-SHM (xvfb-run -s "-extension MIT-SHM ...")
// for the uploads through the connection.
#include "HostFrame.h"
#include "TestHost.h"

#include <X11/Xlib.h>

#include "X11Pump.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

using namespace morl3host;
namespace vst = Steinberg::Vst;
using Clock = std::chrono::steady_clock;

namespace
{
int ignoreErrors (Display*, XErrorEvent*)
{
    return 0;
}

/// A second client that floods the window with full-window Exposes until told to stop.
long flood (Window target, const std::atomic<bool>& stop)
{
    Display* d = XOpenDisplay (nullptr);
    if (d == nullptr)
        return 0;
    long sent = 0;
    while (!stop)
    {
        XEvent e {};
        e.xexpose.type = Expose;
        e.xexpose.window = target;
        e.xexpose.width = 680;
        e.xexpose.height = 650;
        XSendEvent (d, target, False, ExposureMask, &e);
        if (++sent % 64 == 0)
            XSync (d, False); // at the pace the server takes them
    }
    XSync (d, False);
    XCloseDisplay (d);
    return sent;
}
} // namespace

int main (int argc, char** argv)
{
    const double seconds = argc > 1 ? std::atof (argv[1]) : 3.0;
    const char* modulePath = argc > 2 ? argv[2] : MORL3_BUNDLE_MODULE;
    Display* display = nullptr;
    for (int i = 0; i < 20 && display == nullptr && std::getenv ("DISPLAY") != nullptr; ++i)
        if ((display = XOpenDisplay (nullptr)) == nullptr)
            std::this_thread::sleep_for (std::chrono::milliseconds (50));
    if (display == nullptr)
    {
        std::fprintf (stderr, "expose_flood_bench: needs an X display, e.g. under xvfb-run\n");
        return 1;
    }
    XSetErrorHandler (ignoreErrors);
    int opcode = 0, event = 0, error = 0;
    const bool shm = XQueryExtension (display, "MIT-SHM", &opcode, &event, &error) != 0;
    const Window parent = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 700, 700, 0, 0, 0);
    XMapWindow (display, parent);
    XSync (display, False);

    std::string problem;
    auto module = Module::load (modulePath, problem);
    ClassInfo cls;
    if (!module || !module->firstAudioClass (cls))
    {
        std::fprintf (stderr, "expose_flood_bench: %s\n", problem.c_str());
        return 1;
    }
    auto plugin = Plugin::create (module, cls, problem);
    HostFrame frame;
    Steinberg::IPlugView* view = plugin ? plugin->controller()->createView (vst::ViewType::kEditor) : nullptr;
    if (view == nullptr || view->setFrame (&frame) != Steinberg::kResultOk
        || view->attached (reinterpret_cast<void*> (parent), Steinberg::kPlatformTypeX11EmbedWindowID)
            != Steinberg::kResultOk)
    {
        std::fprintf (stderr, "expose_flood_bench: the view did not open\n");
        return 1;
    }
    // Settle: the window mapped and drawn.
    for (const long target = frame.mTimerCalls + 30; frame.mTimerCalls < target;)
    {
        frame.pump();
        frame.waitForWork();
    }
    const Window editor = morl3test::firstChild (display, parent);

    std::atomic<bool> stop { false };
    long sent = 0;
    std::thread flooder ([&] { sent = flood (editor, stop); });
    const auto start = Clock::now(),
               floodEnd
        = start + std::chrono::duration_cast<Clock::duration> (std::chrono::duration<double> (seconds));
    Clock::duration longest {};
    long iterations = 0;
    const long timerCalls0 = frame.mTimerCalls;
    long timerCallsInFlood = 0;
    // The flood, then a second of the loop to see it settle.
    auto lastBusy = start;
    while (Clock::now() < floodEnd + std::chrono::seconds (1))
    {
        if (!stop && Clock::now() >= floodEnd)
        {
            stop = true;
            timerCallsInFlood = frame.mTimerCalls - timerCalls0;
        }
        const auto t0 = Clock::now();
        frame.pump();
        const auto took = Clock::now() - t0;
        longest = std::max (longest, took);
        if (took > std::chrono::milliseconds (2))
            lastBusy = Clock::now();
        ++iterations;
        frame.waitForWork();
    }
    stop = true;
    flooder.join();
    auto ms = [] (Clock::duration d) { return std::chrono::duration<double, std::milli> (d).count(); };
    std::printf ("MIT-SHM %s, %.1f s flood, %ld Exposes sent\n", shm ? "on" : "off", seconds, sent);
    std::printf ("longest host-loop iteration  %10.1f ms\n", ms (longest));
    std::printf ("timer calls during the flood %10ld (%.1f per second)\n", timerCallsInFlood,
        double (timerCallsInFlood) / seconds);
    std::printf ("loop busy until              %10.1f ms after the flood's end\n",
        std::max (0.0, ms (lastBusy - floodEnd)));
    std::printf ("loop iterations              %10ld\n", iterations);

    view->removed();
    view->setFrame (nullptr);
    view->release();
    frame.releaseAll();
    plugin.reset();
    module.reset();
    XDestroyWindow (display, parent);
    XCloseDisplay (display);
    return 0;
}
