/*
 * Renders files in child processes that run this same program, so that a crash or a hang costs one
 * file and not the whole run. In the renderer, run starts the workers, sends each one request at a
 * time as a line of JSON, and polls their pipes for progress, answers and printed text. In the
 * worker, serve reads requests, has render do the work and writes the answer back. A worker ends
 * when its request pipe is closed, and the renderer learns of its end when the answer pipe closes.
 */
#include "Workers.h"

#include "Report.h"
#include "SignalCleanup.h"
#include "Summary.h"
#include "TestFaults.h"
#include "ToolOptions.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace Workers
{
namespace
{
using Clock = std::chrono::steady_clock;

// The worker's ends of its pipes: requests in, answers out (its stdout and stderr go to a third
// pipe, for what libraries print).
constexpr int requestsFd = 3;
constexpr int answersFd = 4;

// What a worker's stderr keeps for a failure's message.
constexpr size_t keptErrorBytes = 16384;

//==============================================================================
// The messages, one JSON object a line.

juce::var toVar (const Request& r)
{
    // The object is reference counted and the returned var takes hold of it, so nothing here
    // deletes it.
    auto* o = new juce::DynamicObject();
    const auto& job = r.job;
    o->setProperty ("input", job.input.getFullPathName());
    o->setProperty ("output", job.output.getFullPathName());
    // No plot travels as an empty string, which requestFrom turns back into a default File.
    o->setProperty ("plot", job.plot == juce::File() ? juce::String() : job.plot.getFullPathName());
    o->setProperty ("plotTitle", job.plotTitle);
    o->setProperty ("blockSize", job.blockSize);
    o->setProperty ("bits", job.bits);
    o->setProperty ("force", job.force);
    if (job.target.has_value())
    {
        auto* t = new juce::DynamicObject();
        t->setProperty ("lufs", job.target->lufs);
        t->setProperty ("truePeakMaxDbtp", job.target->truePeakMaxDbtp);
        o->setProperty ("target", t);
    }
    o->setProperty ("strict", r.strict);
    // The state is binary, so it goes as Base64 to fit in JSON text.
    o->setProperty ("state", r.state.toBase64Encoding());
    return o;
}

// Must read the same property names that toVar writes: a missing one raises no error but comes out
// as 0, false or an empty string.
Request requestFrom (const juce::var& v)
{
    Request r;
    auto& job = r.job;
    job.input = juce::File (v["input"].toString());
    job.output = juce::File (v["output"].toString());
    if (v["plot"].toString().isNotEmpty())
        job.plot = juce::File (v["plot"].toString());
    job.plotTitle = v["plotTitle"].toString();
    job.blockSize = (int) v["blockSize"];
    job.bits = (int) v["bits"];
    job.force = (bool) v["force"];
    if (v["target"].isObject())
        job.target = FileRender::Target { (double) v["target"]["lufs"], (double) v["target"]["truePeakMaxDbtp"] };
    r.strict = (bool) v["strict"];
    r.state.fromBase64Encoding (v["state"].toString());
    return r;
}

// An outcome must never gain a property called "progress", since that name is how run tells a
// progress message from an answer.
juce::var toVar (const Outcome& o)
{
    auto* d = new juce::DynamicObject();
    d->setProperty ("status", o.status);
    d->setProperty ("message", juce::String::fromUTF8 (o.message.c_str()));
    d->setProperty ("report", o.report);
    d->setProperty ("summary", juce::String::fromUTF8 (o.summary.c_str()));
    d->setProperty ("line", juce::String::fromUTF8 (o.line.c_str()));
    d->setProperty ("state", o.state.toBase64Encoding());
    return d;
}

Outcome outcomeFrom (const juce::var& v)
{
    Outcome o;
    o.status = (int) v["status"];
    o.message = v["message"].toString().toStdString();
    o.report = v["report"];
    o.summary = v["summary"].toString().toStdString();
    o.line = v["line"].toString().toStdString();
    o.state.fromBase64Encoding (v["state"].toString());
    return o;
}

bool writeLine (int fd, const juce::var& message)
{
    // Passing true puts the JSON on one line. Line breaks inside strings, as in a summary, are
    // escaped, so the only raw newline is the one that ends the message.
    const auto text = (juce::JSON::toString (message, true) + "\n").toStdString();
    for (size_t done = 0; done < text.size();)
    {
        const auto n = ::write (fd, text.data() + done, text.size() - done);
        // A write can take part of the text or be interrupted by a signal; the loop goes on from
        // `done` until all of it is out.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += (size_t) n;
    }
    return true;
}

/** Takes the complete lines off the front of `buffer`. */
std::vector<std::string> takeLines (std::string& buffer)
{
    std::vector<std::string> lines;
    // An unfinished line stays in the buffer for the next read: "a\nb\nc" yields a and b and
    // leaves c.
    for (auto end = buffer.find ('\n'); end != std::string::npos; end = buffer.find ('\n'))
    {
        lines.push_back (buffer.substr (0, end));
        buffer.erase (0, end + 1);
    }
    return lines;
}

/** Reads what is there; false at the end (or an error). */
bool readInto (int fd, std::string& buffer, size_t limit = std::string::npos)
{
    char chunk[8192];
    const auto n = ::read (fd, chunk, sizeof (chunk));
    // True does not mean that bytes arrived: an interrupted read, or an empty non-blocking pipe,
    // leaves the buffer as it was.
    if (n < 0 && (errno == EINTR || errno == EAGAIN))
        return true;
    if (n <= 0)
        return false;
    buffer.append (chunk, (size_t) n);
    // Drops the oldest bytes, since the end of the text says most about a failure.
    if (buffer.size() > limit)
        buffer.erase (0, buffer.size() - limit);
    return true;
}

/** The last few lines a worker printed, for the message of its failure. */
std::string lastLines (const std::string& text, int count)
{
    auto lines = juce::StringArray::fromLines (juce::String (text).trimEnd());
    lines.removeEmptyStrings();
    if (lines.size() > count)
        lines.removeRange (0, lines.size() - count);
    return lines.joinIntoString ("; ").toStdString();
}

//==============================================================================
// The renderer's side.

struct Worker
{
    // Is -1 when the slot has no process; the loops in run pass over such slots.
    pid_t pid = -1;
    int requests = -1, answers = -1, errors = -1;
    std::string answerBuffer, errorText;
    int current = -1; // the request it works on
    // Set when a request is assigned and at each line on the answer pipe. Printed text does not
    // count, so a worker that only prints can still be stopped as stalled.
    Clock::time_point lastHeard;
    double fraction = 0.0;
};

/** A descriptor well above 0 to 4, where the worker's ends go, so that no dup2 in the child is
    a no-op that keeps close-on-exec. */
int highDescriptor (int fd)
{
    // Takes the lowest free number from 10 up. The old descriptor is closed either way, so the
    // caller must go on with the returned one.
    const auto high = ::fcntl (fd, F_DUPFD_CLOEXEC, 10);
    ::close (fd);
    return high;
}

bool makePipe (int ends[2])
{
    // Close-on-exec keeps these ends out of workers started later. A sibling holding a copy of a
    // request pipe's write end would keep that pipe open, and its worker would never see the end
    // of its requests.
    if (::pipe2 (ends, O_CLOEXEC) != 0)
        return false;
    ends[0] = highDescriptor (ends[0]);
    ends[1] = highDescriptor (ends[1]);
    return ends[0] >= 0 && ends[1] >= 0;
}

// Setting -1 makes a second call harmless; retire relies on this for a request pipe that assign
// has already closed.
void closeFd (int& fd)
{
    if (fd >= 0)
        ::close (fd);
    fd = -1;
}

Worker spawn()
{
    int toWorker[2], fromWorker[2], printed[2];
    if (! makePipe (toWorker) || ! makePipe (fromWorker) || ! makePipe (printed))
        throw ToolOptions::FileError (std::string ("cannot start a worker: ") + std::strerror (errno));

    // These steps run in the child. The copies made by dup2 do not have close-on-exec, so they
    // survive the start of the program while the originals close.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2 (&actions, printed[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2 (&actions, printed[1], STDERR_FILENO);
    posix_spawn_file_actions_adddup2 (&actions, toWorker[0], requestsFd);
    posix_spawn_file_actions_adddup2 (&actions, fromWorker[1], answersFd);

    char name[] = "vornik-render";
    std::string flag = workerFlag;
    char* argv[] { name, flag.data(), nullptr };
    Worker w;
    // /proc/self/exe is the running program itself, so both sides of the pipes speak the same
    // message format.
    const auto failed = ::posix_spawn (&w.pid, "/proc/self/exe", &actions, nullptr, argv, environ);
    // The renderer then closes its copies of the worker's ends. If it kept the write end of the
    // answer pipe, reading would never reach the end after the worker died.
    posix_spawn_file_actions_destroy (&actions);
    ::close (toWorker[0]);
    ::close (fromWorker[1]);
    ::close (printed[1]);
    // posix_spawn returns its error number, so the message uses `failed` and not errno.
    if (failed != 0)
    {
        ::close (toWorker[1]);
        ::close (fromWorker[0]);
        ::close (printed[0]);
        throw ToolOptions::FileError (std::string ("cannot start a worker: ") + std::strerror (failed));
    }
    SignalCleanup::addChild (w.pid);
    w.requests = toWorker[1];
    w.answers = fromWorker[0];
    // Made non-blocking because run reads it on every pass without asking first whether anything
    // is there.
    w.errors = printed[0];
    ::fcntl (w.errors, F_SETFL, O_NONBLOCK);
    w.lastHeard = Clock::now();
    return w;
}

std::string signalName (int signal)
{
    const auto* text = ::strsignal (signal);
    return "signal " + std::to_string (signal) + (text != nullptr ? std::string (", ") + text : std::string());
}

/** The outcome of a file whose worker ended without an answer. */
Outcome failure (const Request& request, const std::string& why)
{
    // Builds in the renderer what the worker could not send, report entry included. Summary and
    // state stay empty.
    Outcome o;
    o.status = 1;
    o.message = why;
    Report::File entry { request.job.input,     request.job.output, 1, why, {},
                         request.job.blockSize, request.job.target, {} };
    o.report = Report::entry (entry);
    o.line = "failed  " + request.job.input.getFileName().toStdString() + ": " + why;
    return o;
}

/** Waits for a worker's end, at most `seconds`; true when it has ended. */
bool reap (Worker& w, double seconds, int* status)
{
    const auto deadline = Clock::now() + std::chrono::duration<double> (seconds);
    for (;;)
    {
        // Checks every 10 ms without blocking. An error other than an interruption also counts as
        // ended, because there is then no child left to wait for.
        const auto done = ::waitpid (w.pid, status, WNOHANG);
        if (done == w.pid || (done < 0 && errno != EINTR))
            return true;
        if (Clock::now() >= deadline)
            return false;
        ::usleep (10000);
    }
}

// Does not wait for the process, so callers reap it first. With pid at -1 the slot is free for a
// new worker.
void retire (Worker& w)
{
    closeFd (w.requests);
    closeFd (w.answers);
    closeFd (w.errors);
    SignalCleanup::forgetChild (w.pid);
    w.pid = -1;
}
} // namespace

std::vector<Outcome> run (const std::vector<Request>& requests, int maxWorkers, const Progress& progress)
{
    SignalCleanup::install();
    // Each outcome is stored at its request's index, so the order returned is that of the
    // requests, whichever file finishes first.
    std::vector<Outcome> outcomes (requests.size());
    std::vector<bool> finished (requests.size(), false);
    size_t next = 0, done = 0;
    std::vector<Worker> workers;
    const auto stallAfter = std::chrono::duration<double> (TestFaults::stallSeconds());

    const auto finish = [&] (Worker& w, Outcome outcome) {
        outcomes[(size_t) w.current] = std::move (outcome);
        finished[(size_t) w.current] = true;
        w.current = -1;
        w.fraction = 0.0;
        ++done;
    };
    const auto assign = [&] (Worker& w) {
        if (next < requests.size())
        {
            w.current = (int) next;
            // Restarts the stall clock, so that the new file is not charged for time before it was
            // handed over.
            w.lastHeard = Clock::now();
            writeLine (w.requests, toVar (requests[next++])); // a worker that died is found by its pipe's end
        }
        else
        {
            closeFd (w.requests); // no more work: the worker ends
        }
    };
    // A worker that ended: the file it had, if any, failed; another worker takes its place.
    const auto ended = [&] (Worker& w, const std::string& how) {
        if (w.current >= 0)
        {
            const auto& request = requests[(size_t) w.current];
            // Leftovers are looked up by the worker's pid, so this has to come before retire
            // resets it.
            ReplacingFile::removeLeftovers (request.job.output, w.pid);
            if (request.job.plot != juce::File())
                ReplacingFile::removeLeftovers (request.job.plot, w.pid);
            const auto printed = lastLines (w.errorText, 4);
            finish (w, failure (request, how + (printed.empty() ? "" : " (it said: " + printed + ")")));
        }
        retire (w);
    };

    // Never more workers than requests, and at least one: a limit of 8 with 3 requests starts 3,
    // and a limit of 0 starts 1.
    const auto wanted = (size_t) std::max (1, std::min (maxWorkers, (int) requests.size()));
    for (size_t i = 0; i < wanted; ++i)
    {
        workers.push_back (spawn());
        assign (workers.back());
    }

    while (done < requests.size())
    {
        // Rebuilt on each pass because replaced workers bring new descriptors. The poll wakes
        // after 100 ms at the latest, so stalls are noticed and progress is reported even when all
        // pipes are silent.
        std::vector<pollfd> watched;
        for (const auto& w : workers)
            if (w.pid > 0)
            {
                watched.push_back ({ w.answers, POLLIN, 0 });
                watched.push_back ({ w.errors, POLLIN, 0 });
            }
        ::poll (watched.data(), watched.size(), 100);

        for (auto& w : workers)
        {
            if (w.pid <= 0)
                continue;
            // Read before the answer pipe, so that what a dying worker printed is at hand when its
            // failure message is built.
            readInto (w.errors, w.errorText, keptErrorBytes);

            // The answer pipe does block, so a poll with no wait decides whether to read. A
            // hang-up counts as readable too, since that read returns the end of the pipe.
            pollfd answer { w.answers, POLLIN, 0 };
            ::poll (&answer, 1, 0);
            auto open = true;
            if ((answer.revents & (POLLIN | POLLHUP | POLLERR)) != 0)
                open = readInto (w.answers, w.answerBuffer);
            for (const auto& line : takeLines (w.answerBuffer))
            {
                const auto message = juce::JSON::parse (juce::String::fromUTF8 (line.c_str()));
                w.lastHeard = Clock::now();
                if (message.hasProperty ("progress"))
                    w.fraction = (double) message["progress"];
                else if (w.current >= 0)
                {
                    finish (w, outcomeFrom (message));
                    assign (w);
                }
            }

            // A worker that ran out of requests and exited normally comes this way as well; its
            // current is -1, so ended only retires it.
            if (! open)
            {
                int status = 0;
                // The pipe can close shortly before the process is gone, so it gets 5 s to exit
                // before it is killed.
                if (! reap (w, 5.0, &status))
                {
                    ::kill (w.pid, SIGKILL);
                    reap (w, 5.0, &status);
                }
                const auto how =
                    WIFSIGNALED (status)
                        ? "rendering it crashed (" + signalName (WTERMSIG (status)) + "); the file may be damaged"
                        : "rendering it stopped with status " + std::to_string (WEXITSTATUS (status));
                ended (w, how);
                // The replacement goes into the same slot, so the vector does not grow and the
                // loop's references stay valid. Once all requests are handed out, none is started.
                if (next < requests.size())
                {
                    w = spawn();
                    assign (w);
                }
            }
            else if (w.current >= 0 && Clock::now() - w.lastHeard > stallAfter)
            {
                // Asked first, so that it removes its own files; made to if it does not.
                int status = 0;
                ::kill (w.pid, SIGTERM);
                if (! reap (w, 2.0, &status))
                {
                    ::kill (w.pid, SIGKILL);
                    reap (w, 5.0, &status);
                }
                ended (w, "rendering it made no progress for " + std::to_string ((int) stallAfter.count())
                              + " s and was stopped; the file may be damaged");
                if (next < requests.size())
                {
                    w = spawn();
                    assign (w);
                }
            }
        }

        if (progress)
        {
            // Files in progress count by their fraction: with 3 of 10 done and two workers at 0.5
            // and 0.25, the sum is 3.75 and the progress 0.375.
            double sum = (double) done;
            for (const auto& w : workers)
                if (w.current >= 0)
                    sum += w.fraction;
            progress (sum / (double) requests.size(), done);
        }
    }

    for (auto& w : workers)
        if (w.pid > 0)
        {
            // Closing the pipe ends the read loop in serve; a worker still there after 5 s is
            // killed.
            closeFd (w.requests);
            int status = 0;
            if (! reap (w, 5.0, &status))
            {
                ::kill (w.pid, SIGKILL);
                reap (w, 5.0, &status);
            }
            retire (w);
        }
    return outcomes;
}

//==============================================================================
// The worker's side.

namespace
{
/** The renderer stopped listening: nothing more to do. */
struct RendererGone : std::runtime_error
{
    RendererGone()
        : std::runtime_error ("the renderer has gone")
    {}
};

Outcome render (const Request& request)
{
    const auto& job = request.job;
    Outcome outcome;
    Report::File entry { job.input, job.output, 0, {}, {}, job.blockSize, job.target, {} };

    // A new processor for each request, so no settings carry over from the file before.
    VornikAudioProcessor processor;
    processor.setStateInformation (request.state.getData(), (int) request.state.getSize());

    auto lastSent = Clock::now();
    const auto progress = [&lastSent] (double fraction) {
        // Sends at most one message every 100 ms, so frequent calls do not flood the pipe.
        if (Clock::now() - lastSent < std::chrono::milliseconds (100))
            return;
        lastSent = Clock::now();
        auto* p = new juce::DynamicObject();
        p->setProperty ("progress", fraction);
        // Thrown through FileRender::run, which is how a render is abandoned halfway.
        if (! writeLine (answersFd, p))
            throw RendererGone();
    };

    // Used by the handlers below so that report entry, outcome and line agree. Status 2 marks a
    // refused request and 1 a failure.
    const auto failed = [&] (int status, const std::string& why, const char* word) {
        entry.status = outcome.status = status;
        entry.message = outcome.message = why;
        outcome.line = std::string (word) + job.input.getFileName().toStdString() + ": " + why;
    };
    try
    {
        const auto result = FileRender::run (processor, job, progress);
        const auto verdict = Summary::verdictOf (result, request.strict);
        entry.result = result;
        // Read after the run, so the report shows the processor as the render left it.
        entry.settings = Report::settingsOf (processor);
        entry.status = outcome.status = verdict.status;
        entry.message = outcome.message = verdict.message;
        outcome.summary = Summary::forFile (result, job, ToolOptions::describeParameters (processor));
        outcome.line = Summary::lineFor (result, job, verdict);
        processor.getStateInformation (outcome.state);
    }
    catch (const RendererGone&)
    {
        // Caught ahead of std::exception, from which it derives; otherwise a vanished renderer
        // would be recorded as a failed file and serve would carry on.
        throw;
    }
    catch (const ToolOptions::UsageError& e)
    {
        failed (2, e.what(), "refused ");
    }
    catch (const ToolOptions::FileError& e)
    {
        failed (1, e.what(), "failed  ");
    }
    catch (const std::bad_alloc&)
    {
        failed (1, "rendering it ran out of memory", "failed  ");
    }
    catch (const std::exception& e)
    {
        failed (1, std::string ("rendering it failed: ") + e.what(), "failed  ");
    }
    // Stands after the handlers so that failed and refused files get a report entry too, with no
    // result or settings in it.
    outcome.report = Report::entry (entry);
    return outcome;
}
} // namespace

int serve()
{
    // Asking for a descriptor's flags fails when it is not open. The renderer always sets up both,
    // so a missing one means that the program was started with this flag by other means.
    if (::fcntl (requestsFd, F_GETFD) < 0 || ::fcntl (answersFd, F_GETFD) < 0)
    {
        std::fprintf (stderr, "vornik-render: %s is for vornik-render's own use\n", workerFlag);
        return 2;
    }
    SignalCleanup::install();
    // Lives as long as the loop, so JUCE stays set up for every processor that render creates.
    juce::ScopedJuceInitialiser_GUI juce;

    std::string buffer;
    // Blocks until a request arrives and handles one at a time. The loop ends with status 0 when
    // the renderer closes the pipe; an answer that cannot be delivered ends the worker with 1.
    while (readInto (requestsFd, buffer))
        for (const auto& line : takeLines (buffer))
        {
            try
            {
                if (! writeLine (answersFd, toVar (render (requestFrom (
                                                juce::JSON::parse (juce::String::fromUTF8 (line.c_str())))))))
                    return 1;
            }
            catch (const RendererGone&)
            {
                return 1;
            }
        }
    return 0;
}
} // namespace Workers
