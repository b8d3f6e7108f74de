#pragma once

#include <QString>

#include <span>

// The balance chart's texts in the three languages, by key: the window's translation table is
// filled from them, and the captions asked for before a window exists read them here.
namespace ledger {

struct ChartText {
    const char* key;
    const char* pt;
    const char* es;
    const char* en;
};

std::span<const ChartText> chartTexts();
// The text of key in a language of ui::LangDispatcher; "" for an unknown key.
QString chartText(const char* key, int language);

}  // namespace ledger
