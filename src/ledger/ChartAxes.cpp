/*
 * Turns data ranges and pixel sizes into axis steps, tick dates and bar widths, with no state kept
 * between calls. planAxes tries each split of the shared intervals around zero, asks niceStep for
 * a round step on both axes and keeps the split that leaves least empty space. dateTicks works in
 * Julian day numbers, the same scale dayCentre returns, and takes the first calendar step whose
 * labels fit.
 */
#include "ledger/ChartAxes.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

namespace ledger {

namespace {

constexpr double kBarHalfWidth = 0.35;  // of a day

}  // namespace

double niceStep(double raw)
{
    // Written as a negated test so that NaN also ends here, before the logarithm.
    if (!(raw > 0))
        return 1;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    // A raw of 30 gives power 10 and stops at 5, so 50. The tiny tolerance keeps a raw that
    // rounding pushed just above a step from jumping to the next one.
    for (double m : {1.0, 2.0, 2.5, 5.0, 10.0})
        if (m * power >= raw * (1 - 1e-12))
            return m * power;
    return 10 * power;
}

int decimalsOf(double step)
{
    // A step of 2.5 is not whole at d = 0 but is 25 at d = 1, so it needs one decimal.
    for (int d = 0; d < 6; ++d) {
        const double scaled = step * std::pow(10.0, d);
        if (std::fabs(scaled - std::round(scaled)) < 1e-9 * std::max(1.0, scaled))
            return d;
    }
    return 6;
}

AxisPlan planAxes(double lowLeft, double highLeft, double lowRight, double highRight)
{
    AxisPlan best;
    double bestWaste = std::numeric_limits<double>::infinity();
    auto stepFor = [](double low, double high, int below, int above, bool& ok) {
        ok = true;
        double need = 0;
        if (low < 0) {
            if (below == 0)
                ok = false;
            else
                need = std::max(need, -low / below);
        }
        if (high > 0) {
            if (above == 0)
                ok = false;
            else
                need = std::max(need, high / above);
        }
        return niceStep(need);
    };
    // For -10..50 on the left and 0..100 on the right, below = 0 is refused because the left goes
    // negative. below = 1 gives steps 10 and 20 and a waste of 1 + 1.2; below = 2 gives 20 and 25
    // and 3.5, so the first stays. On a tie the smaller below wins.
    for (int below = 0; below <= kValueIntervals; ++below) {
        const int above = kValueIntervals - below;
        bool okLeft = false;
        bool okRight = false;
        const double left = stepFor(lowLeft, highLeft, below, above, okLeft);
        const double right = stepFor(lowRight, highRight, below, above, okRight);
        if (!okLeft || !okRight)
            continue;
        const double spanLeft = highLeft - lowLeft;
        const double spanRight = highRight - lowRight;
        const double waste = (spanLeft > 0 ? kValueIntervals * left / spanLeft : 1)
                             + (spanRight > 0 ? kValueIntervals * right / spanRight : 1);
        if (waste < bestWaste - 1e-12) {
            bestWaste = waste;
            best = {below, left, right};
        }
    }
    return best;
}

double dayCentre(const QDate& day)
{
    return static_cast<double>(day.toJulianDay());
}

std::vector<QDate> dateTicks(double min, double max, double dayPixels, double labelPixels, const QDate& anchor)
{
    std::vector<QDate> ticks;
    const int dayStep[] = {1, 2, 3, 7, 14};
    const int monthStep[] = {1, 2, 3, 6, 12, 24, 60, 120, 240};
    const QDate firstDay = QDate::fromJulianDay(static_cast<qint64>(std::ceil(min)));
    const QDate lastDay = QDate::fromJulianDay(static_cast<qint64>(std::floor(max)));
    for (int step : dayStep) {
        if (step * dayPixels < labelPixels)
            continue;
        // The remainder keeps the sign of the distance: three days before the anchor with step 7
        // gives -3, made 4, so the first tick falls 3 days later, on the anchor.
        qint64 offset = anchor.daysTo(firstDay) % step;
        if (offset < 0)
            offset += step;
        QDate d = offset == 0 ? firstDay : firstDay.addDays(step - offset);
        for (; d.isValid() && d <= lastDay; d = d.addDays(step))
            ticks.push_back(d);
        return ticks;
    }
    // The last step is taken even when its labels do not fit, so the loop always picks one.
    for (int step : monthStep) {
        // Months are at least 28 days apart.
        if (step * 28 * dayPixels < labelPixels && step != monthStep[std::size(monthStep) - 1])
            continue;
        QDate d(firstDay.year(), firstDay.month(), 1);
        if (d < firstDay)
            d = d.addMonths(1);
        // Counting months from year 0 aligns ticks to the calendar: step 3 lands on January,
        // April, July and October, step 120 on years divisible by ten.
        while (d.isValid() && ((d.year() * 12 + d.month() - 1) % step) != 0)
            d = d.addMonths(1);
        for (; d.isValid() && d <= lastDay; d = d.addMonths(step))
            ticks.push_back(d);
        break;
    }
    return ticks;
}

double barHalfWidth(double dayPixels)
{
    // At 0.5 pixels per day the half width becomes 1.5 days. The lower bound on dayPixels avoids a
    // division by zero.
    return std::max(kBarHalfWidth, 0.75 / std::max(dayPixels, 1e-9));
}

}  // namespace ledger
