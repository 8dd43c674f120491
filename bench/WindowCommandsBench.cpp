// Commands of the main window that users wait for: switching the product into a folder of many
// layouts against an empty one, and opening Firmware Update (to its first paint) against a bare
// dialog, with no halves plugged in and the program's own pauses in real time.

#include <benchmark/benchmark.h>

#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>
#include <cstring>
#include <filesystem>
#include <string>

#include "BenchApp.h"
#include "EventPumpingSleeper.h"
#include "MainFormHarness.h"
#include "changeproductunit.h"

using namespace tandemic;

namespace {

namespace fs = std::filesystem;
using bench::App;

constexpr const char* kGlide = "Tandemic Glide";

// The product's layouts: copies of its shipped "QWERTY".
void FillLayouts(const test::MainFormHarness& harness, const std::string& product, int count) {
    const fs::path folder = harness.productFolder(product);
    fs::create_directories(folder);
    const fs::path shipped =
        fs::path(TANDEMIC_TEST_BIN_DIR) / "layouts" / product / "QWERTY.tandemiclayout";
    for (int i = 0; i < count; ++i) {
        fs::copy_file(shipped, folder / ("User layout " + std::to_string(i) + ".tandemiclayout"));
    }
}

// From the Crest to the Glide, whose folder holds range(0) layouts; back again untimed.
void BM_ProductSwitch(benchmark::State& state) {
    App();
    test::MainFormHarness harness;
    FillLayouts(harness, kGlide, static_cast<int>(state.range(0)));
    TMainForm& form = harness.create();
    int product = 1;
    form.DialogHandler = [&](QDialog& dialog) {
        form.ChangeProductForm->ImageClick(product);
        return dialog.result();
    };
    for (auto _ : state) {
        product = 1;
        form.ChangeProductBtnClick();
        QCoreApplication::processEvents();
        state.PauseTiming();
        if (form.DeviceType() != kGlide) state.SkipWithError("the product did not change");
        product = 0;
        form.ChangeProductBtnClick();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ProductSwitch)->Arg(1000)->Arg(0)->Unit(benchmark::kMillisecond);

// Ends the dialog being opened at its first paint, and tells when that was. A paint may come
// while the dialog is still being shown, before its event loop runs: it is ended again until
// that loop has ended too.
class FirstPaint : public QObject {
public:
    FirstPaint(QWidget* mainWindow, const char* dialogClass)
        : mainWindow_(mainWindow), dialogClass_(dialogClass) {}
    qint64 paintedNs = -1;
    QElapsedTimer clock;
    QTimer end;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Paint || paintedNs >= 0) return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        QWidget* window = widget ? widget->window() : nullptr;
        auto* dialog = qobject_cast<QDialog*>(window);
        if (!dialog || window == mainWindow_ ||
            std::strcmp(dialog->metaObject()->className(), dialogClass_) != 0) {
            return false;
        }
        paintedNs = clock.nsecsElapsed();
        end.setInterval(5);
        QObject::connect(&end, &QTimer::timeout, dialog, &QDialog::reject);
        end.start();
        return false;
    }

private:
    QWidget* mainWindow_;
    const char* dialogClass_;
};

template <class Open>
void MeasureOpening(benchmark::State& state, TMainForm& form, const char* dialogClass, Open open) {
    for (auto _ : state) {
        FirstPaint watch(&form, dialogClass);
        qApp->installEventFilter(&watch);
        watch.clock.start();
        open();
        qApp->removeEventFilter(&watch);
        if (watch.paintedNs < 0) {
            state.SkipWithError("the dialog was not painted");
            break;
        }
        state.SetIterationTime(static_cast<double>(watch.paintedNs) / 1e9);
        QCoreApplication::processEvents();
    }
}

void BM_DialogOpening_FirmwareUpdate(benchmark::State& state) {
    App();
    test::MainFormHarness harness;
    // The program's own pauses: real time, events handled meanwhile; as the harness makes it
    // otherwise.
    TEventPumpingSleeper sleeper;
    TMainFormConfig config;
    config.HomeFolder = harness.home.path().string();
    config.ProgramPath = harness.programPath();
    config.Arguments = QStringList{QString::fromStdString(harness.programPath())};
    TMainFormServices services = harness.services();
    services.Sleeper = &sleeper;
    config.Services = services;
    config.StartMacroThread = false;
    config.TrayAvailable = true;
    harness.form = std::make_unique<TMainForm>(std::move(config));
    TMainForm& form = *harness.form;
    form.MessageHandler = [](const QString&) {};
    form.AskYesNoHandler = [](const QString&) { return false; };
    // The window's own modal dialogs (the first product choice) are cancelled.
    form.DialogHandler = [](QDialog&) { return static_cast<int>(QDialog::Rejected); };
    form.show();
    QCoreApplication::processEvents();
    MeasureOpening(state, form, "tandemic::TFirmwareUpdateForm",
                   [&] { form.MenuItem13->trigger(); });
}

void BM_DialogOpening_Bare(benchmark::State& state) {
    App();
    test::MainFormHarness harness;
    TMainForm& form = harness.create();
    form.show();
    QCoreApplication::processEvents();
    MeasureOpening(state, form, "QDialog", [&] {
        QDialog dialog(&form);
        auto* layout = new QVBoxLayout(&dialog);
        layout->addWidget(new QLabel("Firmware Update", &dialog));
        dialog.exec();
    });
}

}  // namespace

BENCHMARK(BM_DialogOpening_FirmwareUpdate)
    ->Name("BM_DialogOpening/firmware_update")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_DialogOpening_Bare)
    ->Name("BM_DialogOpening/bare_dialog")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
