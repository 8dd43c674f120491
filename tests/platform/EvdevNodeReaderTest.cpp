#include <gtest/gtest.h>

#include <optional>

#include "EvdevNodeReader.h"
#include "EvdevTestSupport.h"

using namespace tandemic;
using namespace tandemic::test;

namespace {

// A node on a pipe whose device state the test sets; none: the device cannot tell.
class TStateReader : public TEvdevNodeReader {
public:
    TStateReader(int fd, std::bitset<KEY_CNT> down) : TEvdevNodeReader(fd, down) {}
    std::optional<std::bitset<KEY_CNT>> state;

protected:
    bool QueryKeys(std::bitset<KEY_CNT>& down) const override {
        if (state) down = *state;
        return state.has_value();
    }
};

std::bitset<KEY_CNT> Keys(std::initializer_list<uint16_t> codes) {
    std::bitset<KEY_CNT> keys;
    for (const uint16_t code : codes) keys.set(code);
    return keys;
}

// What the reader hands out until the node is empty.
std::vector<TEv> ReadAll(TEventReader& reader) {
    std::vector<input_event> events;
    input_event e;
    while (reader.Next(e) == TEventReader::Status::Event) events.push_back(e);
    return Strip(events);
}

}  // namespace

// After the node's queue ran over, what it queued since is dropped and the keys that changed
// meanwhile come as one frame from the device's state, so none stays down that is up, and
// which keys are held holds again.
TEST(EvdevNodeReaderTest, AfterALossTheKeysThatChangedComeFromTheDevice) {
    constexpr TEv kSyn{EV_SYN, SYN_REPORT, 0};
    struct Case {
        const char* name;
        std::optional<std::bitset<KEY_CNT>> state;
        std::vector<TEv> expected;
        bool held;
    };
    const std::vector<Case> cases = {
        {"A released and B pressed meanwhile",
         Keys({KEY_B}),
         {{EV_KEY, KEY_A, 1}, kSyn, {EV_KEY, KEY_A, 0}, {EV_KEY, KEY_B, 1}, kSyn},
         true},
        {"all released meanwhile",
         Keys({}),
         {{EV_KEY, KEY_A, 1}, kSyn, {EV_KEY, KEY_A, 0}, kSyn},
         false},
        {"nothing changed", Keys({KEY_A}), {{EV_KEY, KEY_A, 1}, kSyn}, true},
        {"the device cannot tell", std::nullopt, {{EV_KEY, KEY_A, 1}, kSyn}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TPipe node(true);
        TStateReader reader(node.TakeRead(), Keys({}));
        reader.state = c.state;
        node.Send(
            {Ev(EV_KEY, KEY_A, 1), Syn(), Ev(EV_SYN, SYN_DROPPED, 0), Ev(EV_KEY, KEY_C, 1), Syn()});
        EXPECT_EQ(ReadAll(reader), c.expected);
        EXPECT_EQ(reader.KeysHeld(), c.held);
    }
}

// A read that brings less than the buffer holds emptied the node: the reader says so without
// reading again, and reads what came since on the next call. Keys held at the start count
// until read released.
TEST(EvdevNodeReaderTest, AShortReadEndsTheNodesEventsAndKeysHeldFollowTheEvents) {
    TPipe node(true);
    TStateReader reader(node.TakeRead(), Keys({KEY_LEFTSHIFT}));
    EXPECT_TRUE(reader.KeysHeld());
    node.Send({Ev(EV_KEY, KEY_LEFTSHIFT, 0), Syn()});
    input_event e;
    ASSERT_EQ(reader.Next(e), TEventReader::Status::Event);
    EXPECT_FALSE(reader.KeysHeld());
    ASSERT_EQ(reader.Next(e), TEventReader::Status::Event);
    node.Send({Ev(EV_KEY, KEY_A, 1), Syn()});
    EXPECT_EQ(reader.Next(e), TEventReader::Status::Empty);
    EXPECT_EQ(ReadAll(reader), (std::vector<TEv>{{EV_KEY, KEY_A, 1}, {EV_SYN, SYN_REPORT, 0}}));
    EXPECT_TRUE(reader.KeysHeld());
    // A full buffer is not the end: the rest follows in the same run.
    std::vector<input_event> many;
    for (int i = 0; i < 50; ++i) {
        many.push_back(Ev(EV_KEY, KEY_B, 1));
        many.push_back(Syn());
    }
    node.Send(many);
    EXPECT_EQ(ReadAll(reader).size(), 100u);
    node.CloseWrite();
    EXPECT_EQ(reader.Next(e), TEventReader::Status::Gone);
}
