// Every label and the status line show the whole of every text the window can
// show: the names of each build and start mode (every type of the catalogue
// once files may be opened, both sensor types in the factory mode of the
// sensor build), every status line of both update sequences and each state of
// the connect line. Each text is put into its label and measured with the
// label's own font against the room the label has in the window. CTest runs
// this program once per scale (QT_SCALE_FACTOR 1, 1.5 and 2, and the font
// resolutions 144 and 192 dpi), always with the platform's default font.

#include "window_fixture.h"

#include "window/window_label_texts.h"

#include <QLayout>
#include <QScreen>

namespace {

struct FitCase {
    const char* name;
    WindowMode mode;
    QStringList arguments;
};

void PrintTo(const FitCase& fitCase, std::ostream* out) {
    *out << fitCase.name;
}

std::string Scale() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return "QT_SCALE_FACTOR=" + qEnvironmentVariable("QT_SCALE_FACTOR", "1").toStdString() +
           ", device pixel ratio " + std::to_string(screen->devicePixelRatio()) + ", " +
           std::to_string(screen->logicalDotsPerInch()) + " dpi, font " +
           QApplication::font().toString().toStdString();
}

std::string Box(const QRect& box) {
    return std::to_string(box.width()) + "x" + std::to_string(box.height()) + "+" +
           std::to_string(box.x()) + "+" + std::to_string(box.y());
}

class WindowFit : public WindowTest, public ::testing::WithParamInterface<FitCase> {
protected:
    // Whether `label` shows the whole of its text: the wrapped text lies
    // within the label's contents, and the label within the client area.
    ::testing::AssertionResult showsWholly(const QLabel* label) const {
        const QWidget* client = window->centralWidget();
        const QRect contents = label->contentsRect();
        const int wrap = label->wordWrap() ? Qt::TextWordWrap : 0;
        const QRect needed = QFontMetrics(label->font())
                                 .boundingRect(contents, wrap | label->alignment(), label->text());
        const QRect inClient(label->mapTo(client, QPoint(0, 0)), label->size());
        if (contents.contains(needed) && client->rect().contains(inClient) && label->isVisible()) {
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure()
               << label->objectName().toStdString() << " cuts off \"" << label->text().toStdString()
               << "\": needs " << Box(needed) << ", has " << Box(contents) << " at "
               << Box(inClient) << " in a client area of " << Box(client->rect())
               << (label->isVisible() ? "" : " (hidden)") << "; " << Scale();
    }
};

TEST_P(WindowFit, EveryLabelShowsEachOfItsTextsWhole) {
    ports = {NamedPort("/dev/ttyUSB0")};
    open(GetParam().arguments, GetParam().mode.build);
    window->show();
    if (GetParam().mode.factoryMode) {
        control<QAction>("PromptforSerialNumber1")->trigger();
    }
    QWidget* client = window->centralWidget();
    std::cout << GetParam().name << ": client area " << Box(client->rect()) << "; " << Scale()
              << "\n";
    for (const LabelTexts& each :
         WindowLabelTexts(GetParam().mode, window->state().loader.imageName.c_str())) {
        auto* label = control<QLabel>(each.label.c_str());
        ASSERT_NE(label, nullptr);
        label->show();
        for (const std::string& text : each.texts) {
            label->setText(QString::fromStdString(text));
            client->layout()->activate();
            ASSERT_TRUE(showsWholly(label));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Window, WindowFit,
    ::testing::Values(FitCase{"Standard", {kStandardBuild, false, false}, {}},
                      FitCase{"StandardRep", {kStandardBuild, true, false}, {"-rep"}},
                      FitCase{"StandardFactory", {kStandardBuild, true, true}, {"-factory"}},
                      FitCase{"Sensor", {kSensorBuild, false, false}, {}},
                      FitCase{"SensorRep", {kSensorBuild, true, false}, {"-rep"}},
                      FitCase{"SensorFactory", {kSensorBuild, true, true}, {"-factory"}}),
    [](const ::testing::TestParamInfo<FitCase>& each) { return each.param.name; });

// Where every text fits on its lines, the window keeps its designed size.
TEST_F(WindowTest, TheStandardWindowKeepsItsWidth) {
    open();
    const double scale = window->screen()->logicalDotsPerInch() / 96.0;
    EXPECT_EQ(window->centralWidget()->width(), static_cast<int>(313 * scale + 0.5));
    EXPECT_GE(window->centralWidget()->height(), static_cast<int>(262 * scale + 0.5));
}

} // namespace
