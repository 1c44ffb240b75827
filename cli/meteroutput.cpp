/*
 * Turns one view of the meter's display, or its settings, into text, JSON or CSV. displayText
 * first reduces the view to readouts and words that do not depend on the format, then lays them
 * out in a switch, so what is shown is decided in the helpers and how it looks in the switch.
 * settingsText works on its own from MeterSettings. Nothing is kept between calls, and CGATS takes
 * the CSV branch in both.
 */
#include "meteroutput.h"

#include "csvexport.h"
#include "jsonline.h"
#include "standard.h"

#include <array>
#include <vector>

namespace {

struct Readout {
    std::string quantity;
    std::string text;
};

// Takes the first flag set for row r and uses its index in kNames, so kNames and shown must list
// the modes in the same order. With only v.yxy[1] set, k stops at 2 and the name is "x", or "Δx"
// with the triangle. A row with no flag gives an empty name, and then no triangle either.
std::string rowQuantity(const PanelView &v, std::size_t r)
{
    static constexpr std::array<std::array<const char *, 3>, 6> kNames = {{
        {"L*", "a*", "b*"},
        {"X", "Y", "Z"},
        {"Y", "x", "y"},
        {"L*", "Cab*", "hab"},
        {"Eab*", "Cab*", "Hab*"},
        {"Rs", "Gs", "Bs"},
    }};
    const bool shown[6] = {v.lab[r], v.xyz[r], v.yxy[r], v.lch[r], v.ech[r], v.rgb[r]};
    std::string name;
    for (std::size_t k = 0; k < 6 && name.empty(); ++k)
        if (shown[k])
            name = kNames[k][r];
    // The tolerance view names the upper row by its own label.
    if (name.empty() && r == 0 && v.tol)
        name = v.tolEab.text;
    if (!name.empty() && v.triangle[r])
        name = "\xCE\x94" + name; // Δ
    return name;
}

std::vector<Readout> readouts(const PanelView &v)
{
    const PanelView::Text *texts[3] = {&v.up, &v.md, &v.dn};
    std::vector<Readout> out;
    for (std::size_t r = 0; r < 3; ++r)
        out.push_back({rowQuantity(v, r), texts[r]->text});
    return out;
}

std::vector<std::string> words(const PanelView &v, const StatusFlags &f)
{
    std::vector<std::string> w;
    // The word is built before the flag is looked at, so the expressions passed below must be
    // valid even when their word is not shown.
    const auto add = [&w](bool on, std::string word) {
        if (on)
            w.push_back(std::move(word));
    };
    add(v.pass, "PASS");
    add(v.warn, "WARN");
    add(v.fail, "FAIL");
    add(v.t, v.tValue.visible ? "T " + v.tValue.text : "T");
    add(v.set, "SET");
    add(v.max, "MAX");
    const bool memory = v.mem || f.memBlink;
    // The one mrValue field serves both the memory number and the percentage. With "12" visible, M
    // alone gives "M 12"; with R also shown the number moves to R, giving "M" and "R 12"; with the
    // percent sign it becomes "12%", and M and R stand bare.
    const std::string number = v.mrValue.visible && !v.mrValue.text.empty() && !v.percent
                                   ? " " + v.mrValue.text
                                   : std::string();
    add(memory, "M" + (v.read ? std::string() : number));
    add(v.read, "R" + number);
    add(v.user, "USER");
    add(v.min, "MIN");
    add(v.tol, "TOL");
    add(v.sd, "SD");
    add(v.avg, "AVG");
    add(v.percent, (v.mrValue.visible ? v.mrValue.text : std::string()) + "%");
    add(v.star, "*");
    return w;
}

std::string joined(const std::vector<std::string> &parts, std::string_view between)
{
    std::string out;
    for (const std::string &p : parts) {
        if (!out.empty())
            out += between;
        out += p;
    }
    return out;
}

// Width on a terminal: the Δ is two bytes but one column.
std::size_t columns(std::string_view text)
{
    // UTF-8 continuation bytes have the top bits 10 and are not counted: "ΔL*" is four bytes, CE
    // 94 4C 2A, and skipping 94 gives 3.
    std::size_t n = 0;
    for (const char c : text)
        n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

} // namespace

std::string displayCsvHeader()
{
    // These eight columns must match the CSV row in displayText: the time, three pairs and the
    // words.
    return "Time,Upper quantity,Upper,Middle quantity,Middle,Lower quantity,Lower,Words\r\n";
}

std::string displayText(const PanelView &view, const StatusFlags &flags, OutputFormat format,
                        std::string_view time)
{
    const bool setMode = view.picSet;
    const std::vector<Readout> shown = setMode ? std::vector<Readout>() : readouts(view);
    const std::vector<std::string> said =
        setMode ? std::vector<std::string>{"SET"} : words(view, flags);
    std::string out;
    switch (format) {
    case OutputFormat::Text:
        for (const Readout &r : shown) {
            out += r.quantity;
            // Pads by terminal width to six columns, so "L*" gets 4 blanks; a quantity of six or
            // more still gets one to keep it off the number.
            out.append(columns(r.quantity) < 6 ? 6 - columns(r.quantity) : 1, ' ');
            // Right-aligns in eight: "52.34" gets 3 blanks. The check is needed because the
            // subtraction is unsigned and would wrap to a huge count for a longer text.
            if (r.text.size() < 8)
                out.append(8 - r.text.size(), ' ');
            out += r.text + '\n';
        }
        out += joined(said, "  ") + '\n';
        break;
    case OutputFormat::Json: {
        JsonLine line;
        line.key("time").text(time);
        line.key("readouts").beginArray();
        for (const Readout &r : shown)
            line.beginObject()
                .key("quantity")
                .text(r.quantity)
                .key("text")
                .text(r.text)
                .endObject();
        line.endArray();
        line.key("words").beginArray();
        for (const std::string &w : said)
            line.text(w);
        line.endArray();
        line.key("set").boolean(setMode);
        out = line.finish();
        break;
    }
    case OutputFormat::Csv:
    case OutputFormat::Cgats: {
        out += time;
        // Counts the display's three rows, not the readouts, so a set-up frame, which has none,
        // still gets its six empty fields and "SET" lands under Words.
        for (std::size_t r = 0; r < 3; ++r) {
            out += ',';
            appendCsvField(out, r < shown.size() ? shown[r].quantity : std::string(), ',');
            out += ',';
            appendCsvField(out, r < shown.size() ? shown[r].text : std::string(), ',');
        }
        out += ',';
        appendCsvField(out, joined(said, " "), ',');
        out += "\r\n";
        break;
    }
    }
    return out;
}

std::string settingsText(const MeterSettings &s, OutputFormat format)
{
    // Both name lists are matched to the MeterSettings arrays by position, so their order and
    // length must follow those arrays.
    static constexpr const char *kTargets[] = {"L", "a", "b", "Y", "x", "y"};
    static constexpr const char *kTolerances[] = {"L*+", "L*-", "a*+", "a*-", "b*+", "b*-", "Eab"};
    std::string out;
    switch (format) {
    case OutputFormat::Text: {
        // Two columns as in the settings window: the number and the targets, the
        // tolerances and the warning level beside them.
        const auto cell = [](std::string name, const std::string &value) {
            // The fill is an unsigned subtraction, so a name may have at most six characters; the
            // longest used here is "Warn", which gets two blanks.
            std::string c = name;
            c.append(6 - name.size(), ' ');
            c += value;
            return c;
        };
        std::vector<std::string> left = {cell("No.", std::to_string(s.settingNumber))};
        for (std::size_t i = 0; i < 6; ++i)
            left.push_back(cell(kTargets[i], s.targets[i]));
        std::vector<std::string> right;
        for (std::size_t i = 0; i < 7; ++i)
            right.push_back(cell(kTolerances[i], s.tolerances[i]));
        right.push_back(cell("Warn", std::to_string(s.warningLevel) + "%"));
        out = "Target            Tolerance\n";
        // The right column sets the row count: it has eight cells against seven on the left, so
        // the last row gets a blank left half.
        for (std::size_t row = 0; row < right.size(); ++row) {
            std::string line = row < left.size() ? left[row] : std::string();
            // Fills up to column 18, where "Tolerance" starts in the heading: a target "52.34"
            // makes a cell of 11 characters and gets 7 blanks.
            line.append(line.size() < 18 ? 18 - line.size() : 1, ' ');
            out += line + right[row] + '\n';
        }
        break;
    }
    case OutputFormat::Json: {
        JsonLine line;
        line.key("number").number(s.settingNumber);
        line.key("target").beginObject();
        for (std::size_t i = 0; i < 6; ++i)
            line.key(kTargets[i]).number(thousandthsText(s.targetThousandths[i]));
        line.endObject();
        line.key("tolerance").beginObject();
        for (std::size_t i = 0; i < 7; ++i)
            line.key(kTolerances[i]).number(thousandthsText(s.toleranceThousandths[i]));
        line.endObject();
        line.key("warning_percent").number(s.warningLevel);
        out = line.finish();
        break;
    }
    case OutputFormat::Csv:
    case OutputFormat::Cgats: {
        // Header and values are built separately and must keep one order: the number, six targets,
        // seven tolerances, the warning level.
        out = "No.";
        for (const char *name : kTargets)
            out += std::string(",") + name;
        for (const char *name : kTolerances)
            out += std::string(",") + name;
        out += ",Warn\r\n" + std::to_string(s.settingNumber);
        for (std::size_t i = 0; i < 6; ++i)
            out += ',' + thousandthsText(s.targetThousandths[i]);
        for (std::size_t i = 0; i < 7; ++i)
            out += ',' + thousandthsText(s.toleranceThousandths[i]);
        out += ',' + std::to_string(s.warningLevel) + "\r\n";
        break;
    }
    }
    return out;
}
