/*
 * Tests the envelope that carries an object through a window message, where the receiver sees only
 * an integer. The envelope owns the object and remembers its type, so asking for another type
 * yields null and leaves ownership unchanged. A live-object counter shows that the object is freed
 * when nobody takes it, and that a recording bus holds it until cleared.
 */
#include "connection/bus/window_payload.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "connection/bus/window_messages.h"
#include "support/recording_bus.h"

namespace kesto::connection {
namespace {

// Counts the live objects, so a payload that nobody takes is seen to be freed.
struct Counted {
    static inline int alive = 0;
    int value;
    explicit Counted(int v) : value(v) { ++alive; }
    // Copies count too, otherwise the destructor of a copy would take the counter below the true
    // number.
    Counted(const Counted& o) : value(o.value) { ++alive; }
    ~Counted() { --alive; }
};

TEST(WindowPayload, KeepsItsTypeAndHandsTheObjectOnlyToThatType) {
    auto owned = std::make_unique<std::string>("/sdcard");
    // The address is noted before the move empties owned; the later checks compare against it to
    // show that the same object travels through, not a copy.
    const std::string* object = owned.get();
    WindowPayload payload = std::move(owned);
    EXPECT_EQ(payload.LParam(), reinterpret_cast<intptr_t>(object));
    EXPECT_EQ(payload.Type(), typeid(std::string));
    EXPECT_EQ(payload.As<std::wstring>(), nullptr);
    EXPECT_EQ(payload.Take<std::wstring>(), nullptr);  // the wrong type leaves it in the envelope
    EXPECT_EQ(payload.As<std::string>(), object);
    std::unique_ptr<std::string> taken = payload.Take<std::string>();
    ASSERT_EQ(taken.get(), object);
    EXPECT_EQ(*taken, "/sdcard");
    // Taking the object empties the envelope: it tests false and its LParam falls to 0, so the
    // pointer can't be handed out twice.
    EXPECT_FALSE(payload);
    EXPECT_EQ(payload.LParam(), 0);
}

TEST(WindowPayload, AnEnvelopeNobodyTakesFreesItsObject) {
    const struct {
        const char* what;
        // The envelope is passed by value, so it's gone by the time the counter is read after the
        // call.
        void (*drop)(WindowPayload);
    } cases[] = {
        {"dropped", [](WindowPayload) {}},
        {"asked for another type", [](WindowPayload p) { EXPECT_EQ(p.Take<std::string>(), nullptr); }},
        {"moved on and dropped", [](WindowPayload p) { WindowPayload next = std::move(p); }},
        {"posted with no main window", [](WindowPayload p) {
             SetMainWindowPoster(nullptr);
             PostToMainWindow(18126, 0, std::move(p));
         }},
    };
    for (const auto& c : cases) {
        c.drop(std::make_unique<Counted>(1));
        EXPECT_EQ(Counted::alive, 0) << c.what;
    }
}

TEST(WindowPayload, ARecordingBusKeepsPayloadsUntilCleared) {
    kesto::test::RecordingBus bus;
    bus.PostWindowMessage(WM_CONTACTS_EVENT, CONTACTS_DELETED, std::make_unique<Counted>(7));
    // A plain number travels without an object: the typed lookup gives null while lParam still
    // reads 42.
    bus.PostWindowMessage(WM_CONTACTS_EVENT, CONTACT_ADD_APPLIED, intptr_t{42});
    {
        // The inner block ends this list before the count, so the 1 found afterwards is the object
        // the bus itself still holds.
        const auto posted = bus.Messages();
        ASSERT_EQ(posted.size(), 2u);
        ASSERT_NE(posted[0].Payload<Counted>(), nullptr);
        EXPECT_EQ(posted[0].lParam, reinterpret_cast<intptr_t>(posted[0].Payload<Counted>()));
        EXPECT_EQ(posted[0].Payload<Counted>()->value, 7);
        EXPECT_EQ(posted[1].Payload<Counted>(), nullptr);
        EXPECT_EQ(posted[1].lParam, 42);
    }
    EXPECT_EQ(Counted::alive, 1);
    bus.Clear();
    EXPECT_EQ(Counted::alive, 0);
}

}  // namespace
}  // namespace kesto::connection
