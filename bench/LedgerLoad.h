#pragma once

// A load of the ledger screen the way a user makes it, timed: what the ledger benchmarks share.

#include "ledger/CodeEdit.h"
#include "ledger/MaskedDateEdit.h"
#include "ledger/TF_Conta_Corrente_Produto.h"
#include "ui/Messages.h"

#include "RawFetch.h"

namespace bench {

struct LoadTimes {
    double wall = 0;            // the whole load
    double cpu = 0;             // the module's CPU time for it
    double beforeQuestion = 0;  // wall time up to the dynamic-filter question
    double afterYes = 0;        // wall time from the answer to the end (all rows fetched after Yes)
    double afterYesCpu = 0;
};

// One load of the screen for warehouse and product (0: all), the year 2026 unless a period is
// given, answering the question.
inline LoadTimes load(TF_Conta_Corrente_Produto& screen, int warehouse, bool yes, long product = 0,
                      QDate first = QDate(2026, 1, 1), QDate last = QDate(2026, 12, 31))
{
    LoadTimes t;
    double askedWall = 0, askedCpu = 0;
    const ui::ScopedResponder answer([&](const ui::MessageRequest&) {
        askedWall = now();
        askedCpu = cpuNow();
        return yes ? ui::Button::Yes : ui::Button::No;
    });
    screen.Edit1->setText(product ? QString::number(product) : QString());
    screen.Edit1Exit();
    screen.EdAlmoxarifado->setValue(warehouse);
    screen.DateEdit1->setDate(first);
    screen.DateEdit2->setDate(last);
    const double w0 = now(), c0 = cpuNow();
    screen.b_executaClick();
    const double w1 = now(), c1 = cpuNow();
    t.wall = w1 - w0;
    t.cpu = c1 - c0;
    t.beforeQuestion = askedWall - w0;
    t.afterYes = w1 - askedWall;
    t.afterYesCpu = c1 - askedCpu;
    return t;
}

} // namespace bench
