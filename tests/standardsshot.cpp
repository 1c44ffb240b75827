// The Standards window with a few standards as a lab might keep them, for the
// guide's pictures (scripts/standards-screenshots.sh). With "editor", the
// editor of the selected standard opens beside it.
#include "makestandard.h"
#include "ruletext.h"
#include "settingsexchange.h"
#include "standardeditor.h"
#include "standardswindow.h"

#include <QApplication>
#include <QPushButton>

namespace {

// Fills a store in memory with sample standards and shows them in a StandardsWindow until the user
// closes it. A StandardLibrary writes the standards to the store first, one from meter settings
// with a second revision and three from typed values and rule text through standardOf, and the
// window is then made on the same store. The rule text must parse, because standardOf dereferences
// the result as it comes.
Standard standardOf(const char *name, Thousandths L, Thousandths a, Thousandths b,
                    const char *rules)
{
    Standard s = typedStandard(name, L, a, b);
    s.rules = *parseRulesText(rules);
    return s;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const bool editor = argc > 1 && QByteArray(argv[1]) == "editor";
    MemoryStandardStore store;
    // Made over some days, by two people.
    std::int64_t now = 1714554307000;
    std::string who = "anna";
    // Each time the library asks for the time, the clock moves on 3 hours (10,800,000 ms), so no
    // two answers are the same.
    StandardLibrary library(store, "anna", [&now] { return now += 3 * 3600 * 1000; });

    MeterSettings cal;
    cal.settingNumber = 3;
    cal.targetThousandths = {52000, 42500, 28300, 20126, 453, 332};
    cal.toleranceThousandths = {1500, 1500, 1000, 1000, 1000, 1000, 2000};
    cal.warningLevel = 80;
    Standard brick = standardFromSettings(cal);
    brick.name = "Brick red tile (meter target No. 3)";
    const auto stored = library.addNew(brick);
    // The copy keeps the id the library gave, which ties the revision to the first standard. It
    // differs in one limit, the fourth rule's upper one, now 1.500.
    Standard tighter = *stored.standard;
    tighter.rules[3].upper = 1500;
    library.addRevision(tighter);
    library.addNew(standardOf("Navy blue, 5 % gloss", 20125, -1500, -35999,
                              "DEcmc(2:1) max 1.000 warn 80 critical; DL* min -0.800 max 0.800 "
                              "warn 80 critical; DH* min -0.500 max 0.500 warn 80 informative"));
    library.addNew(standardOf("Signal white RAL 9003", 94800, -700, 2100,
                              "DE00(1:1:1) max 0.800 warn 75 critical; value(Y) min 86.000 max "
                              "92.000 warn 80 critical; Db* min -0.600 max 0.400 warn 80 "
                              "informative"));
    library.addNew(standardOf("Sand beige, cotton twill", 71250, 4100, 18900,
                              "DE94(2,textiles) max 1.200 warn 80 critical; DC* min -0.800 max "
                              "0.800 warn 80 informative"));
    library.addNew(
        standardOf("Grass green", 55300, -38200, 31700, "DE00(1:1:1) max 1.000 warn 80 critical"));

    StandardsWindow window(store, "anna");
    window.setMeterSettings(cal);
    window.move(20, 20);
    window.show();
    if (editor) {
        // The selection comes before the click, as the button edits the selected standard.
        window.select(stored.standard->id);
        window.findChild<QPushButton *>("EditStandard")->click();
        window.editor()->move(120, 160);
    }
    return app.exec();
}
