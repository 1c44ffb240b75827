/*
 * Generates colour measurements around a target and renders them as display states. The target
 * comes from the settings; a random sample near it is expanded into 27 values and packed into a
 * block, and display() unpacks such a block again to choose, judge and show three of them. key()
 * changes only the view state that display() reads. Measurements, drift and stored records draw
 * from one random generator, so the order of those calls affects the numbers that follow.
 */
#include "livelymodel.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace sim {

namespace {

// Value numbers (1-based, as in the block) by name.
enum V {
    // The order is the block's numbering, from X = 1 to DBs = 27. Inserting or moving a name would
    // shift the values after it.
    X = 1, Y, Z, L, A, B, Cab, Hab, SmallX, SmallY, Rs, Gs, Bs,
    DX, DY, DZ, DL, Da, Db, DCab, DEab, DHab, Dx, Dy, DRs, DGs, DBs
};

constexpr double kWhite[3] = {95.047, 100.0, 108.883}; // D65

double labInverse(double t)
{
    constexpr double d = 6.0 / 29.0;
    // The inverse of the CIE L*a*b* function: a cube above 6/29 and a straight line below, meeting
    // at that point. For L = 0, t is 16/116 = 4/29 and the result is 0.
    return t > d ? t * t * t : 3 * d * d * (t - 4.0 / 29.0);
}

struct Derived {
    double X, Y, Z, C, h, x, y, R, G, B;
};

double gammaEncode(double c)
{
    // Colours outside sRGB give components below 0 or above 1; clamping keeps the scaled result
    // within 0 to 255.
    c = std::clamp(c, 0.0, 1.0);
    return c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1 / 2.4) - 0.055;
}

Derived derive(const Lab &lab)
{
    Derived d{};
    const double fy = (lab.L + 16) / 116;
    d.X = kWhite[0] * labInverse(fy + lab.a / 500);
    d.Y = kWhite[1] * labInverse(fy);
    d.Z = kWhite[2] * labInverse(fy - lab.b / 200);
    d.C = std::hypot(lab.a, lab.b);
    d.h = std::atan2(lab.b, lab.a) * 180 / std::numbers::pi;
    // atan2 gives -180 to 180 degrees. For a = 0, b = -10 it gives -90, which becomes 270.
    if (d.h < 0)
        d.h += 360;
    // Black has a sum of 0, and the tests below avoid dividing by it.
    const double sum = d.X + d.Y + d.Z;
    d.x = sum > 0 ? d.X / sum : 0;
    d.y = sum > 0 ? d.Y / sum : 0;
    const double x = d.X / 100, y = d.Y / 100, z = d.Z / 100;
    d.R = 255 * gammaEncode(3.2406 * x - 1.5372 * y - 0.4986 * z);
    d.G = 255 * gammaEncode(-0.9689 * x + 1.8758 * y + 0.0415 * z);
    d.B = 255 * gammaEncode(0.0557 * x - 0.2040 * y + 1.0570 * z);
    return d;
}

double thousandths(unsigned v) { return v / 1000.0; }

} // namespace

ColourReading readingFromLab(const Lab &s, const Lab &t)
{
    const Derived ds = derive(s), dt = derive(t);
    ColourReading r;
    // Lets the value numbers be used directly, although the array starts at 0.
    auto set = [&r](int i, double v) { r.values[i - 1] = v; };
    set(X, ds.X), set(Y, ds.Y), set(Z, ds.Z);
    set(L, s.L), set(A, s.a), set(B, s.b);
    set(Cab, ds.C), set(Hab, ds.h);
    set(SmallX, ds.x), set(SmallY, ds.y);
    set(Rs, ds.R), set(Gs, ds.G), set(Bs, ds.B);
    set(DX, ds.X - dt.X), set(DY, ds.Y - dt.Y), set(DZ, ds.Z - dt.Z);
    const double dL = s.L - t.L, da = s.a - t.a, db = s.b - t.b, dC = ds.C - dt.C;
    const double dE = std::sqrt(dL * dL + da * da + db * db);
    // The hue difference takes the sign of the hue angle's change.
    double dh = ds.h - dt.h;
    // Takes the short way round the circle: a sample at 350 degrees against a target at 10 gives
    // 340, which becomes -20.
    if (dh > 180)
        dh -= 360;
    if (dh < -180)
        dh += 360;
    // The hue difference is what remains of dE after lightness and chroma. For a sample (50, 0,
    // 10) against (50, 10, 0), dE squared is 200 and dC is 0, so dH is +14.14. Rounding can push
    // the remainder slightly below zero, and max keeps sqrt from returning NaN.
    const double dH = std::copysign(std::sqrt(std::max(0.0, dE * dE - dL * dL - dC * dC)), dh);
    set(DL, dL), set(Da, da), set(Db, db);
    set(DCab, dC), set(DEab, dE), set(DHab, dH);
    set(Dx, ds.x - dt.x), set(Dy, ds.y - dt.y);
    set(DRs, ds.R - dt.R), set(DGs, ds.G - dt.G), set(DBs, ds.B - dt.B);
    return r;
}

