// The radio channel as typed into the "RF Channel" dialog: the first field goes into the
// decimal field (which fills the hex field) and is saved, the second into the hex field and is
// converted with "To Decimal". No half is touched for a channel out of range, and the decimal
// field never receives a number it would cut.

#include <QApplication>
#include <cstdlib>
#include <memory>

#include "DeviceDialogFlows.h"
#include "FakeClock.h"
#include "FuzzSupport.h"
#include "RFChannelCodec.h"
#include "RFChannelUnit.h"
#include "ScriptedHid.h"

using namespace tandemic;

namespace {

struct World {
    std::unique_ptr<QApplication> app;
    test::FakeClock clock;
    std::unique_ptr<test::ScriptedHid> hid;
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
    world->hid = std::make_unique<test::ScriptedHid>(world->clock);
    world->programmer = std::make_unique<TTandemicProgrammer>(*world->hid, world->clock);
    world->form = std::make_unique<TRFChannelForm>(*world->programmer);
    world->form->MessageHandler = [](const QString&) { ++world->messages; };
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
    world->hid->writes.clear();
    world->messages = 0;
    form.SaveBtnClick();
    // No half is ticked: refused with a message, nothing sent.
    FUZZ_CHECK(world->messages == 1 && world->hid->writes.empty());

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
