#pragma once

#include <QDate>

#include <vector>

// The balance chart's axis arithmetic: steps, ticks and labels from numbers alone, so that it can
// be read and tested without a chart.
namespace ledger {

// Intervals of both value axes.
constexpr int kValueIntervals = 6;

// Smallest step of 1, 2, 2.5 or 5 times a power of ten that is at least raw (1 when raw is not
// above zero).
double niceStep(double raw);
// Decimals a label of a multiple of step needs (at most 6).
int decimalsOf(double step);

// Ticks of the two value axes: the same number of intervals below and above zero on both, so
// that their zeros and grid lines meet, each with a round step.
struct AxisPlan {
    int below = 0;  // intervals below zero
    double stepLeft = 1;
    double stepRight = 1;
};
AxisPlan planAxes(double lowLeft, double highLeft, double lowRight, double highRight);

// A day's place on the date axis: its Julian day number (the day spans half a unit either side).
double dayCentre(const QDate& day);

// The days to label on a date axis from min to max (day centres), with dayPixels of screen per
// day and labelPixels per label: every day, every few days, weeks (counted from anchor), or the
// first days of months, of years or of decades, as many as fit side by side.
std::vector<QDate> dateTicks(double min, double max, double dayPixels, double labelPixels, const QDate& anchor);

// Half the width of a day's bar, in days: a fraction of a day, never thinner than a pixel and a
// half on screen.
double barHalfWidth(double dayPixels);

}  // namespace ledger
