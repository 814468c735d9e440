#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

// JUCE needs its message manager for parameter notifications, attachments and editors; tests run
// on the thread that creates it, which is therefore the message thread.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    return RUN_ALL_TESTS();
}
