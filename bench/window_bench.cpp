// The window's responsiveness during a whole update: a 10 ms timer ticks in
// the window's thread from the press of Start until the run has ended, and
// the largest gap between two ticks is what a user would feel as the window
// hanging. The instrument is the paced simulator (a TCD at 9600 baud, erase
// and programming taking device time), the platform the offscreen one unless
// QT_QPA_PLATFORM says otherwise.
//
//   quenbsl-window-bench

#include "ui/main_window.h"

#include "sim/simulator.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <vector>

namespace {

// Notices go to stderr and questions are answered OK: the bench has no one
// to click.
class UnattendedBoxes : public MessageBoxes {
public:
    void notice(QWidget*, const QString& text, const QString& title, NoticeKind) override {
        std::fprintf(stderr, "[%s] %s\n", qPrintable(title), qPrintable(text));
    }
    bool ask(QWidget* parent, const QString& text, const QString& title) override {
        notice(parent, text, title, NoticeKind::Warning);
        return true;
    }
};

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);

    SimConfig config;
    config.type = "TCD";
    config.version = "1.03";
    config.nextVersion = "1.04";
    config.pace = true;
    Simulator sim(config);
    if (sim.start() != 0) {
        std::fprintf(stderr, "quenbsl-window-bench: the simulator did not start\n");
        return 1;
    }
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / "quenbsl-window-bench";
    std::filesystem::create_directories(folder);

    UnattendedBoxes boxes;
    WindowEnvironment environment;
    environment.boxes = &boxes;
    environment.ports = [&sim](bool) {
        return std::vector<CommPortInfo>{NamedPort(sim.portPath())};
    };
    environment.settingsPath = QString::fromStdString((folder / "settings.ini").string());
    environment.dataFolder = folder.string();
    MainWindow window(kStandardBuild, {QStringLiteral("quenbsl")}, environment);
    window.show();

    std::vector<qint64> gaps;
    QElapsedTimer clock;
    qint64 lastTick = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(10);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        gaps.push_back(now - lastTick);
        lastTick = now;
    });
    QObject::connect(&window, &MainWindow::runFinished, &application, &QApplication::quit);
    QTimer::singleShot(0, [&] {
        clock.start();
        ticker.start();
        window.findChild<QPushButton*>(QStringLiteral("btnStart"))->click();
    });
    QApplication::exec();
    ticker.stop();

    const qint64 total = clock.elapsed();
    std::sort(gaps.begin(), gaps.end());
    const auto percentile = [&gaps](double share) {
        return gaps.empty() ? 0 : gaps[static_cast<std::size_t>(share * (gaps.size() - 1))];
    };
    std::printf("run: %.1f s, %s\n", total / 1000.0,
                window.state().hooks.barPosition == 100 ? "updated" : "failed");
    std::printf("10 ms timer ticks: %zu, gap median %lld ms, 99th percentile %lld ms, largest "
                "%lld ms\n",
                gaps.size(), static_cast<long long>(percentile(0.5)),
                static_cast<long long>(percentile(0.99)),
                static_cast<long long>(gaps.empty() ? 0 : gaps.back()));
    window.close();
    return 0;
}
