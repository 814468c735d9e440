// The editor's gestures and values on their way to a host that collects them late, or refuses
// some: the host always ends with every gesture closed and every parameter's last value.

#include "GestureQueue.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

namespace
{
using Kind = GestureQueue::Kind;
using Event = std::tuple<Kind, int, float>;

std::vector<Event> drainAll (GestureQueue& queue)
{
    std::vector<Event> events;
    queue.drain ([&] (Kind kind, int parameter, float value) {
        events.emplace_back (kind, parameter, kind == Kind::value ? value : 0.0f);
        return true;
    });
    return events;
}
} // namespace

TEST (GestureQueue, aHostThatComesLateGetsTheGestureAndItsLastValue)
{
    const struct
    {
        const char* what;
        std::vector<Event> editor;   // what the editor did, in order (value 0 for gestures)
        std::vector<Event> expected; // what the host gets at its next call
        // clang-format off
    } cases[] {
        { "one move", { { Kind::begin, 1, 0 }, { Kind::value, 1, 5 }, { Kind::end, 1, 0 } },
          { { Kind::begin, 1, 0 }, { Kind::value, 1, 5 }, { Kind::end, 1, 0 } } },
        { "a drag of many values", { { Kind::begin, 0, 0 }, { Kind::value, 0, 1 }, { Kind::value, 0, 2 }, { Kind::value, 0, 3 }, { Kind::end, 0, 0 } },
          { { Kind::begin, 0, 0 }, { Kind::value, 0, 3 }, { Kind::end, 0, 0 } } },
        { "still dragging", { { Kind::begin, 2, 0 }, { Kind::value, 2, 7 } }, { { Kind::begin, 2, 0 }, { Kind::value, 2, 7 } } },
        { "a value without a gesture", { { Kind::value, 3, -4 } }, { { Kind::value, 3, -4 } } },
        { "moved and moved back", { { Kind::begin, 0, 0 }, { Kind::value, 0, 9 }, { Kind::value, 0, 0 }, { Kind::end, 0, 0 } },
          { { Kind::begin, 0, 0 }, { Kind::value, 0, 0 }, { Kind::end, 0, 0 } } },
        { "two parameters, each coalesced",
          { { Kind::begin, 4, 0 }, { Kind::begin, 1, 0 }, { Kind::value, 4, 1 }, { Kind::value, 1, 2 }, { Kind::end, 4, 0 } },
          { { Kind::begin, 1, 0 }, { Kind::value, 1, 2 }, { Kind::begin, 4, 0 }, { Kind::value, 4, 1 }, { Kind::end, 4, 0 } } },
        { "two whole gestures", { { Kind::begin, 0, 0 }, { Kind::value, 0, 1 }, { Kind::end, 0, 0 }, { Kind::begin, 0, 0 }, { Kind::value, 0, 2 }, { Kind::end, 0, 0 } },
          { { Kind::begin, 0, 0 }, { Kind::value, 0, 2 }, { Kind::end, 0, 0 } } },
    };
    // clang-format on

    for (const auto& c : cases)
    {
        GestureQueue queue (5);
        for (const auto& [kind, parameter, value] : c.editor)
        {
            if (kind == Kind::begin)
                queue.beginGesture (parameter);
            else if (kind == Kind::value)
                queue.setValue (parameter, value);
            else
                queue.endGesture (parameter);
        }
        EXPECT_EQ (drainAll (queue), c.expected) << c.what;
        EXPECT_TRUE (drainAll (queue).empty()) << c.what << ": given twice";
    }
}

// More than any fixed queue holds, with the host away: the gesture's end and the last value are
// never what gets lost.
TEST (GestureQueue, aLongDragWhileTheHostIsAwayEndsWithItsLastValueAndItsEnd)
{
    GestureQueue queue (5);
    queue.beginGesture (0);
    for (int i = 0; i <= 5000; ++i)
        queue.setValue (0, (float) i / 100.0f);
    queue.endGesture (0);

    const std::vector<Event> expected { { Kind::begin, 0, 0 }, { Kind::value, 0, 50.0f }, { Kind::end, 0, 0 } };
    EXPECT_EQ (drainAll (queue), expected);
}

// A drain across a gesture: the host sees the begin at once, and the end once it happens.
TEST (GestureQueue, aGestureSpreadOverSeveralCallsArrivesInOrder)
{
    GestureQueue queue (2);
    queue.beginGesture (1);
    queue.setValue (1, 0.5f);
    EXPECT_EQ (drainAll (queue), (std::vector<Event> { { Kind::begin, 1, 0 }, { Kind::value, 1, 0.5f } }));
    queue.setValue (1, 0.75f);
    EXPECT_EQ (drainAll (queue), (std::vector<Event> { { Kind::value, 1, 0.75f } }));
    queue.endGesture (1);
    queue.beginGesture (1); // a new touch before the host came: it still holds the first
    queue.setValue (1, 0.25f);
    EXPECT_EQ (drainAll (queue), (std::vector<Event> { { Kind::value, 1, 0.25f } }));
    queue.endGesture (1);
    EXPECT_EQ (drainAll (queue), (std::vector<Event> { { Kind::end, 1, 0 } }));
}

// A host whose list is full refuses an event: it comes again, in its place, at the next call.
TEST (GestureQueue, anEventTheHostRefusedComesAgainInOrder)
{
    for (int refuseAt = 0; refuseAt < 4; ++refuseAt)
    {
        GestureQueue q (3);
        q.setValue (0, 1.0f);
        q.beginGesture (2);
        q.setValue (2, 3.0f);
        q.endGesture (2);

        std::vector<Event> received;
        int offered = 0;
        q.drain ([&] (Kind kind, int parameter, float value) {
            if (offered++ == refuseAt)
                return false;
            received.emplace_back (kind, parameter, kind == Kind::value ? value : 0.0f);
            return true;
        });
        const auto rest = drainAll (q);
        received.insert (received.end(), rest.begin(), rest.end());
        EXPECT_EQ (
            received,
            (std::vector<Event> {
                { Kind::value, 0, 1.0f }, { Kind::begin, 2, 0 }, { Kind::value, 2, 3.0f }, { Kind::end, 2, 0 } }))
            << "refused event " << refuseAt;
    }
}

TEST (GestureQueue, parametersOutsideTheQueueAreIgnored)
{
    GestureQueue queue (2);
    queue.setValue (2, 1.0f);
    queue.beginGesture (-1);
    queue.endGesture (GestureQueue::maximumParameters);
    EXPECT_TRUE (drainAll (queue).empty());
}