Bytes blockFromReading(const ColourReading &r)
{
    MeasurementBlockBuilder b;
    // Values are rounded to thousandths, so a reading unpacked from a block can differ slightly
    // from the one packed.
    for (int i = 1; i <= MeasurementBlockBuilder::kValues; ++i)
        b.value(i, static_cast<int>(std::lround(r.values[i - 1] * 1000)));
    b.diffValid(r.diffValid);
    return b.bytes();
}

ColourReading readingFromBlock(const Bytes &block)
{
    ColourReading r;
    for (int i = 1; i <= MeasurementBlockBuilder::kValues; ++i) {
        const int at = MeasurementBlockBuilder::valueOffset(i) - 1;
        r.values[i - 1] = decodeSigned24(block.at(at), block.at(at + 1), block.at(at + 2)) / 1000.0;
    }
    r.diffValid = block.at(0) & 0x20;
    return r;
}

// The settings hold magnitudes only, so the signs of a and b come back from the flags; L has none.
// settingsForTarget() is the counterpart.
Lab targetOf(const MeterSettingsScript &s)
{
    Lab t;
    t.L = thousandths(s.targets[MeterSettingsScript::L]);
    t.a = thousandths(s.targets[MeterSettingsScript::A]);
    t.b = thousandths(s.targets[MeterSettingsScript::B]);
    if (s.signFlags & MeterSettingsScript::kANegative)
        t.a = -t.a;
    if (s.signFlags & MeterSettingsScript::kBNegative)
        t.b = -t.b;
    return t;
}

MeterSettingsScript settingsForTarget(const Lab &t, int settingNumber)
{
    // Drops the sign, which signFlags carries for a and b: -42.5 gives 42500 with the flag set.
    auto milli = [](double v) { return static_cast<unsigned>(std::lround(std::fabs(v) * 1000)); };
    const Derived d = derive(t);
    MeterSettingsScript s;
    s.settingNumber = static_cast<std::uint8_t>(settingNumber);
    s.signFlags = (t.a < 0 ? MeterSettingsScript::kANegative : 0) |
                  (t.b < 0 ? MeterSettingsScript::kBNegative : 0);
    s.targets = {milli(t.L), milli(t.a), milli(t.b), milli(d.Y), milli(d.x), milli(d.y)};
    // In pairs of plus and minus for L, a and b, then Eab, in thousandths: 1.5, 1.0, 1.0 and 2.0.
    // The order must match the indexes used in display().
    s.tolerances = {1500, 1500, 1000, 1000, 1000, 1000, 2000};
    s.warningLevel = 80;
    return s;
}

LivelyModel::LivelyModel(unsigned seed) : m_rng(seed) {}

MeterSettingsScript LivelyModel::defaultSettings()
{
    // A brick red tile, as a colour meter's user might keep as a target.
    return settingsForTarget(Lab{52.0, 42.5, 28.3}, 3);
}

Lab LivelyModel::sampleNear(const Lab &t, double spread)
{
    // Made anew on each call, so no spare value is carried over from a previous spread.
    std::normal_distribution<double> n(0.0, spread);
    // Braced initialisers are evaluated left to right, which fixes the order of the three draws. L
    // is held to 0 to 100; a and b are not limited.
    return Lab{std::clamp(t.L + n(m_rng), 0.0, 100.0), t.a + n(m_rng), t.b + n(m_rng)};
}

Bytes LivelyModel::nextMeasurement(const MeterSettingsScript &settings)
{
    const Lab target = targetOf(settings);
    // Mostly within tolerance; now and then a sample well off the target.
    const bool outlier = std::uniform_int_distribution<int>(0, 5)(m_rng) == 0;
    m_sample = sampleNear(target, outlier ? 2.5 : 0.6);
    m_haveSample = true;
    return blockFromReading(readingFromLab(m_sample, target));
}

Bytes LivelyModel::drift(const MeterSettingsScript &settings)
{
    if (!m_haveSample)
        return nextMeasurement(settings);
    // Steps from the previous sample, not from the target, so the small changes add up and nothing
    // pulls the readings back. The differences are still taken against the target in the settings
    // passed now.
    m_sample = sampleNear(m_sample, 0.02);
    return blockFromReading(readingFromLab(m_sample, targetOf(settings)));
}

std::vector<Bytes> LivelyModel::records(int n, const MeterSettingsScript &settings)
{
    const Lab target = targetOf(settings);
    std::vector<Bytes> out;
    // A negative n would turn into a huge size in reserve; here it gives an empty list, as the
    // loop does not run either.
    out.reserve(std::max(n, 0));
    for (int i = 0; i < n; ++i)
        out.push_back(blockFromReading(readingFromLab(sampleNear(target, 1.2), target)));
    return out;
}

