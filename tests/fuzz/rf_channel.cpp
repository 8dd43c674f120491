// The radio channel as typed into the "RF Channel" dialog: the first field goes into the
// decimal field (which fills the hex field) and is saved to the one half listed and ticked, the
// second into the hex field and is converted with "To Decimal". A channel in range lands in the
// half, one out of range touches no half, and the decimal field never receives a number it
// would cut.

#include <QApplication>
#include <cstdlib>
#include <memory>

#include "DeviceDialogFlows.h"
#include "FakeClock.h"
#include "FuzzSupport.h"
#include "RFChannelCodec.h"
#include "RFChannelUnit.h"
#include "SimulatedHalf.h"

using namespace tandemic;

namespace {

struct World {
    std::unique_ptr<QApplication> app;
    test::FakeClock clock;
    std::unique_ptr<test::SimulatedHidBus> bus;
    test::SimulatedHalf* half = nullptr;
    std::unique_ptr<TTandemicProgrammer> programmer;
    std::unique_ptr<TRFChannelForm> form;
    int messages = 0;
};

World* world = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    world = new World;
    world->app = std::make_unique<QApplication>(*argc, *argv);
    world->bus = std::make_unique<test::SimulatedHidBus>(world->clock);
    world->half = &world->bus->addHalf("Tandemic Crest - Left");
    world->programmer = std::make_unique<TTandemicProgrammer>(*world->bus, world->clock);
    world->form = std::make_unique<TRFChannelForm>(*world->programmer);
    world->form->MessageHandler = [](const QString&) { ++world->messages; };
    world->form->RefreshBtnClick();
    if (world->form->DeviceList->count() != 1) std::abort();
    world->form->DeviceList->item(0)->setCheckState(Qt::Checked);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::InputReader in(data, size);
    const std::string decimal(in.Field());
    const std::string hex(in.Rest());
    TRFChannelForm& form = *world->form;

    if (const auto channel = ParseChannelText(decimal)) {
        if (*channel <= 0xFFFFFF) FUZZ_CHECK(BytesToChannel(ChannelToBytes(*channel)) == *channel);
    }

    form.ChannelInput->setText(QString::fromUtf8(decimal.data(), qsizetype(decimal.size())));
    world->half->setRfChannel(kRFChannelMin);
    const size_t reports = world->half->reports.size();
    world->messages = 0;
    form.SaveBtnClick();
    const auto typed = ParseChannelText(form.ChannelInput->text().toStdString());
    if (typed && *typed >= kRFChannelMin && *typed <= kRFChannelMax) {
        FUZZ_CHECK(world->half->rfChannel() == *typed);
        FUZZ_CHECK(world->bus->openConnections() == 0);
    } else {
        // Refused with a message, nothing sent.
        FUZZ_CHECK(world->messages == 1 && world->half->reports.size() == reports);
    }

    form.HexChannelInput->setText(QString::fromUtf8(hex.data(), qsizetype(hex.size())));
    world->messages = 0;
    const QString before = form.ChannelInput->text();
    form.Button5Click();
    const QString after = form.ChannelInput->text();
    if (world->messages == 0) {
        FUZZ_CHECK(after.size() <= form.ChannelInput->maxLength());
        FUZZ_CHECK(ParseChannelText(after.toStdString()).has_value());
    } else {
        FUZZ_CHECK(after == before);
    }
    return 0;
}