void LivelyModel::key(char letter)
{
    switch (letter) {
    case 'H': // T short
        // In the tolerance view this key only leaves it, and the difference setting is kept.
        if (m_tolView)
            m_tolView = false;
        else
            m_diff = !m_diff;
        break;
    case 'I': // T long
        // The first press shows item 0, the next four show items 1 to 4, and the sixth closes the
        // view. Opening it resets the item, so it starts at 0 however it was left.
        if (!m_tolView) {
            m_tolView = true;
            m_tolItem = 0;
        } else if (++m_tolItem > 4) {
            m_tolView = false;
        }
        break;
    case 'K': // R short
        // The 5 must match the rows of kViews and kShown in display(), which m_view indexes.
        m_view = (m_view + 1) % 5;
        break;
    case 'L': // R long
        m_readMode = !m_readMode;
        break;
    default: // 'J', key C: calibration, nothing to see
        break;
    }
}

DisplayState LivelyModel::display(const Bytes &block, const MeterSettingsScript &settings,
                                  const std::vector<Bytes> &records) const
{
    DisplayState s;
    static constexpr std::uint8_t kViews[] = {bits::kViewLab, bits::kViewXYZ, bits::kViewLCh,
                                              bits::kViewYxy, bits::kViewRGB};
    s.view = kViews[m_view] | bits::kTolJudge;
    s.tNumber = settings.settingNumber;
    // Capped because the field is one byte: 300 records would otherwise show as 44.
    s.mrNumber = static_cast<std::uint8_t>(std::min<std::size_t>(records.size(), 255));

    if (m_tolView) {
        s.mode = bits::kTolView;
        const auto &tol = settings.tolerances;
        // Items 0 to 2 show a plus and minus pair, so item 1 reads tol[2] and tol[3]. Item 3 shows
        // the single Eab tolerance and item 4 the warning level, in place of the record count.
        if (m_tolItem < 3) {
            s.readout(DisplayState::Upper, thousandths(tol[2 * m_tolItem]));
            s.readout(DisplayState::Middle, thousandths(tol[2 * m_tolItem + 1]));
        } else if (m_tolItem == 3) {
            s.readout(DisplayState::Upper, thousandths(tol[MeterSettingsScript::Eab]));
        } else {
            s.mrNumber = settings.warningLevel;
        }
        s.lowerCode = static_cast<std::uint8_t>(m_tolItem); // the whole byte is the item
        return s;
    }

    // Read mode suppresses the differences without clearing m_diff, so they return when it is
    // left.
    const bool diff = m_diff && !m_readMode;
    ColourReading r;
    if (m_readMode) {
        s.memory = bits::kReadMode;
        // Returns before records.back(), which must not be called on an empty vector.
        if (records.empty()) {
            s.memory |= bits::kNoData;
            return s;
        }
        r = readingFromBlock(records.back());
    } else {
        r = readingFromBlock(block);
    }
    auto v = [&r](int i) { return r.values[i - 1]; };

    // Judgement of the differences against the tolerances and the warning level.
    if (r.diffValid) {
        const auto &tol = settings.tolerances;
        const double warn = settings.warningLevel / 100.0;
        auto judge = [&](double d, unsigned plus, unsigned minus, std::uint8_t warnBit) {
            // The sign of the difference selects its tolerance. With a limit of 1.5 and a warning
            // level of 80 percent, 1.3 is above 1.2 and warns, 1.6 fails, and exactly 1.5 still
            // only warns.
            const double limit = thousandths(d >= 0 ? plus : minus);
            if (std::fabs(d) > limit)
                s.judgement |= warnBit << 1; // the failure bit follows its warning bit
            else if (std::fabs(d) > limit * warn)
                s.judgement |= warnBit;
        };
        judge(v(DL), tol[0], tol[1], bits::kUpWarn);
        judge(v(Da), tol[2], tol[3], bits::kMdWarn);
        judge(v(Db), tol[4], tol[5], bits::kDnWarn);
        judge(v(DEab), tol[6], tol[6], bits::kDeltaEWarn);
        // A warning alone is enough to keep the pass mark off. The judgement is made whether or
        // not the differences are on show.
        if (s.judgement == 0)
            s.mode |= bits::kPassOn;
    }
    if (diff)
        s.view |= bits::kDiffMode, s.mode |= bits::kTargetOn;

    // Indexed by view, then plain or difference, then readout row; the views must stay in the
    // order of kViews. The LCh view shows DEab in its top row for differences, not DL.
    static constexpr int kShown[5][2][3] = {
        {{L, A, B}, {DL, Da, Db}},
        {{X, Y, Z}, {DX, DY, DZ}},
        {{L, Cab, Hab}, {DEab, DCab, DHab}},
        {{Y, SmallX, SmallY}, {DY, Dx, Dy}},
        {{Rs, Gs, Bs}, {DRs, DGs, DBs}},
    };
    for (int row = 0; row < 3; ++row)
        s.readout(static_cast<DisplayState::Row>(row), v(kShown[m_view][diff ? 1 : 0][row]));
    if (m_readMode)
        s.mrNumber = static_cast<std::uint8_t>(std::min<std::size_t>(records.size(), 255));
    return s;
}

} // namespace sim
